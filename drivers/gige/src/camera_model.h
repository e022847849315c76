#pragma once
// What the GigE driver knows about a camera from its name and settings: the model and family its
// model name gives, the rows of one frame, and the pipeline buffers a payload needs.
#include <cstdint>
#include <string>

namespace orv3d::core::driver {

inline constexpr int32_t kUnknownModel = 6;
inline constexpr int32_t kUnknownFamily = 3;

// 0..5 for a name with "F2".."F7" (tested in that order), 2 for "H4", "H6" or "H8", else 6.
int32_t CameraModelFromName(const std::string& name);
// 0 "Ossel", 1 "Tesk", 2 "Varnok" (tested in that order), else 3.
int32_t CameraFamilyFromName(const std::string& name);
// Rows of one frame for the model, the 3D data format and the number of peaks; -1 when the model
// or format has no row count.
int32_t RowsPerFrame(int32_t model, int32_t data_format, int32_t peaks);
// The payload rounded up to a multiple of 32 bytes.
uint32_t PipelineBufferSize(int64_t payload);
// 256 buffers below 1,024,000 bytes, 128 below 2,048,000, else 64.
uint32_t PipelineBufferCount(uint32_t buffer_size);

} // namespace orv3d::core::driver
