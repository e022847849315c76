#pragma once
// Simulated devices behind serlink ports. A simulator library registers a factory under a name;
// a name listed in SERLINK_SIMULATED becomes a port whose device the factory creates when the
// ports are enumerated. The port answers at once: what the PC writes goes to receive(), and a
// read takes what transmit() has ready (a read that finds nothing returns 0 without waiting).
#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::serlink {

class VZ_EXPORT SimulatedDevice {
public:
    virtual ~SimulatedDevice();

    // Bytes the PC wrote, sent at the port's rate `baud`.
    virtual void receive(const uint8_t* bytes, size_t count, int baud) = 0;
    // Copies up to `max` bytes that the device has ready for the PC; returns how many. One call
    // delivers at most one burst, so a device can split an answer across reads.
    virtual size_t transmit(uint8_t* out, size_t max) = 0;
    // Rates the port offers (SERLINK_BAUD_* bits).
    virtual int supported_baud_mask() const { return 0x1FF; }
    // What GetPortStat reports.
    virtual int port_status() const { return 0; }
    // The manufacturer text PortInfo reports for the port (a camera behind a frame grabber
    // reports the grabber's maker here).
    virtual std::string manufacturer() const { return "Simulated"; }
    // The port type PortInfo reports (SERLINK_TYPE_*): the conveyer controller, a USB device of
    // its own, reports SERLINK_TYPE_CONVEYER; every other simulated device SERLINK_TYPE_SIMULATED.
    virtual int port_type() const;
    // The port was opened or closed by the PC.
    virtual void port_opened() {}
    virtual void port_closed() {}
};

using SimulatorFactory = std::function<std::unique_ptr<SimulatedDevice>()>;

// Registers (or replaces) the simulator offered under `name`. Takes effect at the next
// enumeration of the ports.
VZ_EXPORT void register_simulator(const std::string& name, SimulatorFactory factory);
VZ_EXPORT void unregister_simulator(const std::string& name);
VZ_EXPORT bool has_simulator(const std::string& name);
// The names of every registered simulator, sorted.
VZ_EXPORT std::vector<std::string> simulator_names();

// The device behind a simulated port, or null for a real port or an index outside the list.
// It lives until the ports are enumerated again.
VZ_EXPORT SimulatedDevice* simulated_device(int port);

} // namespace platform::serlink
