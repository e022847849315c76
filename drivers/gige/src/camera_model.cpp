// The rows of one frame (the peak finder's rule) and the pipeline buffers a payload needs: sizes
// rounded to 32 bytes, fewer buffers as they grow.
#include "camera_model.h"

#include <algorithm>

#include "vzxpeakfinder/peak_layout.h"

namespace orv3d::core::driver {

int32_t RowsPerFrame(int32_t model, int32_t data_format, int32_t peaks) {
    // The peak finder's row count of a frame's peak data is the same rule.
    return orv3d::vzxpeakfinder::layout::PeakRowCount(model, data_format, peaks);
}

uint32_t PipelineBufferSize(int64_t payload) {
    const int64_t clamped = std::clamp<int64_t>(payload, 0, 0xFFFFFFE0);
    return static_cast<uint32_t>((clamped + 31) / 32 * 32);
}

uint32_t PipelineBufferCount(uint32_t buffer_size) {
    if (buffer_size < 1024000)
        return 256;
    if (buffer_size < 2048000)
        return 128;
    return 64;
}

} // namespace orv3d::core::driver
