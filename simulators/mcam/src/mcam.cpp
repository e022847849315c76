// The M camera: its identity registers, the sparse memory with its defaults, block writes and the
// command register.
#include "simulators/mcam.h"

#include <algorithm>
#include <cstring>

namespace simulators::mcam {
namespace {

// Keeps the camera as a sparse map of bytes, where an address without an entry reads as zero and
// numbers lie little-endian, floats as raw bits. Construction fills in the identity, then
// snapshots the map as the defaults. Writes come in through write_block, which stores the bytes
// and hands a whole command word to command. There link_command gets the first say; storing and
// resetting copy the whole map to or from the defaults.
uint32_t float_bits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

MCamera::MCamera(const Identity& identity) : RegisterLinkCamera(4, true, 'M') {
    set_identity(identity);
    // The snapshot has to follow set_identity, or a reset would restore an empty memory. A later
    // set_identity leaves it alone, so a reset brings the older identity back unless the defaults
    // were stored in between.
    defaults_ = memory_;
}

void MCamera::set_identity(const Identity& id) {
    poke(kIdentityBase, {id.major, id.minor});
    poke(kIdentityBase + 2,
         {static_cast<uint8_t>(id.uc_build), static_cast<uint8_t>(id.uc_build >> 8)});
    poke32(kIdentityBase + 4, float_bits(id.pixel_clock));
    poke32(kIdentityBase + 8, float_bits(id.sensor_clock));
    poke32(kIdentityBase + 12, float_bits(id.link_clock));
    poke(kIdentityBase + 0x10,
         {static_cast<uint8_t>(id.width), static_cast<uint8_t>(id.width >> 8),
          static_cast<uint8_t>(id.height), static_cast<uint8_t>(id.height >> 8)});
    poke32(kIdentityBase + 0x14, id.serial);
    poke32(kNamePointer, kNameText);
    std::vector<uint8_t> name(32, 0);
    // The field is 32 bytes, padded with zeros; a name of 32 or more characters fills it and
    // leaves no terminating zero.
    std::copy_n(id.model_name.begin(), std::min<size_t>(id.model_name.size(), 32), name.begin());
    poke(kNameText, name);
}

void MCamera::poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[address + static_cast<uint32_t>(i)] = bytes[i];
}

void MCamera::poke32(uint32_t address, uint32_t v) {
    poke(address, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

uint8_t MCamera::byte_at(uint32_t address) const {
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

std::vector<uint8_t> MCamera::peek(uint32_t address, size_t length) const {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = byte_at(address + static_cast<uint32_t>(i));
    return out;
}

uint32_t MCamera::peek32(uint32_t address) const {
    const auto b = peek(address, 4);
    // The top byte is cast first because, promoted to int, a value from 0x80 up would be shifted
    // into the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// The bytes land in memory; a whole 4-byte write to the command register is also a command.
void MCamera::write_block(uint32_t address, const uint8_t* data, size_t length) {
    const bool is_command = address == kCommandRegister && length == 4;
    for (size_t i = 0; i < length; ++i)
        memory_[address + static_cast<uint32_t>(i)] = data[i];
    if (is_command)
        command(peek32(kCommandRegister));
}

void MCamera::command(uint32_t value) {
    commands_.push_back(value);
    uint32_t held = 0;
    // When link_command takes the value, its reply replaces the command word in memory: after 206
    // the register reads 207.
    if (link_command(value, &held)) {
        poke32(kCommandRegister, held);
        return;
    }
    switch (value) {
    case kStoreDefaults:
        defaults_ = memory_;
        return;
    case kReset:
    case kFactoryReset:
        memory_ = defaults_;
        // The link keeps its rate: only a board reset may change it.
        return;
    default:
        return;
    }
}

void register_mcam(const std::string& name, const Identity& identity, MCamera** created) {
    platform::serlink::register_simulator(name, [identity, created] {
        auto camera = std::make_unique<MCamera>(identity);
        // This pointer does not own the camera, and created itself must stay valid for as long as
        // the factory can be called.
        if (created)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::mcam
