// The model cameras of the M link: the update hold, stored and factory images, the two LUTs, the
// restart after commands with its quiet time, and the catalogue by name.
#include "simulators/mcam_models.h"

#include "platform/clock.h"

namespace simulators::mcam {
namespace {

// Models a camera with two views of its registers: memory_, which holds what was written, and
// applied_, which holds what is in effect. While the update hold is taken, ordinary writes reach
// only memory_; releasing it copies the whole map across. The region table and the LUTs sit behind
// small address windows whose position counters are shared by reads and writes. Delayed status
// changes have no timer: settle applies the due ones at the next read or write. Commands swap in
// the stored or factory image and start a quiet time.
uint32_t le(const uint8_t* data, size_t length) {
    uint32_t v = 0;
    for (size_t i = length < 4 ? length : 4; i-- > 0;)
        v = (v << 8) | data[i];
    return v;
}

// Milliseconds until the reference bits clear by themselves, unless a test sets another delay.
constexpr uint64_t kReferenceDefaultMs = 10;

} // namespace

QuorvCamera::QuorvCamera(const ModelImage& data)
    : RegisterLinkCamera(4, true, 'M'), luts_(2, std::vector<uint8_t>(kLutBytes, 0)),
      reboot_ms_(data.reboot_ms), reference_delay_ms_(kReferenceDefaultMs) {
    for (const auto& [address, value] : data.image)
        memory_[address] = value;
    // All four images start equal. Nothing below assigns factory_ again, so a factory reset
    // returns to this state even after defaults were stored.
    applied_ = stored_ = factory_ = memory_;
    // Both tables start as a ramp in which 16 neighbouring bytes share a value: byte 8 holds 0,
    // byte 4092 holds 255.
    for (size_t i = 0; i < kLutBytes; ++i)
        luts_[0][i] = luts_[1][i] = static_cast<uint8_t>(i >> 4);
}

// Writes both views, so a poke is in effect even while the hold is taken. It also goes past the
// region and LUT windows and moves no counter.
void QuorvCamera::poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[address + static_cast<uint32_t>(i)] = applied_[address + static_cast<uint32_t>(i)] =
            bytes[i];
}

void QuorvCamera::poke32(uint32_t address, uint32_t v) {
    poke(address, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

void QuorvCamera::poke16(uint32_t address, uint16_t v) {
    poke(address, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

uint8_t QuorvCamera::byte_at(uint32_t address) const {
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

std::vector<uint8_t> QuorvCamera::peek(uint32_t address, size_t length) const {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = byte_at(address + static_cast<uint32_t>(i));
    return out;
}

uint32_t QuorvCamera::peek32(uint32_t address) const {
    const auto b = peek(address, 4);
    return le(b.data(), 4);
}

uint16_t QuorvCamera::peek16(uint32_t address) const {
    const auto b = peek(address, 2);
    return static_cast<uint16_t>(le(b.data(), 2));
}

uint32_t QuorvCamera::applied32(uint32_t address) const {
    uint8_t b[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        auto it = applied_.find(address + i);
        b[i] = it == applied_.end() ? 0 : it->second;
    }
    return le(b, 4);
}

bool QuorvCamera::quiet() const {
    // The end is exclusive: at quiet_until_ itself the camera is no longer quiet.
    return quiet_forever_ || platform::clock::now_ms() < quiet_until_;
}

uint32_t QuorvCamera::block_address(uint32_t start, size_t index) const {
    // The flag is read afresh for each byte. When it is clear, the whole block goes to the start
    // address, which lets a block longer than four bytes stream into a window.
    const bool autoinc = byte_at(kFlags) & 0x01;
    return autoinc ? start + static_cast<uint32_t>(index) : start;
}

uint32_t QuorvCamera::lut_table() const {
    return byte_at(kLutSelect) & 1;
}

// Delayed status changes that are due take effect before the camera answers.
void QuorvCamera::settle() {
    const uint64_t now = platform::clock::now_ms();
    if (stop_pending_ && now >= stop_at_) {
        // Clears bits 1 and 3 and keeps the others. Both views are written so that a taken hold
        // cannot delay the camera's own status.
        memory_[kAcquisitionStatus] = applied_[kAcquisitionStatus] =
            static_cast<uint8_t>(byte_at(kAcquisitionStatus) & ~0x0A);
        stop_pending_ = false;
    }
    if (reference_pending_ && now >= reference_at_) {
        memory_[kReference] = applied_[kReference] = static_cast<uint8_t>(byte_at(kReference) & ~3);
        reference_pending_ = false;
    }
}

void QuorvCamera::store(uint32_t address, uint8_t value) {
    if (address >= kRegionEntry && address < kRegionEntry + 4) {
        // The counter, not the address within the window, decides which byte this is: y low, y
        // high, h low, h high. So 10, 0, 20, 0 gives y = 10 and h = 20. Region and LUT data bypass
        // both memory_ and the hold.
        RegionEntry& e = regions_[region_index_];
        uint16_t& half = region_byte_ < 2 ? e.y : e.h;
        const int shift = (region_byte_ & 1) * 8;
        half = static_cast<uint16_t>((half & ~(0xFF << shift)) | (value << shift));
        // The fourth byte completes the entry and moves on to the next, wrapping after the last,
        // so consecutive entries need no new index.
        if (++region_byte_ == 4) {
            region_byte_ = 0;
            region_index_ = (region_index_ + 1) % kRegionEntries;
        }
        return;
    }
    if (address >= kLutData && address < kLutData + 4) {
        luts_[lut_table()][lut_pointer_ % kLutBytes] = value;
        ++lut_pointer_;
        return;
    }
    memory_[address] = value;
    if (!hold_taken_)
        applied_[address] = value;
}

uint8_t QuorvCamera::read_byte(uint32_t address) {
    settle();
    // Reading a window has side effects: it advances the same counters as writing, so the index
    // must be set again to read back what was just written.
    if (address >= kRegionEntry && address < kRegionEntry + 4) {
        const RegionEntry& e = regions_[region_index_];
        const uint16_t half = region_byte_ < 2 ? e.y : e.h;
        const auto b = static_cast<uint8_t>(half >> ((region_byte_ & 1) * 8));
        if (++region_byte_ == 4) {
            region_byte_ = 0;
            region_index_ = (region_index_ + 1) % kRegionEntries;
        }
        return b;
    }
    if (address >= kLutData && address < kLutData + 4)
        return luts_[lut_table()][lut_pointer_++ % kLutBytes];
    return byte_at(address);
}

void QuorvCamera::write_block(uint32_t address, const uint8_t* data, size_t length) {
    // Changes already due go first; otherwise an expired stop would later clear status bits that
    // this write stores.
    settle();
    // The log keeps one number per block, made from its first four bytes at most.
    writes_.emplace_back(address, le(data, length));
    // The command word skips store, so it works whatever the hold and the auto-increment flag say.
    // A write of another length here is stored as plain data and starts nothing.
    if (address == kCommandWord && length == 4) {
        for (uint32_t i = 0; i < 4; ++i)
            memory_[kCommandWord + i] = applied_[kCommandWord + i] = data[i];
        command(le(data, 4));
        return;
    }
    for (size_t i = 0; i < length; ++i)
        store(block_address(address, i), data[i]);
    const uint32_t value = le(data, length);
    const uint64_t now = platform::clock::now_ms();
    // Only the block's start address is matched: a register reached in the middle of a longer
    // block is stored without its side effect.
    switch (address) {
    case kHold:
        // With the hold already taken, store has skipped applied_, yet the hold register itself
        // must show its new value at once.
        applied_[kHold] = byte_at(kHold);
        if ((value & 1) == 0) {
            hold_taken_ = true;
            ++holds_;
        } else {
            // Everything written while held takes effect at once.
            applied_ = memory_;
            hold_taken_ = false;
            ++updates_;
        }
        break;
    case kAcquisitionCommand:
        if (value == 1) {
            memory_[kAcquisitionStatus] = applied_[kAcquisitionStatus] =
                static_cast<uint8_t>(byte_at(kAcquisitionStatus) | 0x0A);
            stop_pending_ = false;
        } else if (value == 2 && !stop_pending_) {
            stop_pending_ = true;
            // kNever is kept out of the sum because it is the largest value and would wrap: at
            // time 100 the result would be 99, already due. A second stop while one is pending
            // does not move the deadline.
            stop_at_ = stop_delay_ms_ == kNever ? kNever : now + stop_delay_ms_;
            // With a delay of zero the stop takes effect within this same write.
            settle();
        }
        break;
    case kRegionIndex:
        region_index_ = value % kRegionEntries;
        // Drops a half-transferred entry, so the next byte is again the low byte of y.
        region_byte_ = 0;
        break;
    case kLutAddress:
        // The address counts groups of four bytes: 2 points at byte 8, 1023 at byte 4092.
        lut_pointer_ = (value * 4) % kLutBytes;
        break;
    case kReference:
        if (value & 3) {
            reference_pending_ = true;
            reference_at_ = reference_delay_ms_ == kNever ? kNever : now + reference_delay_ms_;
        }
        break;
    default:
        break;
    }
}

void QuorvCamera::restart(const std::map<uint32_t, uint8_t>& image) {
    // Both views get the image, which also discards writes still held. The region table, the LUT
    // contents and the LUT pointer are not part of it and stay as they are.
    memory_ = applied_ = image;
    hold_taken_ = false;
    stop_pending_ = reference_pending_ = false;
    region_byte_ = 0;
}

void QuorvCamera::command(uint32_t value) {
    commands_.push_back(value);
    uint32_t held = 0;
    if (link_command(value, &held)) {
        poke32(kCommandWord, held);
        return;
    }
    switch (value) {
    case kReset:
    case kBoardReset:
        restart(stored_);
        restart_rate(value == kBoardReset);
        break;
    case kFactoryReset:
        restart(factory_);
        restart_rate(false);
        break;
    case kStoreDefaults:
        // Takes memory_, not applied_, so values still waiting under a hold are stored too.
        stored_ = memory_;
        break;
    case kCorrectionCalculate:
    case kCorrectionSave:
    case kCorrectionLoad:
        break;
    // An unknown code is logged but causes no quiet time, and neither does one that link_command
    // handled.
    default:
        return;
    }
    // Restarting, writing its flash or computing the correction, the camera answers nothing.
    if (reboot_ms_ == kNever)
        quiet_forever_ = true;
    else
        quiet_until_ = platform::clock::now_ms() + reboot_ms_;
}

const ModelImage* find_model(const std::string& name) {
    for (const ModelImage* m : all_models())
        if (m->name == name)
            return m;
    return nullptr;
}

void register_model_camera(const ModelImage& data, QuorvCamera** created) {
    // The image is captured by reference and must outlive the registration. The same holds for
    // created, which is overwritten each time a camera is made.
    platform::serlink::register_simulator(data.name, [&data, created] {
        auto camera = std::make_unique<QuorvCamera>(data);
        if (created)
            *created = camera.get();
        return camera;
    });
}

void register_model_cameras() {
    for (const ModelImage* m : all_models())
        register_model_camera(*m);
}

} // namespace simulators::mcam
