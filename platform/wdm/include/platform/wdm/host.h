#pragma once
// The system side of the host: installed drivers, devices that buses report, and the PnP and
// power requests the system sends them. One shared library per process, so a program and every
// library it loads see the same devices.
//
// All calls may run on several threads at once; PnP and power requests of one device are
// serialised.
#include "platform/export.h"
#include "platform/wdm/kernel.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::wdm {

// Makes a driver available for the given hardware ids. Its entry runs when the first matching
// device is plugged in; installing the same name again does nothing.
VZ_EXPORT void install_driver(std::string_view name, DriverEntry entry,
                              std::vector<std::string> hardware_ids);

class DeviceNode;

// A bus reports a device: the matching driver adds its device and the device is started.
// Null when no installed driver matches. The node stays until unplug.
VZ_EXPORT std::shared_ptr<DeviceNode> plug_in(std::shared_ptr<BusDevice> device);

// The device goes away: surprise removal first when `surprise`, then removal.
VZ_EXPORT void unplug(const std::shared_ptr<DeviceNode>& node, bool surprise = true);

// Sends one PnP request of `minor` (query capabilities fills `caps` when given).
VZ_EXPORT NTSTATUS send_pnp(DeviceNode& node, uint8_t minor, DeviceCapabilities* caps = nullptr);
VZ_EXPORT NTSTATUS send_power(DeviceNode& node, uint8_t minor, power::Type type, uint32_t state);

// The top of the node's stack (the driver's device object); null once removed.
VZ_EXPORT std::shared_ptr<DeviceObject> top_device(DeviceNode& node);

// Creates a name such as "\\.\DERAZER5" that opens like the target interface path.
VZ_EXPORT void create_symbolic_link(std::string_view link, std::string_view target);
VZ_EXPORT void delete_symbolic_link(std::string_view link);

// What VZ_USB2_SIMULATED asks for: a count of simulated boards from 1 to kMaxSimulatedBoards.
inline constexpr uint32_t kMaxSimulatedBoards = 16;
struct SimulatedBoardsRequest {
    uint32_t count = 0;  // 0: none asked for, or a value that is refused
    std::string problem; // a refused value: names the variable and what it accepts
};
// Reads VZ_USB2_SIMULATED now; unset or empty asks for none.
VZ_EXPORT SimulatedBoardsRequest simulated_boards_requested();

// The simulated machine that VZ_USB2_SIMULATED=n loads (the "usb2sim" plug-in) before the first
// enumeration or open; null when none was asked for or it could not be loaded (a refused count
// is told once on the standard error). Its type belongs
// to the simulator (usb2board::SimulatedSystem).
VZ_EXPORT void* simulated_machine_booted();

// The priority increment the last completed device-control request of this thread carried.
VZ_EXPORT int last_priority_boost();

} // namespace platform::wdm
