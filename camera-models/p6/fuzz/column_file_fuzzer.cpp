// The column-correction file reader on any bytes: it must not crash, and what it accepts the
// writer turns into a file reading back the same.
#include "file_of.h"
#include "p6/files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = file_of(data, size);
    if (!f)
        return 0;
    std::vector<int8_t> values;
    const StatusCode s = p6::parse_column_file(f, 2048, &values);
    std::fclose(f);
    if (s < 0)
        return 0;
    if (values.size() > 2048)
        std::abort();
    const std::string text = p6::format_column_file(values);
    std::FILE* g = file_of(text.data(), text.size());
    if (!g)
        return 0;
    std::vector<int8_t> again;
    const StatusCode back = p6::parse_column_file(g, 2048, &again);
    std::fclose(g);
    if (back != 0 || again != values)
        std::abort();
    return 0;
}
