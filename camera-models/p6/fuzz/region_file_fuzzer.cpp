// The region file reader on any bytes: it must not crash, and what it accepts must be regions
// inside the sensor that the writer turns into a file reading back the same.
#include "file_of.h"
#include "p6/files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = file_of(data, size);
    if (!f)
        return 0;
    p6::Regions regions;
    const StatusCode s = p6::parse_region_file(f, 2048, &regions);
    std::fclose(f);
    if (s < 0)
        return 0;
    const std::string text = p6::format_region_file(regions, 2048);
    std::FILE* g = file_of(text.data(), text.size());
    if (!g)
        return 0;
    p6::Regions again;
    const StatusCode back = p6::parse_region_file(g, 2048, &again);
    std::fclose(g);
    if (back != 0)
        std::abort();
    bool ended = false;
    for (int i = 0; i < p6::kRegions; ++i) {
        ended = ended || regions.h[i] == 0;
        if (regions.h[i] > 2048 || regions.y[i] >= 2047 || (ended && regions.h[i] != 0) ||
            again.y[i] != regions.y[i] || again.h[i] != regions.h[i])
            std::abort();
    }
    return 0;
}
