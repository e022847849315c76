// The conveyer controller: its identity header, the belt position moving with the clock while the
// direction bits are set, and the reset commands.
#include "simulators/conveyer.h"

#include "platform/clock.h"
#include "platform/serlink.h"

#include <algorithm>

namespace simulators::conveyer {
namespace {

constexpr uint16_t kControl = 0x06;
constexpr uint16_t kPosition = 0x07;
constexpr uint8_t kRight = 1 << 2;
constexpr uint8_t kLeft = 1 << 3;
constexpr uint8_t kReset = 255;
constexpr uint8_t kFactoryReset = 253;

ecam::Header controller_header(const Identity& identity) {
    ecam::Header h;
    h.major = 2;
    h.minor = 4;
    // The low half of the clock register doubles as the name pointer.
    h.pixel_clock = 0x02620000u | Conveyer::kNameAddress;
    h.resolution_x = 0;
    h.resolution_y = 0;
    h.typecode = identity.typecode;
    h.serial = 90210;
    h.sensor_taps = h.sensor_bits = h.cameralink_taps = h.cameralink_bits = 0;
    h.uc_build = identity.microcontroller.build;
    return h;
}

} // namespace

void place_name_text(ecam::ECamera& device, const std::string& name) {
    const auto pointer = device.peek(0x1002, 2);
    const auto at = static_cast<uint16_t>(pointer[0] | (pointer[1] << 8));
    std::vector<uint8_t> text(32, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 32), text.begin());
    device.poke_delivered(at, text);
}

Conveyer::Conveyer(const Identity& identity) : device_(controller_header(identity)) {
    place_name_text(device_, "trundle");
    device_.poke(0x02, {identity.fpga.major, identity.fpga.minor,
                        static_cast<uint8_t>(identity.fpga.build)});
    device_.poke(0x1016, {identity.microcontroller.major, identity.microcontroller.minor});
    device_.poke(0x0F, {0x40, 0x9C}); // trigger width 40000 (1 ms)
    device_.poke(0x14, {0x11, 0x27}); // direction delay 10001 (64.0064 ms)
    device_.poke(0xB000, {0x52, 0x00});
    // The factory's image, and the power-up defaults, hold the name, the versions and these
    // settings: a factory reset must leave the controller as it was delivered, name and all.
    device_.set_power_up_image(device_.peek(0, 0x10000));
    last_update_ms_ = platform::clock::now_ms();
}

int Conveyer::port_type() const {
    return SERLINK_TYPE_CONVEYER;
}

bool Conveyer::restarting() const {
    return platform::clock::now_ms() < silent_until_ms_;
}

uint32_t Conveyer::position() const {
    const auto b = const_cast<ecam::ECamera&>(device_).peek(kPosition, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void Conveyer::update_position() {
    const uint64_t now = platform::clock::now_ms();
    const uint64_t elapsed = now - std::min(now, last_update_ms_);
    last_update_ms_ = now;
    const uint8_t control = device_.byte_at(kControl);
    const bool right = control & kRight, left = control & kLeft;
    if (right == left || elapsed == 0)
        return;
    const uint64_t delta = elapsed * kCountsPerMs;
    uint64_t p = position();
    p = right ? std::min<uint64_t>(p + delta, 0x7FFFFFFF) : (p > delta ? p - delta : 0);
    device_.poke(kPosition, {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)});
}

void Conveyer::receive(const uint8_t* bytes, size_t count, int baud) {
    if (restarting())
        return; // bytes sent while the controller restarts are lost
    update_position();
    device_.receive(bytes, count, baud);
    const auto& commands = device_.commands();
    for (; commands_seen_ < commands.size(); ++commands_seen_) {
        const uint8_t c = commands[commands_seen_];
        if (c == kReset || c == kFactoryReset)
            silent_until_ms_ = platform::clock::now_ms() + kRestartMs;
    }
}

size_t Conveyer::transmit(uint8_t* out, size_t max) {
    return device_.transmit(out, max);
}

void register_conveyer(const std::string& name, Conveyer** created, const Identity& identity) {
    platform::serlink::register_simulator(name, [created, identity] {
        auto conveyer = std::make_unique<Conveyer>(identity);
        if (created)
            *created = conveyer.get();
        return conveyer;
    });
}

} // namespace simulators::conveyer
