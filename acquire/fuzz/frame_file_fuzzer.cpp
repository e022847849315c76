// Image files of any content through the image-file library, as the replay driver and the file
// cameras load them; a frame that loads is rendered when it is 8-bit, which reads every sample.
#include <cstdint>
#include <vector>

#include "acquire/frame.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzFile(data, size);
    orv3d::core::Frame* frame = nullptr;
    if (orv3d_frame_new_from_file(path.c_str(), &frame, nullptr) != 0)
        return 0;
    const int width = orv3d_frame_get_width(frame, nullptr);
    const int height = orv3d_frame_get_height(frame, nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    orv3d_frame_to_bitmap_argb(frame, pixels.data(), width * 4, nullptr);
    orv3d_frame_release(frame, nullptr);
    return 0;
}
