#pragma once
// The driver's private I/O-control interface: codes and every record that crosses it. Records
// are little-endian; fields that carry a user address are 64 bits wide on this 64-bit line.
#include <cstdint>

namespace halvusb {

// Device interface class the driver registers for each board; open its path + "\STDUSB".
inline constexpr const char* kInterfaceClass = "{4D36E971-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kFileName = "\\STDUSB";

constexpr uint32_t ioctl_code(uint32_t function, uint32_t method) {
    return (0x22u << 16) | (function << 2) | method;
}

enum : uint32_t {
    IOCTL_STD_USB_POST_EMPTY_EVENT = ioctl_code(0xFD1, 0),
    IOCTL_STD_USB_SELECT_CONFIGURATION = ioctl_code(0xFD2, 0),
    IOCTL_STD_USB_DESELECT_CONFIGURATION = ioctl_code(0xFD3, 0),
    IOCTL_STD_USB_RESET_PIPE = ioctl_code(0xFD4, 0),
    IOCTL_STD_USB_WAIT_MULTIPLE = ioctl_code(0xFD5, 0),
    IOCTL_STD_USB_ADD_WAIT_OBJECT = ioctl_code(0xFD6, 0),
    IOCTL_STD_USB_CLEAR_WAIT_OBJECTS = ioctl_code(0xFD7, 0),
    IOCTL_STD_USB_ABORT_STREAM = ioctl_code(0xFD8, 0),
    IOCTL_STD_USB_SET_STREAM_VALUE = ioctl_code(0xFD9, 0),
    IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM48 = ioctl_code(0xFDA, 0),
    IOCTL_STD_USB_START_OPTIMIZED_ISO_STREAM24 = ioctl_code(0xFDB, 0),
    IOCTL_STD_USB_GET_STATUS = ioctl_code(0xFDC, 0),
    IOCTL_STD_USB_GET_STATISTICS = ioctl_code(0xFDE, 0),
    IOCTL_STD_USB_LOCK_USER_BUFFER = ioctl_code(0xFDF, 0),
    IOCTL_STD_USB_GET_DEVICE_DESCRIPTOR = ioctl_code(0xFE0, 0),
    IOCTL_STD_USB_GET_CONFIGURATION_DESCRIPTOR = ioctl_code(0xFE1, 0),
    IOCTL_STD_USB_GET_STRING = ioctl_code(0xFE2, 0),
    IOCTL_STD_USB_ALLOC_MAPPED_BUFFERS = ioctl_code(0xFE3, 0),
    IOCTL_STD_USB_VENDOR_REQUEST = ioctl_code(0xFE4, 2),
    IOCTL_STD_USB_BULK_READ = ioctl_code(0xFE5, 0),
    IOCTL_STD_USB_START_READ_STREAM = ioctl_code(0xFE7, 0),
    IOCTL_STD_USB_STOP_READ_STREAM = ioctl_code(0xFE8, 0),
    IOCTL_STD_USB_START_ISO_STREAM = ioctl_code(0xFEA, 0),
    IOCTL_STD_USB_STOP_STREAM = ioctl_code(0xFEB, 0),
    IOCTL_STD_USB_ALLOC_BUFFER = ioctl_code(0xFEC, 0),
    IOCTL_STD_USB_FREE_BUFFER = ioctl_code(0xFED, 0),
    IOCTL_STD_USB_WAIT_FOR_EVENT = ioctl_code(0xFF2, 0),
    IOCTL_STD_USB_RELEASE_BUFFER = ioctl_code(0xFF3, 0),
    IOCTL_STD_USB_START_TRACE = ioctl_code(0xFF6, 0),
    IOCTL_STD_USB_DUMP_TRACE = ioctl_code(0xFF7, 0),
    IOCTL_STD_USB_TEST_FOR_EVENT = ioctl_code(0xFF8, 0),
    IOCTL_STD_USB_SET_TIMEOUT = ioctl_code(0xFF9, 0),
    IOCTL_STD_USB_EP1_READ = ioctl_code(0xFFA, 0),
    IOCTL_STD_USB_EP1_WRITE = ioctl_code(0xFFB, 0),
    IOCTL_STD_USB_START_STREAM = ioctl_code(0xFFC, 0),
};

static_assert(IOCTL_STD_USB_POST_EMPTY_EVENT == 0x223F44);
static_assert(IOCTL_STD_USB_VENDOR_REQUEST == 0x223F92);
static_assert(IOCTL_STD_USB_START_STREAM == 0x223FF0);

// Frame states in UsbFrameEvent::index.
enum : int32_t {
    kFrameTimeout = -1,
    kFrameLost = -2,
    kFrameEmpty = -3,
    kNoStream = -4,
};

#pragma pack(push, 1)

// Answer of the frame wait and the frame test: 16 bytes, or 20 with `time` when the caller's
// output buffer is larger than 16 bytes.
struct UsbFrameEvent {
    int32_t index;
    int32_t picture;
    int32_t length;
    int32_t queued;
    uint32_t time;
};
static_assert(sizeof(UsbFrameEvent) == 20);
constexpr uint32_t kShortFrameEvent = 16;

struct SetupPacket {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength; // not read: the data length is the output buffer's
};
static_assert(sizeof(SetupPacket) == 8);

// LOCK_USER_BUFFER, BULK_READ, EP1_READ and EP1_WRITE.
struct UserRange {
    uint32_t length;
    uint32_t reserved; // 0
    uint64_t address;
};
static_assert(sizeof(UserRange) == 16);

struct AllocMappedBuffers {
    uint32_t size;
    uint32_t count;
};
static_assert(sizeof(AllocMappedBuffers) == 8);
// Answer: count x uint64_t user addresses. ALLOC_BUFFER answers one uint64_t; FREE_BUFFER takes
// one.

struct StartOptimized {
    uint32_t frame_size;
    uint32_t device_address;
    int32_t frame_count; // absent in the 8-byte form: -1, no limit
};
static_assert(sizeof(StartOptimized) == 12);

struct GetStringRequest {
    uint8_t index;
    uint8_t reserved;
    uint16_t language;
};
static_assert(sizeof(GetStringRequest) == 4);

struct Statistics {
    uint32_t pictures;
    uint32_t lost;
    uint32_t no_free_slot;
    uint32_t queued;
    uint32_t zero;
};
static_assert(sizeof(Statistics) == 20);

#pragma pack(pop)

// GET_STATUS bits.
constexpr uint32_t kStatusHostController = 16;
constexpr uint32_t kStatusDualStream = 1;
constexpr uint32_t kStatusBulkPipe = 0x80000000u;

constexpr uint32_t kMaxBuffers = 1024;
constexpr uint32_t kMaxSlots = 1024;
constexpr uint32_t kMaxBufferSize = 0x3F00000;
constexpr uint32_t kMaxHandles = 256;
constexpr uint32_t kMaxWaitObjects = 16;

} // namespace halvusb
