#pragma once
// The camera side of the nibble link: 64 byte registers, five banks of them selected through
// register 47, the command bytes (read, write, low and high nibble) with their answer bytes, the
// EEPROM behind registers 0 to 4 with its busy bits, the error bits of status register 5, the
// type code in EEPROM byte 2040, a byte log and faults on demand.
//
// Registers 0-5 and 47 are the same in every bank. A read of register 1 (the EEPROM address, which
// the PC only writes) answers the camera's identification byte, which is what a PC that greets
// the line with 0x01 sees.
#include "platform/serlink_simulator.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace simulators::nibblecam {

constexpr int kEepromSize = 2048;
constexpr int kTypeCodeAddress = 2040;

struct LogEntry {
    bool to_camera;
    uint8_t byte;
    int baud;
};

class NibbleCamera : public platform::serlink::SimulatedDevice {
public:
    explicit NibbleCamera(uint8_t type_code = 6);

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
    int bank() const { return regs_[0][47] % 5; }

    // --- behaviour
    void set_identification(uint8_t byte) { identification_ = byte; }
    // Reads of register 4 that report busy after each EEPROM write.
    void set_busy_polls(int polls) { busy_polls_ = polls; }
    // The rate the camera runs at (bytes at another rate are lost).
    void set_baud(int baud) { baud_ = baud; }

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
    // EEPROM writes in order (address, value).
    const std::vector<std::pair<int, uint8_t>>& eeprom_writes() const { return eeprom_writes_; }

private:
    enum class State { idle, low_nibble, high_nibble };
    void on_byte(uint8_t byte);
    void answer(uint8_t byte);
    bool answer_command();
    void write(int reg, uint8_t value);
    uint8_t read(int reg);
    uint8_t& cell(int reg);

    std::array<std::array<uint8_t, 64>, 5> regs_{};
    std::array<uint8_t, kEepromSize> eeprom_{};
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

} // namespace simulators::nibblecam
