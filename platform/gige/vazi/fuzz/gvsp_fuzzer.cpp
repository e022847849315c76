// GVSP packets of any content into blocks: the first byte sizes the target buffers (1..256
// bytes), then packets follow, each after a length byte. Writes outside the buffers show as
// sanitizer faults; a guard behind each buffer catches writes the sanitizers would not.
#include "vazi/gvsp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::size_t buffer = std::size_t{data[0]} + 1;
    constexpr std::size_t kGuard = 16;
    std::vector<std::uint8_t> memory(2 * (buffer + kGuard), 0xEE);
    int next = 0;
    vazi::gvsp::Assembler a(
        [&](vazi::gvsp::Target& t) {
            t.data = memory.data() + (next++ % 2) * (buffer + kGuard);
            t.size = buffer;
            return true;
        },
        [](const vazi::gvsp::Block& b) {
            if (b.acquired > b.target.size)
                std::abort();
        });
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        a.packet(data + at + 1, n);
        at += n + 1;
    }
    a.flush();
    for (int i = 0; i < 2; ++i)
        for (std::size_t g = 0; g < kGuard; ++g)
            if (memory[i * (buffer + kGuard) + buffer + g] != 0xEE)
                std::abort();
    return 0;
}
