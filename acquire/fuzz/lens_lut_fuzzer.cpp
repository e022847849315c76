// Lookup-table files ("lut.txt") of any content, read into a table of 3 x 4 entries so that
// whole tables are within the fuzzer's reach; the reader is the same for every size.
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "lens_lut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzFile(data, size);
    static orv3d::LensLut lut(3, 4); // one table, as in the library: what a failed read left stays
    std::string why;
    lut.load(path, why);
    return 0;
}
