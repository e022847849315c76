#include "simulators/nibblecam.h"

namespace simulators::nibblecam {
namespace {

constexpr uint8_t kAccepted = 0x06;
constexpr uint8_t kRefused = 0x15;
constexpr uint8_t kError = 0x18;
constexpr int kStatusRegister = 5;

bool is_common(int reg) {
    return reg <= 5 || reg == 47;
}

} // namespace

NibbleCamera::NibbleCamera(uint8_t type_code) {
    eeprom_[kTypeCodeAddress] = type_code;
}

uint8_t& NibbleCamera::cell(int reg) {
    reg &= 0x3F;
    return regs_[is_common(reg) ? 0 : static_cast<size_t>(bank())][static_cast<size_t>(reg)];
}

uint8_t NibbleCamera::reg(int bank, int reg) const {
    reg &= 0x3F;
    return regs_[is_common(reg) ? 0 : static_cast<size_t>(bank % 5)][static_cast<size_t>(reg)];
}

void NibbleCamera::set_reg(int bank, int reg, uint8_t value) {
    reg &= 0x3F;
    regs_[is_common(reg) ? 0 : static_cast<size_t>(bank % 5)][static_cast<size_t>(reg)] = value;
}

std::vector<uint8_t> NibbleCamera::received() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (e.to_camera)
            out.push_back(e.byte);
    return out;
}

void NibbleCamera::answer(uint8_t byte) {
    log_.push_back({false, byte, baud_});
    out_.push_back(byte);
}

size_t NibbleCamera::transmit(uint8_t* out, size_t max) {
    size_t n = 0;
    while (n < max && !out_.empty()) {
        out[n++] = out_.front();
        out_.pop_front();
    }
    return n;
}

void NibbleCamera::receive(const uint8_t* bytes, size_t count, int baud) {
    for (size_t i = 0; i < count; ++i) {
        log_.push_back({true, bytes[i], baud});
        if (baud == baud_)
            on_byte(bytes[i]);
    }
}

// The answer to a write command or nibble: a pending fault, else accepted. A refusal ends the
// command; a reported error leaves it to the PC whether it goes on.
bool NibbleCamera::answer_command() {
    if (refuse_ > 0) {
        --refuse_;
        state_ = State::idle;
        answer(kRefused);
        return false;
    }
    if (error_ > 0) {
        --error_;
        regs_[0][kStatusRegister] |= error_bits_;
        answer(kError);
        return error_bits_ == 0;
    }
    answer(kAccepted);
    return true;
}

void NibbleCamera::on_byte(uint8_t byte) {
    if (drop_ > 0) {
        --drop_;
        state_ = State::idle;
        return;
    }
    const int kind = byte >> 6;
    if (kind == 0) { // read; a write in progress goes on after it
        answer(read(byte & 0x3F));
        return;
    }
    if (kind == 1) { // write command
        pending_reg_ = byte & 0x3F;
        state_ = State::low_nibble;
        answer_command();
        return;
    }
    if (kind == 2 && state_ == State::low_nibble) {
        pending_low_ = byte & 0x0F;
        state_ = State::high_nibble;
        answer_command();
        return;
    }
    if (kind == 3 && state_ == State::high_nibble) {
        state_ = State::idle;
        const uint8_t value = static_cast<uint8_t>(((byte & 0x0F) << 4) | pending_low_);
        if (answer_command())
            write(pending_reg_, value);
        return;
    }
    // A nibble out of sequence.
    state_ = State::idle;
    answer(kRefused);
}

uint8_t NibbleCamera::read(int reg) {
    switch (reg) {
    case 1:
        return identification_;
    case 4:
        if (busy_left_ > 0) {
            --busy_left_;
            return 0x03;
        }
        return 0;
    default:
        return cell(reg);
    }
}

void NibbleCamera::write(int reg, uint8_t value) {
    if (reg == kStatusRegister) { // writing a bit acknowledges it
        regs_[0][kStatusRegister] &= static_cast<uint8_t>(~value);
        return;
    }
    cell(reg) = value;
    if (reg != 3)
        return;
    const uint8_t control = regs_[0][2];
    const int address = ((control & 0x07) << 8) | regs_[0][1];
    if (control & 0x10) {
        regs_[0][0] = eeprom_[static_cast<size_t>(address)];
    } else if (control & 0x08) {
        eeprom_[static_cast<size_t>(address)] = regs_[0][0];
        eeprom_writes_.emplace_back(address, regs_[0][0]);
        busy_left_ = busy_polls_;
    }
}

void register_nibblecam(const std::string& name, uint8_t type_code, NibbleCamera** created) {
    platform::serlink::register_simulator(name, [type_code, created] {
        auto camera = std::make_unique<NibbleCamera>(type_code);
        if (created)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::nibblecam
