// libFuzzer target: any bytes through SimpleRvlDecoder::decode.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input_cursor.h"
#include "main_header.h"
#include "rvldec/SimpleRvlDecoder.h"

using namespace Velzora::RVL;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The copy supplies the writable pointer that mem_data takes.
    std::vector<std::uint8_t> bytes(data, data + size);
    // Large images are valid but slow under the sanitizers; keep each input quick.
    try {
        // This cursor is separate, so the real decode still starts at byte 0. A header that throws
        // here is still passed on to the decoder, to exercise its failure path.
        InputCursor cursor(bytes.data(), 0, bytes.size());
        const RvlMainHeader h = ParseRvlMainHeader(cursor);
        // Widened before multiplying. The limit is 1,048,576 samples: 3 * 640 * 480 = 921,600 goes
        // through.
        if (static_cast<std::size_t>(h.components) * h.width * h.height > (std::size_t{1} << 20)) {
            return 0;
        }
    } catch (...) {
    }
    SimpleRvlDecoder decoder;
    // The parity of the size picks the layout, so both are reached without spending an input byte.
    decoder.setInterleaved(size % 2 == 1);
    mem_data in(bytes.data(), bytes.size(), 0);
    mem_data* out = nullptr;
    const int result = decoder.decode(&in, &out);
    // The pointer and the counter must have advanced together, and not past the input.
    if (in.get_num_bytes_read() > size || in.data != bytes.data() + in.get_num_bytes_read()) {
        std::abort();
    }
    if (result == 0) {
        if (out == nullptr || out->length % 2 != 0) {
            std::abort();
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i < out->length; ++i) {
            sum += out->data[i]; // every output byte is readable
        }
        (void)sum;
        SimpleRvlDecoder::deleteBuffer(&out);
    } else if (result != 1 || out != nullptr) {
        std::abort();
    }
    return 0;
}
