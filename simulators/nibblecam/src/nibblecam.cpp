// The nibble camera: banked registers, the EEPROM and LUT-load busy bits with their times, the
// answers to command bytes and nibbles with faults on demand, and the status acknowledgement.
#include "simulators/nibblecam.h"

#include "platform/clock.h"

namespace simulators::nibblecam {
namespace {

constexpr uint8_t kAccepted = 0x06;
constexpr uint8_t kRefused = 0x15;
constexpr uint8_t kError = 0x18;
constexpr int kStatusRegister = 5;

// Registers 48-63 are banked; the others are one in every bank.
bool is_banked(int reg) {
    return reg >= 48;
}

// Registers the ADC bit does not switch: EEPROM access, status, the ADC bit, bank select, banks.
bool is_shared(int reg) {
    return reg <= 5 || reg == 14 || reg == 47 || is_banked(reg);
}

uint64_t later(uint64_t ms) {
    return ms == kNever ? kNever : platform::clock::now_ms() + ms;
}

} // namespace

NibbleCamera::NibbleCamera(uint8_t type_code) {
    eeprom_[kTypeCodeAddress] = type_code;
}

NibbleCamera::NibbleCamera(const ModelImage& image) {
    for (const auto& [address, value] : image.bytes)
        put(address, value);
}

uint8_t NibbleCamera::at(uint16_t address) const {
    const int r = address & 0x3F;
    switch (address >> 12) {
    case 0x1:
    case 0x9:
        return eeprom(address & 0x7FF);
    case 0x3:
        return eeprom2(address & 0x7FF);
    case 0x2:
        return is_shared(r) ? reg(0, r) : adc_reg(r);
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8:
        return reg((address >> 12) - 4, r);
    default:
        return reg(0, r);
    }
}

void NibbleCamera::put(uint16_t address, uint8_t value) {
    const int r = address & 0x3F;
    if (address == 0x0002) { // what register 2 reads; writes of it are EEPROM commands
        fpga_revision_ = value;
        return;
    }
    switch (address >> 12) {
    case 0x1:
    case 0x9:
        set_eeprom(address & 0x7FF, value);
        break;
    case 0x3:
        set_eeprom2(address & 0x7FF, value);
        break;
    case 0x2:
        if (is_shared(r))
            set_reg(0, r, value);
        else
            adc_regs_[static_cast<size_t>(r)] = value;
        break;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8:
        set_reg((address >> 12) - 4, r, value);
        break;
    default:
        set_reg(0, r, value);
        break;
    }
}

uint8_t& NibbleCamera::cell(int reg) {
    reg &= 0x3F;
    if (adc() && !is_shared(reg))
        return adc_regs_[static_cast<size_t>(reg)];
    return regs_[is_banked(reg) ? static_cast<size_t>(bank()) : 0][static_cast<size_t>(reg)];
}

uint8_t NibbleCamera::reg(int bank, int reg) const {
    reg &= 0x3F;
    return regs_[is_banked(reg) ? static_cast<size_t>(bank % 5) : 0][static_cast<size_t>(reg)];
}

void NibbleCamera::set_reg(int bank, int reg, uint8_t value) {
    reg &= 0x3F;
    regs_[is_banked(reg) ? static_cast<size_t>(bank % 5) : 0][static_cast<size_t>(reg)] = value;
}

int NibbleCamera::lut_entries() const {
    switch (eeprom_[kTypeCodeAddress]) {
    case 6:
    case 10:
    case 16:
    case 60:
        return 512;
    default:
        return kLutSize;
    }
}

// Register 4: the EEPROM's busy bits after a write, AutoLoad during a restart, the LUT load's
// busy bits.
uint8_t NibbleCamera::status_bits() {
    const uint64_t now = platform::clock::now_ms();
    uint8_t bits = 0;
    if (busy_left_ > 0) {
        --busy_left_;
        bits |= 0x03;
    }
    if (now < autoload_until_)
        bits |= 0x01;
    if (pending_slot_ >= 0 && now < lut_load_until_)
        bits |= 0x03;
    return bits;
}

// A slot load that has run its time lands in the LUT RAM.
void NibbleCamera::finish_lut_load() {
    if (pending_slot_ < 0 || platform::clock::now_ms() < lut_load_until_)
        return;
    const int n = lut_entries();
    for (int i = 0; i < n; ++i)
        lut_[static_cast<size_t>(i)] = eeprom2_[static_cast<size_t>(pending_slot_ * n + i)];
    pending_slot_ = -1;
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
    finish_lut_load();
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
    case 2:
        return fpga_revision_;
    case 4:
        return status_bits();
    case 8:
        if (adc() && (adc_regs_[6] & 1))
            return lut_[static_cast<size_t>((adc_regs_[10] << 8 | adc_regs_[9]) % kLutSize)];
        return cell(reg);
    default:
        return cell(reg);
    }
}

void NibbleCamera::write(int reg, uint8_t value) {
    if (reg == kStatusRegister) { // writing a bit acknowledges it
        regs_[0][kStatusRegister] &= static_cast<uint8_t>(~value);
        return;
    }
    if (reg == 4) {
        if (value == 0xFF && adc()) {
            // The slot the LUT control names: 512-entry types have four, the others two.
            const uint8_t control = adc_regs_[6];
            pending_slot_ = lut_entries() == 512 ? (control >> 1) & 3 : (control >> 1) & 1;
            lut_load_until_ = later(lut_load_ms_);
        } else if (value == 0) {
            ++restarts_;
            autoload_until_ = later(autoload_ms_);
        }
        return;
    }
    const bool lut_data = reg == 8 && adc() && (adc_regs_[6] & 1);
    if (lut_data) {
        lut_[static_cast<size_t>((adc_regs_[10] << 8 | adc_regs_[9]) % kLutSize)] = value;
        return;
    }
    cell(reg) = value;
    if (reg == 9 && !adc())
        dac_.push_back({regs_[0][8], value});
    if (reg != 3)
        return;
    const uint8_t control = regs_[0][2];
    const int address = ((control & 0x07) << 8) | regs_[0][1];
    auto& memory = adc() ? eeprom2_ : eeprom_;
    if (control & 0x10) {
        regs_[0][0] = memory[static_cast<size_t>(address)];
    } else if (control & 0x08) {
        memory[static_cast<size_t>(address)] = regs_[0][0];
        eeprom_writes_.emplace_back(adc() ? address | 0x2000 : address, regs_[0][0]);
        busy_left_ = busy_polls_;
    }
}

const ModelImage* find_model(const std::string& name) {
    for (const ModelImage* m : all_models())
        if (name == m->name)
            return m;
    return nullptr;
}

void register_model_camera(const ModelImage& image, NibbleCamera** created) {
    platform::serlink::register_simulator(image.name, [&image, created] {
        auto camera = std::make_unique<NibbleCamera>(image);
        if (created)
            *created = camera.get();
        return camera;
    });
}

void register_model_cameras() {
    for (const ModelImage* m : all_models())
        register_model_camera(*m);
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
