// The handshake, opening and closing a camera of the E or M register link, and switching camera
// and port to another baud rate through its command register.
#include "register_lifecycle.h"

#include "camera/block_link.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

namespace st = camera::status;
using namespace camera::reglink;

namespace {

int rate_index(int baud) {
    for (int i = 0; i < 9; ++i)
        if (kRates[i].baud == baud)
            return i;
    return -1;
}

// An open that fails releases everything it made: the record with its cache, the port entry and
// the port itself, so that later calls on the port fail cleanly.
StatusCode fail_open(int port, StatusCode status) {
    camera::release_device_record(port);
    CloseCom(port);
    return status;
}

} // namespace

StatusCode protocol_init(int port) {
    const StatusCode s = camera::blocklink::handshake(port, variant.greeting_answer);
    if (s == 0)
        if (DeviceRecord* r = camera::device_record(port))
            r->root = 0;
    return s;
}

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
        for (int baud : variant.search_order) {
            if (s == 0 || camera::status::port_lost(s))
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
    const StatusCode init = variant.model_init(port);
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
    StatusCode s = variant.write_command(port, kRates[i].query);
    if (s < 0)
        return s;
    uint32_t answer = 0;
    s = variant.read_command(port, &answer);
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
    StatusCode s = variant.write_command(port, kRates[rate_index(baud)].set);
    if (s < 0)
        return s;
    s = SetComBaudRate(port, baud);
    if (s < 0)
        return s;
    if (variant.settle_ms > 0)
        vzWait_ms(variant.settle_ms);
    if (variant.write_command(port, kRequestConfirmation) == 0) {
        uint32_t answer = 0;
        if (variant.read_command(port, &answer) == 0 && answer == kConfirmed) {
            s = variant.write_command(port, kConfirm);
            return s < 0 ? s : 0;
        }
    }
    // The camera did not confirm: it returns to 9600 on its own within a second.
    s = SetComBaudRate(port, 9600);
    if (s < 0)
        return s;
    vzWait();
    uint32_t answer = 0;
    s = variant.read_command(port, &answer);
    if (s < 0)
        return s;
    return st::kBaudNotSupported;
}
