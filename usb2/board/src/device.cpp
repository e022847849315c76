// Opening a board by number or by the serial string it reports, closing it, and reading its
// serial string.
#include "request.h"

#include "halvusb/records.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace halvusb;
using usb2::detail::request;

namespace {

constexpr uint16_t kSerialLanguage = 0x0407;
// A USB string descriptor gives its own length in one byte, so 256 bytes have room for the longest
// one.
constexpr uint32_t kStringBytes = 256;

struct DeviceDescriptor {
    uint16_t vendor = 0, product = 0;
    uint8_t serial_index = 0;
};

// The fields sit at the standard descriptor offsets, 16-bit ones low byte first: 0x34 at 8 and
// 0x12 at 9 give vendor 0x1234. They are filled in even when the request fails, so callers must
// test the result before using them.
int32_t read_descriptor(Usb2Handle h, DeviceDescriptor* d) {
    uint8_t raw[18] = {};
    const int32_t r = request(h, IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR, nullptr, 0, raw, 18);
    d->vendor = static_cast<uint16_t>(raw[8] | raw[9] << 8);
    d->product = static_cast<uint16_t>(raw[10] | raw[11] << 8);
    d->serial_index = raw[16];
    return r;
}

// The serial text as 16-bit characters up to the terminator; false when it cannot be read.
bool read_serial(Usb2Handle h, uint8_t index, std::u16string* text) {
    const GetStringRequest in{index, 0, kSerialLanguage};
    uint8_t out[kStringBytes] = {};
    uint32_t got = 0;
    if (request(h, IOCTL_STD_USB_GET_STRING, &in, sizeof in, out, sizeof out, &got) != 0)
        return false;
    text->clear();
    // Characters are taken in byte pairs, and an odd last byte is dropped: with got = 5 the pairs
    // at 0 and 2 are read.
    for (uint32_t i = 0; i + 1 < got; i += 2) {
        const char16_t c = static_cast<char16_t>(out[i] | out[i + 1] << 8);
        if (c == 0)
            break;
        text->push_back(c);
    }
    return true;
}

// True only for the whole serial: "VZ1" does not match "VZ12", and an empty name matches only an
// empty serial. Name bytes are widened with their sign, so bytes below 0x80 compare as plain
// ASCII.
bool name_matches(const std::u16string& serial, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i >= serial.size() || static_cast<int16_t>(serial[i]) !=
                                      static_cast<int16_t>(static_cast<signed char>(name[i])))
            return false;
    return i == serial.size();
}

// Searches by name or number, then opens what was found. Returns -1 when the search fails, finds
// nothing or gives too long a path, and -2 when the path is there but will not open; in each of
// these cases *handle is kUsb2NoBoard.
int32_t open_found(Usb2Handle* handle, const char* name, uint8_t board_number) {
    char* path = nullptr;
    const int32_t found = Usb2FindDevice(&path, name, board_number, false);
    // A search without a match returns 0 and a null path, so both values have to be tested.
    if (found != 0 || !path) {
        std::free(path);
        *handle = kUsb2NoBoard;
        return -1;
    }
    // The full name and the length test both need the path, so they come before it is freed. The
    // limit applies to the interface path without kFileName.
    const std::string full = std::string(path) + kFileName;
    const bool too_long = std::strlen(path) > kUsb2MaxPath;
    std::free(path);
    if (too_long) {
        *handle = kUsb2NoBoard;
        return -1;
    }
    *handle = platform::wdm::open_device(full);
    return *handle == kUsb2NoBoard ? -2 : 0;
}

} // namespace

// The first match wins, and its path is a malloc copy that the caller frees. No match is 0 with a
// null path; a nonzero result is the system error of a descriptor read that failed, which ends the
// search. When a name is given, boardNumber plays no part.
int32_t Usb2FindDevice(char** path, const char* name, uint8_t boardNumber,
                       bool acceptUnprogrammed) {
    *path = nullptr;
    const auto guid = platform::wdm::parse_guid(kInterfaceClass);
    for (const std::string& interface : platform::wdm::interface_paths(*guid)) {
        const Usb2Handle h = platform::wdm::open_device(interface + kFileName);
        if (h == kUsb2NoBoard)
            continue;
        DeviceDescriptor d;
        if (read_descriptor(h, &d) != 0) {
            // Taken before the handle is closed, because closing may replace the last error.
            const int32_t error = static_cast<int32_t>(platform::wdm::last_error());
            platform::wdm::close_handle(h);
            return error;
        }
        std::u16string serial;
        // A serial that cannot be read counts as empty, so the board can still be found by number.
        if (d.serial_index != 0 && !read_serial(h, d.serial_index, &serial))
            serial.clear();
        const bool board = d.vendor == kUsb2Vendor && d.product == kUsb2Product;
        uint8_t number = kUsb2AnyBoard;
        if (board)
            Usb2GetBoardNumber(h, &number);
        // The search keeps no handle open; open_found opens the chosen path again.
        platform::wdm::close_handle(h);
        bool match = false;
        if (board)
            match = name ? name_matches(serial, name)
                         : boardNumber == kUsb2AnyBoard || boardNumber == number;
        else if (d.vendor == kUsb2BareVendor && d.product == kUsb2BareProduct)
            match = acceptUnprogrammed;
        if (match) {
            *path = static_cast<char*>(std::malloc(interface.size() + 1));
            std::memcpy(*path, interface.c_str(), interface.size() + 1);
            return 0;
        }
    }
    return 0;
}

// The fixed legacy name is tried first. If it opens, boardNumber is not consulted; otherwise its
// low 8 bits go to the search.
int32_t Usb2OpenBoard(Usb2Handle* handle, int32_t boardNumber) {
    *handle = platform::wdm::open_device(std::string(kUsb2LegacyName) + "STDUSB");
    if (*handle != kUsb2NoBoard)
        return 0;
    return open_found(handle, nullptr, static_cast<uint8_t>(boardNumber));
}

// The length is tested before *handle is written, so a name that is too long returns -1 and leaves
// the caller's handle value as it was.
int32_t Usb2OpenBoardByName(Usb2Handle* handle, const char* name) {
    if (std::strlen(name) > kUsb2MaxName)
        return -1;
    *handle = platform::wdm::open_device(std::string(kUsb2LegacyName) + name);
    if (*handle != kUsb2NoBoard)
        return 0;
    return open_found(handle, name, 0);
}

int32_t Usb2CloseBoard(Usb2Handle handle) {
    if (handle != kUsb2NoBoard)
        platform::wdm::close_handle(handle);
    return 0;
}

// Returns -1 when a request fails, -2 when the board reports no serial index and -3 when the text
// does not fit; text is written only on success. The terminator needs room too: a serial of 6
// characters takes a maxLength of at least 7.
int32_t Usb2GetSerialString(Usb2Handle handle, char* text, int32_t maxLength) {
    DeviceDescriptor d;
    if (read_descriptor(handle, &d) != 0)
        return -1;
    if (d.serial_index == 0)
        return -2;
    std::u16string serial;
    if (!read_serial(handle, d.serial_index, &serial))
        return -1;
    if (maxLength <= 0 || serial.size() >= static_cast<size_t>(maxLength))
        return -3;
    for (size_t i = 0; i < serial.size(); ++i)
        text[i] = static_cast<char>(serial[i] & 0xFF);
    text[serial.size()] = '\0';
    return 0;
}
