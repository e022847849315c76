// The stream mode word and the requests that start each kind of stream and stop it.
#include "request.h"

#include "halvusb/records.h"

using namespace halvusb;
using usb2::detail::request;

namespace {

constexpr uint16_t kStreamSetup = 0xF000;
// The prepare request goes with the kind of stream: the plain isochronous and the 24 stream use
// 0x65, the plain stream and the 48 one use 0x61.
constexpr uint8_t kPrepareTwoEndpoints = 0x61, kPrepareOneEndpoint = 0x65;

// Mode, prepare request and driver start run in this order, and each step is taken only if the one
// before returned 0, so the first error is the result. With answer set, the driver gets a 4-byte
// output buffer, whose content is not passed on.
int32_t start_plain(Usb2Handle handle, uint32_t frame_size, int32_t mode, uint8_t prepare,
                    uint32_t code, bool answer) {
    int32_t r = Usb2SetStreamMode(handle, mode);
    if (r == 0)
        r = Usb2VendorOut(handle, prepare, kStreamSetup, 0, nullptr, 0);
    uint32_t out = 0;
    if (r == 0)
        r = request(handle, code, &frame_size, 4, answer ? &out : nullptr, answer ? 4 : 0);
    return r;
}

// As start_plain, with one more step: a byte is read from the board before the prepare request and
// handed to the driver after the frame size. A failed read therefore stops the start before the
// prepare request is sent.
int32_t start_optimized(Usb2Handle handle, uint32_t frame_size, int32_t mode, uint8_t prepare,
                        uint32_t code) {
    int32_t r = Usb2SetStreamMode(handle, mode);
    uint8_t address = 0;
    if (r == 0)
        r = Usb2VendorIn(handle, 0x8F, 0, 0, &address, 1, nullptr);
    if (r == 0)
        r = Usb2VendorOut(handle, prepare, kStreamSetup, 0, nullptr, 0);
    const uint32_t in[2] = {frame_size, address};
    uint32_t out = 0;
    if (r == 0)
        r = request(handle, code, in, sizeof in, &out, 4);
    return r;
}

} // namespace

// Modes 3 and 4 share a word, and any value outside 1 to 5, such as 0 or a negative one, gives
// 0x0303.
uint16_t Usb2StreamModeWord(int32_t mode) {
    switch (mode) {
    case 1:
        return 0x0101;
    case 2:
        return 0x0102;
    case 3:
    case 4:
        return 0x0103;
    case 5:
        return 0x0203;
    default:
        return 0x0303;
    }
}

int32_t Usb2SetStreamMode(Usb2Handle handle, int32_t mode) {
    uint16_t version = 0;
    const int32_t r = Usb2GetFirmwareVersion(handle, &version);
    if (r != 0)
        return r;
    // Older firmware gets no mode request, and the result is still 0 so that the stream start goes
    // on: with version 278 the next request is the prepare step or, for an optimized stream, the
    // read before it.
    if (version < 279)
        return 0;
    return Usb2VendorOut(handle, 0x90, Usb2StreamModeWord(mode), 0, nullptr, 0);
}

int32_t Usb2StartIsoStream(Usb2Handle handle, uint32_t frameSize, int32_t mode) {
    return start_plain(handle, frameSize, mode, kPrepareOneEndpoint, IOCTL_STD_USB_START_ISO_STREAM,
                       true);
}

// The driver gets no output buffer for this kind of stream, unlike the isochronous start.
int32_t Usb2StartStream(Usb2Handle handle, uint32_t frameSize, int32_t mode) {
    return start_plain(handle, frameSize, mode, kPrepareTwoEndpoints, IOCTL_STD_USB_START_STREAM,
                       false);
}

int32_t Usb2StartOptimizedIsoStream24(Usb2Handle handle, uint32_t frameSize, int32_t mode) {
    return start_optimized(handle, frameSize, mode, kPrepareOneEndpoint,
                           IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24);
}

int32_t Usb2StartOptimizedIsoStream48(Usb2Handle handle, uint32_t frameSize, int32_t mode) {
    return start_optimized(handle, frameSize, mode, kPrepareTwoEndpoints,
                           IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48);
}

int32_t Usb2StopStream(Usb2Handle handle) {
    return request(handle, IOCTL_STD_USB_STOP_STREAM, nullptr, 0, nullptr, 0);
}
