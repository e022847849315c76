// The model cameras of the E link: power-up image and data tables, held and busy registers,
// delayed following bits, the restart after reset and store commands, and the catalogue by name.
#include "simulators/ecam_models.h"

#include "platform/clock.h"

#include <algorithm>

namespace simulators::ecam_models {

// Models a camera as two register images: memory_, which the link reads back, and applied_, which
// stands for what the sensor works by. Writes go through store(), which updates both unless a hold
// keeps applied_ behind until release. No timer runs: store() notes when a busy, ready or
// following bit began to wait, and load() or the next relevant write settles it against the clock.
// Data ports bypass the registers and reach tables whose pointer advances with each access. Reset
// commands reload the image and then need restart() to drop the waiting state.
ModelCamera::ModelCamera(const ModelData& data) : data_(data), reboot_ms_(data.reboot_ms) {
    std::vector<uint8_t> image(0x10000, 0);
    for (const auto& [address, value] : data_.image)
        image[address] = value;
    set_power_up_image(image);
    if (data.board_reset_keeps_rate)
        set_restart_rate(RestartRate::none);
    // Copied after the power-up image is set, so the sensor starts out agreeing with the
    // registers.
    applied_ = memory_;
    for (const auto& t : data_.tables) {
        std::vector<uint8_t> table(t.size, 0);
        // A short fill pattern repeats over the whole table; an empty one leaves zeros and must
        // not reach the modulo.
        for (size_t i = 0; !t.fill.empty() && i < table.size(); ++i)
            table[i] = t.fill[i % t.fill.size()];
        tables_[t.port].assign(t.count, table);
    }
}

const DataTable* ModelCamera::table_at(uint16_t port) const {
    for (const auto& t : data_.tables)
        if (t.port == port)
            return &t;
    return nullptr;
}

// Direct access that leaves the pointer registers alone. An unknown port or index throws
// std::out_of_range.
std::vector<uint8_t>& ModelCamera::table(uint16_t port, uint32_t index) {
    auto& copies = tables_.at(port);
    return copies.at(index);
}

// Returns the byte the pointer selects, with the pointer already moved on, so call it exactly once
// per byte transferred, whether read or written.
uint8_t& ModelCamera::table_byte(const DataTable& t) {
    // With a shift of 4 and 16 tables, a select register of 0x30 picks table 3.
    const uint32_t index = t.selected ? (memory_[t.select] >> t.select_shift) % t.count : 0;
    if (t.entry) {
        // The pointer moves on once a whole entry has passed through the port.
        const uint32_t entries = t.size / t.entry;
        // The pointer counts entries, not bytes: 17 with 4-byte entries starts at byte 68.
        const uint32_t pointer = memory_[t.address] % entries;
        uint32_t& offset = entry_byte_[t.port];
        uint8_t& b = tables_[t.port][index][pointer * t.entry + offset];
        if (++offset == t.entry) {
            offset = 0;
            memory_[t.address] = applied_[t.address] =
                static_cast<uint8_t>((pointer + 1) % entries);
        }
        return b;
    }
    uint32_t at = 0;
    // The address registers are little-endian, so the loop runs from the highest byte down: 0xFE,
    // 0x0F gives 0x0FFE.
    for (uint32_t i = t.address_bytes; i-- > 0;)
        at = at << 8 | memory_[(t.address + i) & 0xFFFF];
    uint8_t& b = tables_[t.port][index][at % t.size];
    // In a table of 4096 bytes, address 0xFFF is followed by 0, and the wrapped value is what the
    // registers then show.
    const uint32_t next = (at + 1) % t.size;
    for (uint32_t i = 0; i < t.address_bytes; ++i) {
        const auto a = static_cast<uint16_t>(t.address + i);
        memory_[a] = applied_[a] = static_cast<uint8_t>(next >> (8 * i));
    }
    return b;
}

// A zero mask means the model has no switch and always increments. With the switch off, a whole
// block lands on one address, which is how a data port is filled.
uint32_t ModelCamera::block_address(uint32_t start, size_t index) const {
    const bool autoinc =
        !data_.autoinc.mask || (memory_[data_.autoinc.address] & data_.autoinc.mask);
    return autoinc ? start + static_cast<uint32_t>(index) : start;
}

// Sets both images directly, so holds, ready bits and busy timers play no part.
void ModelCamera::set_register_le(uint16_t address, uint32_t value, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto a = static_cast<uint16_t>(address + i);
        memory_[a] = applied_[a] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool ModelCamera::held(uint16_t address) const {
    return data_.has_hold && address != data_.hold_register && address >= data_.hold_range.first &&
           address <= data_.hold_range.last;
}

// quiet_ stays set after the first restart; the deadline alone ends the silence, at the very
// millisecond it names.
bool ModelCamera::rebooting() const {
    return quiet_ && (quiet_until_ == kNever || platform::clock::now_ms() < quiet_until_);
}

void ModelCamera::set_busy_delay(uint16_t address, uint64_t ms) {
    for (auto& b : data_.busy)
        if (b.address == address)
            b.delay_ms = ms;
}

// The deadline is fixed when a word is taken, so a new delay counts from the next word. Busy and
// follow delays are compared on settling and so also affect a wait already running.
void ModelCamera::set_ready_delay(uint16_t address, uint64_t ms) {
    for (auto& r : data_.ready)
        if (r.address == address)
            r.delay_ms = ms;
}

// Registers outside a ready port are always accepted. Within one, the write to its last register
// completes the word and clears the ready bit, so the earlier bytes still find it set.
bool ModelCamera::accepts(uint16_t address, uint64_t now) {
    for (const auto& r : data_.ready) {
        if (address < r.port.first || address > r.port.last)
            continue;
        load(r.address); // a ready state already due takes effect first
        if (!(memory_[r.address] & r.mask))
            return false;
        if (address == r.port.last) {
            memory_[r.address] &= static_cast<uint8_t>(~r.mask);
            applied_[r.address] = memory_[r.address];
            ready_at_[r.address] = r.delay_ms == kNever ? kNever : now + r.delay_ms;
        }
    }
    return true;
}

void ModelCamera::set_follow_delay(uint16_t address, uint64_t ms) {
    for (auto& f : data_.follows)
        if (f.address == address)
            f.delay_ms = ms;
}

std::vector<uint8_t> ModelCamera::applied(uint16_t address, size_t length) const {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = applied_[(address + i) & 0xFFFF];
    return out;
}

uint32_t ModelCamera::applied_le(uint16_t address, size_t length) const {
    uint32_t v = 0;
    for (size_t i = length; i-- > 0;)
        v = (v << 8) | applied_[(address + i) & 0xFFFF];
    return v;
}

uint32_t ModelCamera::register_le(uint16_t address, size_t length) const {
    uint32_t v = 0;
    for (size_t i = length; i-- > 0;)
        v = (v << 8) | memory_[(address + i) & 0xFFFF];
    return v;
}

void ModelCamera::store(uint16_t address, uint8_t value) {
    const uint64_t now = platform::clock::now_ms();
    // Ports come first: their bytes go to the table and never to memory_.
    if (const DataTable* t = table_at(address)) {
        table_byte(*t) = value;
        return;
    }
    if (!accepts(address, now))
        return;
    memory_[address] = value;
    for (const auto& t : data_.tables)
        if (t.entry && t.address == address)
            entry_byte_[t.port] = 0; // a new pointer starts at an entry's first byte
    if (data_.has_hold && address == data_.hold_register) {
        applied_[address] = value;
        // With hold_while_set false, clearing the masked bit holds and setting it releases.
        // Repeated writes of the same state are counted again.
        if (((value & data_.hold_mask) != 0) == data_.hold_while_set) {
            hold_taken_ = true;
            ++holds_;
        } else {
            // Everything written while held takes effect at once.
            std::copy(memory_.begin() + data_.hold_range.first,
                      memory_.begin() + data_.hold_range.last + 1,
                      applied_.begin() + data_.hold_range.first);
            hold_taken_ = false;
            ++updates_;
        }
    } else if (!(hold_taken_ && held(address))) {
        applied_[address] = value;
    }
    for (const auto& b : data_.busy) {
        // With set_by 0 the register starts its own timer; otherwise a nonzero command raises the
        // bit in another register.
        if (b.set_by == 0 && b.address == address && (value & b.mask)) {
            busy_since_[address] = now;
        } else if (b.set_by != 0 && b.set_by == address && value != 0) {
            memory_[b.address] |= b.mask;
            applied_[b.address] = memory_[b.address];
            busy_since_[b.address] = now;
        }
    }
    for (const auto& f : data_.follows) {
        if (f.source == address) {
            settle(f, now); // a change already due takes effect before the next one waits
            // Replaces a change not yet due and restarts its wait: with a 20 ms delay, 1 followed
            // by 0 after 10 ms never shows the 1.
            follow_pending_[f.address] = {(value & f.source_mask) != 0, now};
        }
    }
}

void ModelCamera::settle(const FollowingBits& f, uint64_t now) {
    auto it = follow_pending_.find(f.address);
    if (it == follow_pending_.end() || f.delay_ms == kNever || now - it->second.since < f.delay_ms)
        return;
    if (it->second.state)
        memory_[f.address] |= f.mask;
    else
        memory_[f.address] &= static_cast<uint8_t>(~f.mask);
    applied_[f.address] = memory_[f.address];
    follow_pending_.erase(it);
}

// Reading has side effects: it settles due bits and advances table pointers.
uint8_t ModelCamera::load(uint16_t address) {
    const uint64_t now = platform::clock::now_ms();
    if (const DataTable* t = table_at(address))
        return table_byte(*t);
    for (const auto& b : data_.busy) {
        // Looked up anew on each pass because the erase below invalidates the iterator.
        auto it = busy_since_.find(address);
        if (b.address != address || it == busy_since_.end())
            continue;
        if (b.delay_ms != kNever && now - it->second >= b.delay_ms) {
            memory_[address] &= static_cast<uint8_t>(~b.mask);
            applied_[address] = memory_[address];
            busy_since_.erase(it);
        }
    }
    for (const auto& f : data_.follows)
        if (f.address == address)
            settle(f, now);
    for (const auto& r : data_.ready) {
        auto it = ready_at_.find(address);
        if (r.address != address || it == ready_at_.end() || now < it->second)
            continue;
        memory_[address] |= r.mask;
        applied_[address] = memory_[address];
        ready_at_.erase(it);
    }
    // A closed gate hides the value from this read only; memory_ keeps it.
    for (const auto& g : data_.gates)
        if (g.address == address && memory_[g.open_register] != g.open_value)
            return 0;
    return memory_[address];
}

// Expects memory_ to hold the new image already. Timers must go, or an old one could change bits
// in that image; table contents and counters stay.
void ModelCamera::restart() {
    applied_ = memory_;
    hold_taken_ = false;
    busy_since_.clear();
    follow_pending_.clear();
    ready_at_.clear();
    entry_byte_.clear();
}

bool ModelCamera::power_up_from(const std::vector<uint8_t>& stored) {
    if (!ECamera::power_up_from(stored))
        return false;
    restart();
    return true;
}

void ModelCamera::command(uint8_t value) {
    switch (value) {
    case kReset:
    case kBoardReset:
    case kFactoryReset: {
        // The persistent areas keep what they hold; everything else comes from the stored (or
        // factory) image.
        std::vector<std::vector<uint8_t>> kept;
        for (const auto& r : data_.persistent)
            kept.emplace_back(memory_.begin() + r.first, memory_.begin() + r.last + 1);
        // The base command replaces the image, so the areas are saved before it and put back
        // before restart() copies memory_ to applied_.
        ECamera::command(value);
        for (size_t i = 0; i < kept.size(); ++i)
            std::copy(kept[i].begin(), kept[i].end(), memory_.begin() + data_.persistent[i].first);
        restart();
        ++restarts_;
        break;
    }
    case kStoreDefaults:
        ECamera::command(value);
        break;
    default:
        ECamera::command(value);
        // Other commands skip the silence set below.
        return;
    }
    // Restarting or writing its flash, the camera answers nothing for a while.
    quiet_ = true;
    quiet_until_ = reboot_ms_ == kNever ? kNever : platform::clock::now_ms() + reboot_ms_;
}

const ModelData* find_model(const std::string& name) {
    for (const ModelData* m : all_models())
        if (m->name == name)
            return m;
    return nullptr;
}

// The factory keeps a reference to data, which must outlive the registration. Each camera built
// overwrites *created with a non-owning pointer, valid only while that camera lives.
void register_model_camera(const ModelData& data, ModelCamera** created) {
    platform::serlink::register_simulator(data.name, [&data, created] {
        auto camera = std::make_unique<ModelCamera>(data);
        if (created)
            *created = camera.get();
        return camera;
    });
}

void register_model_cameras() {
    for (const ModelData* m : all_models())
        register_model_camera(*m);
}

} // namespace simulators::ecam_models
