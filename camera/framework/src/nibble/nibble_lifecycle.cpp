// Opening and closing a camera on the nibble link. The link has no handshake and does not change
// rates: the cameras run at their power-up rate.
#include "camera/nibblelink.h"
#include "camera/status_codes.h"
#include "platform/serlink.h"

namespace st = camera::status;

VZ_C_API StatusCode vzDeviceOpen(int port) {
    if (port < 0 || port >= camera::kMaxPorts || camera::device_record(port))
        return st::kPortOpenFailed;
    if (OpenCom(port) < 0)
        return st::kPortOpenFailed;
    DeviceRecord* device = camera::create_device_record(port);
    // An open that fails releases what it made and closes the port again.
    auto fail = [port](StatusCode status) {
        camera::release_device_record(port);
        CloseCom(port);
        return status;
    };
    if (!device)
        return fail(st::kNoMemory);
    device->root = 0;
    if (initCache(port) != 0)
        return fail(st::kNoMemory);
    const StatusCode init = board_init(port);
    if (init < 0)
        return fail(init);
    device->feedback = progress_dummy;
    return init;
}

VZ_C_API StatusCode vzDeviceClose(int port) {
    if (!camera::device_record(port))
        return 0; // nothing open on this port
    if (CloseCom(port) == 0)
        return st::kGenericFailure;
    camera::release_device_record(port);
    return 0;
}

VZ_C_API StatusCode vzIsBaudRateSupported(int, int) {
    return 0;
}

VZ_C_API StatusCode vzSetBaudRate(int, int) {
    return -1;
}

// The link has no ping command: a camera that answers the read of register 1 with a byte is
// there (the shared restart waits of the model handlers call this).
StatusCode protocol_ping(int port) {
    const StatusCode r = vzReadReg(port, 1);
    return r < 0 ? r : 0;
}
