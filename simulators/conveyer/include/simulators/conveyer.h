#pragma once
// The conveyer controller: an E-generation register device (simulators/ecam.h) whose registers
// drive a belt (register 0x06: bit 2 right, bit 3 left, bit 4 manual mode, bits 5 and 6 the camera
// trigger outputs), a lift (0x0B), a trigger width (0x0F), a direction delay (0x14, latched by a
// write to 0x13), a laser (0xB000, 12 bits) and a position counter (0x07) that counts while the
// belt runs. A reset or factory reset through the command register makes the controller restart:
// it answers nothing for a while, and then at the rate it had. Its name text "trundle" is found
// through the pointer in registers 0x1002-0x1003. Its port reports the conveyer controller's own
// port type.
#include "simulators/ecam.h"

#include <cstdint>
#include <string>

namespace simulators::conveyer {

// A firmware revision: major, minor, build.
struct Revision {
    uint8_t major = 1;
    uint8_t minor = 0;
    uint16_t build = 0;
};

// What the controller reports about itself: by default a conveyer control of the firmware the
// programs expect (type code 106, microcontroller and FPGA at 1.0.0).
struct Identity {
    uint16_t typecode = 106;
    Revision microcontroller;
    Revision fpga;
};

class Conveyer : public platform::serlink::SimulatedDevice {
public:
    static constexpr uint32_t kCountsPerMs = 10;
    static constexpr uint64_t kRestartMs = 3000;
    static constexpr uint16_t kNameAddress = 0x0E00;

    explicit Conveyer(const Identity& identity = Identity{});

    void receive(const uint8_t* bytes, size_t count, int baud) override;
    size_t transmit(uint8_t* out, size_t max) override;
    int supported_baud_mask() const override { return device_.supported_baud_mask(); }
    int port_type() const override;

    // The register device behind the controller (memory, log, faults).
    ecam::ECamera& device() { return device_; }
    uint32_t position() const;
    bool restarting() const;

private:
    void update_position();

    ecam::ECamera device_;
    uint64_t last_update_ms_ = 0;
    uint64_t silent_until_ms_ = 0;
    size_t commands_seen_ = 0;
};

// Writes `name` (at most 32 bytes, zero-padded) where the name pointer in registers 0x1002-0x1003
// of an E-generation device points, so that a wrapper finds the device's model by its name text;
// the name is part of what the device was delivered with, so no reset loses it.
void place_name_text(ecam::ECamera& device, const std::string& name);

// Registers Conveyer under `name` with serlink; `created` (optional) receives each one made.
void register_conveyer(const std::string& name, Conveyer** created = nullptr,
                       const Identity& identity = Identity{});

} // namespace simulators::conveyer
