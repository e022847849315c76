// The board's vendor requests: firmware version, board number, FPGA reset, register reads and
// writes of every width, the status word, and the frame buffers.
#include "request.h"

#include "halvusb/records.h"

#include <cstring>
#include <vector>

using namespace halvusb;

namespace usb2::detail {

// Turns the driver's outcome into the results used by the board calls: 0 for success, -2 when the
// device has been removed and -1 for any other failure.
int32_t request(Usb2Handle handle, uint32_t code, const void* in, uint32_t in_length, void* out,
                uint32_t out_length, uint32_t* returned) {
    uint32_t got = 0;
    const platform::wdm::IoStatus s =
        platform::wdm::ioctl(handle, code, in, in_length, out, out_length, &got);
    // A failed request reports 0 bytes, so a caller cannot take a leftover count for received
    // data.
    if (returned)
        *returned = s.ok() ? got : 0;
    if (s.ok())
        return 0;
    return s.win32 == kErrorDeviceRemoved ? -2 : -1;
}

} // namespace usb2::detail

using usb2::detail::request;

namespace {

// The setup packet is the driver's input, and the data goes through the output buffer in both
// directions. The top bit of type gives the direction: 0x41 sends to the board, 0xC1 reads from
// it.
int32_t vendor(Usb2Handle handle, uint8_t type, uint8_t req, uint16_t value, uint16_t index,
               void* data, uint16_t length, uint32_t* received) {
    const SetupPacket setup{type, req, value, index, length};
    return request(handle, IOCTL_STD_USB_VENDOR_REQUEST, &setup, sizeof setup, data, length,
                   received);
}

// Sends the low bytes of value, lowest first: 0x00012345 with bytes = 3 goes out as 0x45 0x23
// 0x01. Higher bytes are dropped, and bytes must not exceed the 4 of the array.
int32_t write_wide(Usb2Handle handle, uint8_t reg, uint32_t value, uint16_t bytes) {
    uint8_t data[4];
    for (uint16_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(value >> (8 * i));
    return Usb2VendorOut(handle, 0x72, 0, reg, data, bytes);
}

// Shared by waiting and testing, which differ only in the control code. On failure the four
// numbers are -1 and the time is 0, whatever the driver left in the record. Only time may be null.
int32_t frame_event(Usb2Handle handle, uint32_t code, int32_t* index, int32_t* picture,
                    int32_t* length, int32_t* queued, uint32_t* time) {
    UsbFrameEvent e{};
    const int32_t r = request(handle, code, nullptr, 0, &e, sizeof e);
    if (r != 0)
        e = {-1, -1, -1, -1, 0};
    *index = e.index;
    *picture = e.picture;
    *length = e.length;
    *queued = e.queued;
    if (time)
        *time = e.time;
    return r;
}

} // namespace

int32_t Usb2VendorOut(Usb2Handle handle, uint8_t req, uint16_t wValue, uint16_t wIndex,
                      const void* data, uint16_t length) {
    // The driver only reads host-to-device data; the request keeps the caller's bytes const.
    return vendor(handle, 0x41, req, wValue, wIndex, const_cast<void*>(data), length, nullptr);
}

// A short answer is not a failure here. A caller that needs all its bytes has to compare received
// with length, as the register reads do.
int32_t Usb2VendorIn(Usb2Handle handle, uint8_t req, uint16_t wValue, uint16_t wIndex, void* buffer,
                     uint16_t length, uint32_t* received) {
    uint32_t got = 0;
    const int32_t r = vendor(handle, 0xC1, req, wValue, wIndex, buffer, length, &got);
    if (received)
        *received = got;
    return r;
}

// Low byte first: 0x17 0x01 is 279, the lowest version for which Usb2SetStreamMode sends a mode
// word.
int32_t Usb2GetFirmwareVersion(Usb2Handle handle, uint16_t* version) {
    uint8_t d[2] = {};
    const int32_t r = Usb2VendorIn(handle, 0x42, 0, 0, d, 2, nullptr);
    *version = static_cast<uint16_t>(d[0] | d[1] << 8);
    return r;
}

// The number is cleared first and the received count is not asked for, so a successful answer
// without data reads as board 0.
int32_t Usb2GetBoardNumber(Usb2Handle handle, uint8_t* number) {
    *number = 0;
    return Usb2VendorIn(handle, 0x44, 0, 0, number, 1, nullptr);
}

int32_t Usb2ResetFpga(Usb2Handle handle) {
    return Usb2VendorOut(handle, 0x62, 0, 0, nullptr, 0);
}

// The value travels in the setup packet and there is no data stage, unlike the wider writes, which
// use another request and send the value as data.
int32_t Usb2WriteRegister(Usb2Handle handle, uint8_t reg, uint8_t value) {
    return Usb2VendorOut(handle, 0x70, value, reg, nullptr, 0);
}

int32_t Usb2WriteRegister16(Usb2Handle handle, uint8_t reg, uint16_t value) {
    return write_wide(handle, reg, value, 2);
}

// The top byte of value is not sent.
int32_t Usb2WriteRegister24(Usb2Handle handle, uint8_t reg, uint32_t value) {
    return write_wide(handle, reg, value, 3);
}

int32_t Usb2WriteRegister32(Usb2Handle handle, uint8_t reg, uint32_t value) {
    return write_wide(handle, reg, value, 4);
}

// Success needs exactly one byte received; a request that succeeds without data gives -1, so a 0
// in *value with result 0 really came from the board.
int32_t Usb2ReadRegister(Usb2Handle handle, uint8_t reg, uint8_t* value) {
    uint32_t got = 0;
    *value = 0;
    const int32_t r = Usb2VendorIn(handle, 0x71, 0, reg, value, 1, &got);
    return r != 0 ? r : got == 1 ? 0 : -1;
}

// All four bytes must arrive, otherwise the result is -1 even though *value has been written. The
// top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 does not fit
// a signed int.
int32_t Usb2ReadRegister32(Usb2Handle handle, uint8_t reg, uint32_t* value) {
    uint8_t d[4] = {};
    uint32_t got = 0;
    const int32_t r = Usb2VendorIn(handle, 0x73, 0, reg, d, 4, &got);
    *value = d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24;
    return r != 0 ? r : got == 4 ? 0 : -1;
}

int32_t Usb2GetStatus(Usb2Handle handle, uint32_t* word) {
    *word = 0;
    const int32_t r = request(handle, IOCTL_STD_USB_GET_STATUS, nullptr, 0, word, 4);
    // Cleared again because the driver had the caller's word as its output buffer and may have
    // written to it before failing.
    if (r != 0)
        *word = 0;
    return r;
}

// The addresses array needs room for count pointers. A count above the limit returns -1 before the
// array is touched; when the driver request fails, each of the count entries becomes null.
int32_t Usb2AllocMappedBuffers(Usb2Handle handle, uint32_t count, uint32_t size, void** addresses) {
    if (count > kUsb2MaxBuffers)
        return -1;
    const AllocMappedBuffers in{size, count};
    // The driver hands back one 64-bit address per buffer, hence the output length of count * 8.
    std::vector<uint64_t> out(count);
    const int32_t r =
        request(handle, IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS, &in, sizeof in, out.data(), count * 8);
    for (uint32_t i = 0; i < count; ++i)
        addresses[i] = r == 0 ? reinterpret_cast<void*>(out[i]) : nullptr;
    return r;
}

int32_t Usb2LockUserBuffer(Usb2Handle handle, uint32_t size, void* address) {
    const UserRange in{size, 0, reinterpret_cast<uint64_t>(address)};
    return request(handle, IOCTL_STD_USB_LOCK_USER_BUFFER, &in, sizeof in, nullptr, 0);
}

// The input is the address itself as a 64-bit number, so the driver gets 8 bytes with its value
// and not the contents of the buffer.
int32_t Usb2FreeBuffer(Usb2Handle handle, void* address) {
    const uint64_t in = reinterpret_cast<uint64_t>(address);
    return request(handle, IOCTL_STD_USB_FREE_BUFFER, &in, sizeof in, nullptr, 0);
}

// Takes the buffer's index, while Usb2FreeBuffer takes its address.
int32_t Usb2ReleaseBuffer(Usb2Handle handle, int32_t index) {
    return request(handle, IOCTL_STD_USB_RELEASE_BUFFER, &index, 4, nullptr, 0);
}

int32_t Usb2WaitForFrame(Usb2Handle handle, int32_t* index, int32_t* picture, int32_t* length,
                         int32_t* queued, uint32_t* time) {
    return frame_event(handle, IOCTL_STD_USB_WAIT_FOR_EVENT, index, picture, length, queued, time);
}

int32_t Usb2TestForFrame(Usb2Handle handle, int32_t* index, int32_t* picture, int32_t* length,
                         int32_t* queued, uint32_t* time) {
    return frame_event(handle, IOCTL_STD_USB_TEST_FOR_EVENT, index, picture, length, queued, time);
}

// The counters are gathered in a local array, so after a failure the caller gets five zeros and no
// partial values.
int32_t Usb2GetStatistics(Usb2Handle handle, uint32_t* c0, uint32_t* c1, uint32_t* c2, uint32_t* c3,
                          uint32_t* c4) {
    uint32_t w[5] = {};
    const int32_t r = request(handle, IOCTL_STD_USB_GET_STATISTICS, nullptr, 0, w, sizeof w);
    if (r != 0)
        std::memset(w, 0, sizeof w);
    *c0 = w[0];
    *c1 = w[1];
    *c2 = w[2];
    *c3 = w[3];
    *c4 = w[4];
    return r;
}

int32_t Usb2SetTimeout(Usb2Handle handle, uint32_t milliseconds) {
    return request(handle, IOCTL_STD_USB_SET_TIMEOUT, &milliseconds, 4, nullptr, 0);
}
