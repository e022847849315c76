// Opening and closing an M-generation camera, and switching camera and port to another baud rate
// through the 4-byte command register 0x20000000.
#include "camera/mlink.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

namespace st = camera::status;
using camera::mlink::kCommandRegister;

namespace {

constexpr uint32_t kRequestConfirmation = 204;
constexpr uint32_t kConfirm = 205;
constexpr uint32_t kConfirmed = 'Z';
constexpr int kSettleMs = 100; // the camera's time to follow a rate change

struct RateCodes {
    int baud;
    uint32_t query, answer, set;
};

// In the order of the port library's mask bits.
constexpr RateCodes kRates[] = {
    {9600, 192, 193, 194},   {19200, 195, 196, 197},  {38400, 198, 199, 200},
    {57600, 201, 202, 203},  {115200, 206, 207, 208}, {230400, 209, 210, 211},
    {460800, 215, 216, 217}, {921600, 218, 219, 220}, {1500000, 221, 222, 223},
};

// Rates tried, fastest first, when the camera does not answer at the port's current rate.
constexpr int kSearchOrder[] = {1500000, 921600, 460800, 230400, 115200, 57600};

int rate_index(int baud) {
    for (int i = 0; i < 9; ++i)
        if (kRates[i].baud == baud)
            return i;
    return -1;
}

StatusCode write_command(int port, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return vzWrite2(port, kCommandRegister, bytes, 4);
}

StatusCode read_command(int port, uint32_t* value) {
    uint8_t bytes[4] = {};
    const StatusCode s = vzRead2(port, kCommandRegister, bytes, 4);
    *value =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return s;
}

// An open that fails releases the record with its cache, the port entry and the port itself.
StatusCode fail_open(int port, StatusCode status) {
    camera::release_device_record(port);
    CloseCom(port);
    return status;
}

} // namespace

VZ_C_API StatusCode vzDeviceOpen(int port) {
    if (port < 0 || port >= camera::kMaxPorts || camera::device_record(port))
        return st::kPortOpenFailed;
    if (OpenCom(port) < 0)
        return st::kPortOpenFailed;
    if (!camera::create_device_record(port)) {
        CloseCom(port);
        return st::kNoMemory;
    }
    int mask = 0;
    const int m = GetComSupportedBaudRates(port, &mask);
    if (m < 0)
        return fail_open(port, m);
    StatusCode s = protocol_init(port);
    bool searched = false;
    if (s != 0) {
        searched = true;
        for (int baud : kSearchOrder) {
            if (s == 0)
                break;
            if (!(mask & (1 << rate_index(baud))))
                continue;
            const int r = SetComBaudRate(port, baud);
            if (r < 0)
                return fail_open(port, r);
            s = protocol_init(port);
        }
        if (s != 0)
            return fail_open(port, s);
    }
    if (initCache(port) != 0)
        return fail_open(port, st::kNoMemory);
    const StatusCode init = handler_init(port);
    if (init < 0)
        return fail_open(port, init);
    if (searched)
        vzSetBaudRate(port, 9600);
    camera::device_record(port)->feedback = progress_dummy;
    return init > 0 ? init : 0;
}

VZ_C_API StatusCode vzDeviceClose(int port) {
    if (!camera::device_record(port))
        return 0; // nothing open on this port (also after a failed open)
    vzSetBaudRate(port, 9600);
    if (CloseCom(port) == 0)
        return st::kGenericFailure;
    camera::release_device_record(port);
    return 0;
}

VZ_C_API StatusCode vzIsBaudRateSupported(int port, int baud) {
    int mask = 0;
    const int m = GetComSupportedBaudRates(port, &mask);
    if (m < 0)
        return m;
    const int i = rate_index(baud);
    if (i < 0 || !(mask & (1 << i)))
        return 0;
    StatusCode s = write_command(port, kRates[i].query);
    if (s < 0)
        return s;
    uint32_t answer = 0;
    s = read_command(port, &answer);
    if (s < 0)
        return s;
    return answer == kRates[i].answer ? 1 : 0;
}

VZ_C_API StatusCode vzSetBaudRate(int port, int baud) {
    const StatusCode supported = vzIsBaudRateSupported(port, baud);
    if (supported < 0)
        return supported;
    if (supported == 0)
        return st::kBaudNotSupported;
    StatusCode s = write_command(port, kRates[rate_index(baud)].set);
    if (s < 0)
        return s;
    s = SetComBaudRate(port, baud);
    if (s < 0)
        return s;
    vzWait_ms(kSettleMs);
    if (write_command(port, kRequestConfirmation) == 0) {
        uint32_t answer = 0;
        if (read_command(port, &answer) == 0 && answer == kConfirmed) {
            s = write_command(port, kConfirm);
            return s < 0 ? s : 0;
        }
    }
    // The camera did not confirm: it returns to 9600 on its own within a second.
    s = SetComBaudRate(port, 9600);
    if (s < 0)
        return s;
    vzWait();
    uint32_t answer = 0;
    s = read_command(port, &answer);
    if (s < 0)
        return s;
    return st::kBaudNotSupported;
}
