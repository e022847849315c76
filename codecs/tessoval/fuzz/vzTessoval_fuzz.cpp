// libFuzzer target: the first three bytes choose the image size, the rest is the camera buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input_cursor.h"
#include "main_header.h"
#include "tessoval/vzTessoval.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int width = 1 + (data[0] | (data[1] << 8)) % 768;
    const int height = 1 + data[2] % 256;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Exactly the quarter the decoder may read, so a read past it is caught.
    std::vector<std::uint8_t> src(data + 3, data + size);
    src.resize(n / 4 == 0 ? 1 : n / 4, 0);
    // Large RVL images are valid but slow and memory-hungry under the sanitizers.
    try {
        Velzora::RVL::InputCursor cursor(src.data(), 0, src.size());
        const auto h = Velzora::RVL::ParseRvlMainHeader(cursor);
        if (static_cast<std::size_t>(h.components) * h.width * h.height > (std::size_t{1} << 20)) {
            return 0;
        }
    } catch (...) {
    }
    std::vector<std::uint8_t> dst(n, 0xA5);
    const int result = vzTessoval_DecodeImage(dst.data(), src.data(), width, height);
    if (result != 0 && result != -1 && result != -2) {
        std::abort();
    }
    if (result != 0) {
        for (std::uint8_t b : dst) {
            if (b != 0xA5) {
                std::abort(); // a failed decode leaves the destination untouched
            }
        }
    }
    return 0;
}
