// Any bytes as a LUT file: the reader either refuses them or gives at most 4096 valid pairs.
#include "models/table_files.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* f = size ? fmemopen(bytes.data(), size, "rb") : std::tmpfile();
    if (!f)
        return 0;
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
    if (models::parse_lut_file(f, &pairs) == 0) {
        if (pairs.size() > static_cast<size_t>(models::kLutEntries))
            std::abort();
        for (const auto& [address, value] : pairs)
            if (address >= models::kLutEntries)
                std::abort();
    }
    std::fclose(f);
    return 0;
}
