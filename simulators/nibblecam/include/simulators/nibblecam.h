#pragma once
// The camera side of the nibble link: 64 byte registers, five banks of registers 48-63 selected
// through register 47, the command bytes (read, write, low and high nibble) with their answer
// bytes, two EEPROMs behind registers 0 to 4 with their busy bits (register 14 bit 0, the ADC bit,
// chooses the second), the error bits of status register 5, the type code in EEPROM byte 2040, a
// byte log and faults on demand.
//
// With the ADC bit set, registers 6-13 and 15-46 are a page of their own: the LUT control (6:
// bit 0 LUT RAM access, bits 1-2 the slot to load), the LUT data (8) at the LUT address (9-10).
// A write of 0xFF to register 4 then loads a second-EEPROM slot into the LUT RAM, with busy bits
// 0-1 set meanwhile; a write of 0 to register 4 restarts the camera, with bit 0 (AutoLoad) set
// until it is done. Writes of registers 8 and 9 of the normal page are DAC commands, logged.
//
// A read of register 1 (the EEPROM address, which the PC only writes) answers the camera's
// identification byte, which is what a PC that greets the line with 0x01 sees; a read of
// register 2 (the EEPROM command) the FPGA revision (handler address 0x0002 of the image).
#include "platform/serlink_simulator.h"

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace simulators::nibblecam {

constexpr int kEepromSize = 2048;
constexpr int kTypeCodeAddress = 2040;
constexpr int kLutSize = 1024;
// A delay that never ends.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// A model camera's power-up image, generated from its tree file: bytes by handler address
// (0x0xxx registers, 0x2xxx registers of the ADC page, 0x1xxx/0x9xxx the first EEPROM, 0x3xxx the
// second, 0x4xxx-0x8xxx banks 0-4).
struct ModelImage {
    const char* name;       // the plug-in's name, under which the camera is offered
    const char* model_name; // the tree's root
    std::vector<std::pair<uint16_t, uint8_t>> bytes;
};

// One sent DAC command: register 8's byte, then register 9's.
struct DacCommand {
    uint8_t low, high;
    int channel() const { return (high >> 2) & 7; }
    int value() const { return (high & 3) << 8 | low; }
};

struct LogEntry {
    bool to_camera;
    uint8_t byte;
    int baud;
};

class NibbleCamera : public platform::serlink::SimulatedDevice {
public:
    explicit NibbleCamera(uint8_t type_code = 6);
    explicit NibbleCamera(const ModelImage& image);

    void receive(const uint8_t* bytes, size_t count, int baud) override;
    size_t transmit(uint8_t* out, size_t max) override;

    // --- memory
    uint8_t reg(int bank, int reg) const;
    void set_reg(int bank, int reg, uint8_t value);
    uint8_t eeprom(int address) const {
        return eeprom_[static_cast<size_t>(address) % kEepromSize];
    }
    void set_eeprom(int address, uint8_t value) {
        eeprom_[static_cast<size_t>(address) % kEepromSize] = value;
    }
    uint8_t eeprom2(int address) const {
        return eeprom2_[static_cast<size_t>(address) % kEepromSize];
    }
    void set_eeprom2(int address, uint8_t value) {
        eeprom2_[static_cast<size_t>(address) % kEepromSize] = value;
    }
    uint8_t adc_reg(int reg) const { return adc_regs_[static_cast<size_t>(reg) & 0x3F]; }
    uint8_t lut(int address) const { return lut_[static_cast<size_t>(address) % kLutSize]; }
    void set_lut(int address, uint8_t value) {
        lut_[static_cast<size_t>(address) % kLutSize] = value;
    }
    int bank() const { return regs_[0][47] % 5; }
    bool adc() const { return (regs_[0][14] & 1) != 0; }
    // A byte at a handler address (as in ModelImage).
    uint8_t at(uint16_t address) const;
    void put(uint16_t address, uint8_t value);

    // --- behaviour
    void set_identification(uint8_t byte) { identification_ = byte; }
    // Reads of register 4 that report busy after each EEPROM write.
    void set_busy_polls(int polls) { busy_polls_ = polls; }
    // The rate the camera runs at (bytes at another rate are lost).
    void set_baud(int baud) { baud_ = baud; }
    // How long AutoLoad stays set after a restart, and the busy bits after a slot load (kNever:
    // for good).
    void set_autoload_ms(uint64_t ms) { autoload_ms_ = ms; }
    void set_lut_load_ms(uint64_t ms) { lut_load_ms_ = ms; }

    // --- faults, each for the next `count` command bytes
    void refuse(int count) { refuse_ = count; }
    // Answers 0x18 and sets `status_bits` in status register 5.
    void report_error(int count, uint8_t status_bits) {
        error_ = count;
        error_bits_ = status_bits;
    }
    void drop_answers(int count) { drop_ = count; }

    // --- what happened
    const std::vector<LogEntry>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    std::vector<uint8_t> received() const;
    // EEPROM writes in order (address, value; the second EEPROM's addresses have 0x2000 added).
    const std::vector<std::pair<int, uint8_t>>& eeprom_writes() const { return eeprom_writes_; }
    const std::vector<DacCommand>& dac_commands() const { return dac_; }
    void clear_dac_commands() { dac_.clear(); }
    int restarts() const { return restarts_; }

private:
    enum class State { idle, low_nibble, high_nibble };
    void on_byte(uint8_t byte);
    void answer(uint8_t byte);
    bool answer_command();
    void write(int reg, uint8_t value);
    uint8_t read(int reg);
    uint8_t& cell(int reg);
    uint8_t status_bits();
    void finish_lut_load();
    int lut_entries() const;

    std::array<std::array<uint8_t, 64>, 5> regs_{};
    std::array<uint8_t, 64> adc_regs_{};
    std::array<uint8_t, kEepromSize> eeprom_{};
    std::array<uint8_t, kEepromSize> eeprom2_{};
    std::array<uint8_t, kLutSize> lut_{};
    std::vector<DacCommand> dac_;
    uint64_t autoload_ms_ = 50;
    uint64_t lut_load_ms_ = 20;
    uint64_t autoload_until_ = 0;
    uint64_t lut_load_until_ = 0;
    int pending_slot_ = -1;
    int restarts_ = 0;
    uint8_t fpga_revision_ = 0;
    std::deque<uint8_t> out_;
    std::vector<LogEntry> log_;
    std::vector<std::pair<int, uint8_t>> eeprom_writes_;
    State state_ = State::idle;
    int pending_reg_ = 0;
    uint8_t pending_low_ = 0;
    uint8_t identification_ = 'F';
    int busy_polls_ = 2;
    int busy_left_ = 0;
    int baud_ = 9600;
    int refuse_ = 0;
    int error_ = 0;
    uint8_t error_bits_ = 0;
    int drop_ = 0;
};

// Registers NibbleCamera under `name` with serlink; `created` (optional) receives each camera.
void register_nibblecam(const std::string& name, uint8_t type_code = 6,
                        NibbleCamera** created = nullptr);

// The model cameras generated from the tree files of the nibble-link plug-ins.
const std::vector<const ModelImage*>& all_models();
const ModelImage* find_model(const std::string& name);
// A model camera under its plug-in's name; `created` (optional) receives each camera.
void register_model_camera(const ModelImage& image, NibbleCamera** created = nullptr);
void register_model_cameras();

} // namespace simulators::nibblecam
