// Any bytes as a LUT file, in each family's form (the classic cameras' is the earlier
// generation's at 1024 or 512 entries): the reader either refuses them or gives at most the
// table's entries in valid pairs.
#include "models/table_files.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    constexpr models::LutFileForm kClassic512{512, true, false};
    for (const models::LutFileForm& form :
         {models::kLutFileK5, models::kLutFileEarlier, kClassic512}) {
        std::FILE* f = size ? fmemopen(bytes.data(), size, "rb") : std::tmpfile();
        if (!f)
            return 0;
        std::vector<std::pair<uint16_t, uint8_t>> pairs;
        if (models::parse_lut_file(f, &pairs, form) == 0) {
            if (pairs.size() > static_cast<size_t>(form.entries))
                std::abort();
            for (const auto& [address, value] : pairs)
                if (address >= form.entries)
                    std::abort();
        }
        std::fclose(f);
    }
    return 0;
}
