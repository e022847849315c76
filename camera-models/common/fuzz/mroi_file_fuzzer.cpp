// Any bytes as an MROI file: the reader either refuses them or fills the table within its bounds.
#include "models/table_files.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* f = size ? fmemopen(bytes.data(), size, "rb") : std::tmpfile();
    if (!f)
        return 0;
    std::vector<uint8_t> table(models::kMroiTableBytes);
    int count = 0;
    if (models::parse_mroi_file(f, 1082, table.data(), &count) == 0 &&
        (count < 1 || count > models::kMroiEntries))
        std::abort();
    std::fclose(f);
    return 0;
}
