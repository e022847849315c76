// Loaded by the driver host when VZ_USB2_SIMULATED asks for simulated boards: installs the
// driver and reports the boards on a simulated host controller, for the rest of the process.
#include "halvusb/halvusb.h"

#include "platform/export.h"
#include "usb2board/system.h"

VZ_C_API void* vz_usb2sim_boot(uint32_t boards) {
    halvusb::install();
    usb2board::SystemConfig config;
    config.boards = boards;
    config.live_cameras = true;
    // Lives as long as the process: the boards are the machine's.
    return new usb2board::SimulatedSystem(config);
}
