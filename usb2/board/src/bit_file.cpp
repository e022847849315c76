// FPGA bit files: the file read whole and its fields 'a' to 'e' checked, so that the
// configuration data handed back lies inside the file.
#include "usb2/board.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reader failures by field: 1 the file, 2 to 5 the fields 'a' to 'd', 6 the field 'e'.
int32_t read_bit_file(const char* path, uint32_t* length, uint8_t** data, uint8_t** buffer) {
    *length = 0;
    *data = nullptr;
    *buffer = nullptr;
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return 1;
    const int32_t size = Usb2GetFileSize(f);
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    const bool read = size >= 0 && std::fread(bytes, 1, size, f) == static_cast<size_t>(size);
    std::fclose(f);
    if (!read) {
        std::free(bytes);
        return 1;
    }
    const uint8_t* end = bytes + size;
    const uint8_t* p = std::find(static_cast<const uint8_t*>(bytes), end, uint8_t{0x61});
    if (p == end) {
        std::free(bytes);
        return 2;
    }
    // Fields 'a' to 'd': key, 16-bit length, that many bytes.
    for (int field = 0; field < 4; ++field) {
        const int32_t error = 2 + field;
        const bool ok = end - p >= 3 && *p == 'a' + field && end - (p + 3) >= (p[1] << 8 | p[2]);
        if (!ok) {
            std::free(bytes);
            return error;
        }
        p += 3 + (p[1] << 8 | p[2]);
    }
    if (end - p < 5 || *p != 'e') {
        std::free(bytes);
        return 6;
    }
    const uint32_t n = uint32_t(p[1]) << 24 | p[2] << 16 | p[3] << 8 | p[4];
    p += 5;
    // The data must lie within the file and begin as configuration data does.
    if (n == 0 || n > static_cast<uint32_t>(end - p) || *p != 0xFF) {
        std::free(bytes);
        return 6;
    }
    *length = n;
    *data = const_cast<uint8_t*>(p);
    *buffer = bytes;
    return 0;
}

} // namespace

int32_t Usb2GetFileSize(std::FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size < 0 || size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int32_t Usb2ReadBitFile(const char* path, uint32_t* length, uint8_t** data, uint8_t** buffer) {
    return -read_bit_file(path, length, data, buffer);
}

int32_t Usb2SerialReadBitFile(const char* path, uint32_t* length, uint8_t** data,
                              uint8_t** buffer) {
    return read_bit_file(path, length, data, buffer);
}
