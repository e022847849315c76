// Loading the FPGA: reset, the configuration data in 4 KiB vendor requests with the tail of ones,
// and the status read back, for the board's two ways of loading.
#include "usb2/board.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The length field of a vendor request has 16 bits, so a chunk must stay below 65536 for the cast
// in load to keep its value.
constexpr uint32_t kChunk = 4096;
constexpr uint16_t kTailBytes = 64;

// The bit file reader allocates with malloc, so the unique_ptr has to release with free instead of
// delete.
struct FreeBuffer {
    void operator()(uint8_t* p) const { std::free(p); }
};

// The two bytes form a signed 16-bit number, low byte first: 0xFC 0xFF is -4.
int32_t status_request(Usb2Handle handle, uint8_t request, int32_t* status) {
    uint8_t d[2] = {};
    const int32_t r = Usb2VendorIn(handle, request, 0, 0, d, 2, nullptr);
    *status = static_cast<int16_t>(d[0] | d[1] << 8);
    return r;
}

// Resets, asks for the start status, sends the data and returns the end status. A nonzero start
// status is returned before any data goes out. Board statuses and request errors share the one
// result, and 0 is the only success.
int32_t load(Usb2Handle handle, const uint8_t* data, uint32_t length, bool tail) {
    int32_t r = Usb2ResetFpga(handle);
    if (r != 0)
        return r;
    int32_t status = 0;
    if ((r = status_request(handle, 0x50, &status)) != 0)
        return r;
    if (status != 0)
        return status;
    // The last chunk takes what is left: 10000 bytes go out as 4096, 4096 and 1808.
    for (uint32_t at = 0; at < length; at += kChunk) {
        const uint16_t n = static_cast<uint16_t>(std::min(kChunk, length - at));
        if ((r = Usb2VendorOut(handle, 0x51, 0, 0, data + at, n)) != 0)
            return r;
    }
    if (tail) {
        uint8_t ones[kTailBytes];
        std::fill(ones, ones + kTailBytes, 0xFF);
        if ((r = Usb2VendorOut(handle, 0x51, 0, 0, ones, kTailBytes)) != 0)
            return r;
    }
    if ((r = status_request(handle, 0x52, &status)) != 0)
        return r;
    return status;
}

} // namespace

// Here reader failures are negative. The data pointer lies inside raw, so buffer has to live until
// load has returned.
int32_t Usb2ConfigureFpga(Usb2Handle handle, const char* path) {
    uint32_t length = 0;
    uint8_t *data = nullptr, *raw = nullptr;
    const int32_t r = Usb2ReadBitFile(path, &length, &data, &raw);
    std::unique_ptr<uint8_t, FreeBuffer> buffer(raw);
    if (r < 0)
        return r;
    return load(handle, data, length, true);
}

// This reader reports failures as positive numbers, hence the test against 0 rather than for a
// negative value. The load itself differs only in leaving out the tail.
int32_t Usb2SerialConfigureFpga(Usb2Handle handle, const char* path) {
    uint32_t length = 0;
    uint8_t *data = nullptr, *raw = nullptr;
    const int32_t r = Usb2SerialReadBitFile(path, &length, &data, &raw);
    std::unique_ptr<uint8_t, FreeBuffer> buffer(raw);
    if (r != 0)
        return r;
    return load(handle, data, length, false);
}
