// The E camera: the link CRC, the register memory with its header and power-up image, block reads
// and writes with faults on demand, and the command register.
#include "simulators/ecam.h"

#include <algorithm>

namespace simulators::ecam {
namespace {

constexpr uint8_t kBoardReset = 252;

void put_le(std::vector<uint8_t>& m, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        m[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// A CRC can run over several buffers by passing the last result back in as `crc`; a length of 0
// returns it unchanged. Bits leave at the low end, hence 0x8408, which is 0x1021 with its bits
// reversed.
uint16_t crc16(uint16_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
    }
    return crc;
}

// The header goes in before the two copies, otherwise the first reset would load a header of
// zeros.
ECamera::ECamera(const Header& header) : RegisterLinkCamera(2, false, 'E'), memory_(0x10000, 0) {
    set_header(header);
    defaults_ = memory_;
    factory_ = memory_;
}

// Changes the live memory alone: a later reset brings back the stored image's header unless store
// defaults ran in between.
void ECamera::set_header(const Header& h) {
    memory_[0x1000] = h.major;
    memory_[0x1001] = h.minor;
    put_le(memory_, 0x1002, h.pixel_clock, 4);
    put_le(memory_, 0x1006, h.resolution_x, 2);
    put_le(memory_, 0x1008, h.resolution_y, 2);
    put_le(memory_, 0x100A, h.typecode, 2);
    put_le(memory_, 0x100C, h.serial, 4);
    memory_[0x1010] = h.sensor_taps;
    memory_[0x1011] = h.sensor_bits;
    memory_[0x1012] = h.cameralink_taps;
    memory_[0x1013] = h.cameralink_bits;
    put_le(memory_, 0x1014, h.uc_build, 2);
}

// The resize pads or cuts the image to 64 KiB, so that a 16-bit address can index it without a
// bounds check.
void ECamera::set_power_up_image(const std::vector<uint8_t>& memory) {
    memory_ = memory;
    memory_.resize(0x10000, 0);
    defaults_ = memory_;
    factory_ = memory_;
}

// Addresses wrap: two bytes at 0xFFFF land at 0xFFFF and 0x0000. The bytes bypass store() and
// command(), so a poke at 0x800 runs no command.
void ECamera::poke(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[(address + i) & 0xFFFF] = bytes[i];
}

void ECamera::poke_delivered(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (auto* image : {&memory_, &defaults_, &factory_})
        for (size_t i = 0; i < bytes.size(); ++i)
            (*image)[(address + i) & 0xFFFF] = bytes[i];
}

std::vector<uint8_t> ECamera::peek(uint16_t address, size_t length) const {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = memory_[(address + i) & 0xFFFF];
    return out;
}

bool ECamera::drop_answer(uint32_t address, size_t length) {
    if (RegisterLinkCamera::drop_answer(address, length))
        return true;
    // Reached only when the general drop count is used up. One request uses up one count of the
    // first matching address, even if its block covers several.
    for (auto& [a, count] : drop_at_) {
        if (count > 0 && a >= address && a < address + length) {
            --count;
            return true;
        }
    }
    return false;
}

// Goes byte by byte because a block may run across the command register: three bytes at 0x7FF
// become a store, a command and a store at 0x801.
void ECamera::write_block(uint32_t address, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto a = static_cast<uint16_t>(block_address(address, i));
        if (a == kCommandRegister)
            command(data[i]);
        else
            store(a, data[i]);
    }
}

void ECamera::send_read_body(std::vector<uint8_t> body) {
    if (short_answers_ > 0) {
        --short_answers_;
        // A body of 4 data and 2 CRC bytes with 3 withheld keeps 3. The min stops the subtraction
        // from wrapping when more is withheld than the body has.
        const size_t keep = body.size() - std::min(body.size(), static_cast<size_t>(withheld_));
        std::vector<uint8_t> rest(body.begin() + static_cast<std::ptrdiff_t>(keep), body.end());
        body.resize(keep);
        send(std::move(body));
        if (withheld_late_)
            send(std::move(rest));
        return;
    }
    send(std::move(body));
}

void ECamera::command(uint8_t value) {
    commands_.push_back(value);
    uint32_t held = 0;
    // The link's codes come first and leave their answer in the register, where the PC reads it
    // back.
    if (link_command(value, &held)) {
        memory_[kCommandRegister] = static_cast<uint8_t>(held);
        return;
    }
    switch (value) {
    case kStoreDefaults:
        defaults_ = memory_;
        return;
    case kReset:
    case kBoardReset:
        // This replaces the command register too, so it then holds the stored image's byte and not
        // the command.
        memory_ = defaults_;
        restart_rate(value == kBoardReset);
        return;
    case kFactoryReset:
        memory_ = factory_;
        // The stored image is replaced as well, or the next reset would bring the old settings
        // back.
        defaults_ = factory_;
        // The link keeps its rate: only a board reset may change it.
        return;
    default:
        memory_[kCommandRegister] = value;
    }
}

// `created` is kept and written again for each camera made, so it must outlive the registration.
// The pointer it receives does not own the camera.
void register_ecam(const std::string& name, const Header& header, ECamera** created) {
    platform::serlink::register_simulator(name, [header, created] {
        auto camera = std::make_unique<ECamera>(header);
        if (created)
            *created = camera.get();
        return camera;
    });
}

bool ECamera::power_up_from(const std::vector<uint8_t>& stored) {
    // Checked before anything changes, so a refused image leaves the camera as it was. The factory
    // image is not touched by a power-up.
    if (stored.size() != memory_.size())
        return false;
    defaults_ = stored;
    memory_ = stored;
    power_up_rate();
    return true;
}

} // namespace simulators::ecam
