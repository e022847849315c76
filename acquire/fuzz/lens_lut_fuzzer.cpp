// Lookup-table files ("lut.txt") of any content.
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "lens_lut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzFile(data, size);
    static orv3d::LensLut lut; // one table, as in the library: what a failed read left stays
    std::string why;
    lut.load(path, why);
    return 0;
}
