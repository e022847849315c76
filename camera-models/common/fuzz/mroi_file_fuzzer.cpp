// Any bytes as an MROI file of any family's format: the reader either refuses them or fills the
// table within its bounds.
#include "models/table_files.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the family's format: first and last row, heights with marker 2047,
    // or even heights with marker 4095.
    const models::MroiFormat formats[] = {models::kMroiFirstLast, models::kMroiHeights11,
                                          models::kMroiHeights12Even};
    const models::MroiFormat& format = formats[size ? data[0] % 3 : 0];
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* f = size ? fmemopen(bytes.data(), size, "rb") : std::tmpfile();
    if (!f)
        return 0;
    std::vector<uint8_t> table(models::kMroiTableBytes);
    int count = 0;
    if (models::parse_mroi_file(f, 1082, table.data(), &count, format) == 0 &&
        (count < 1 || count > models::kMroiEntries))
        std::abort();
    std::fclose(f);
    return 0;
}
