#pragma once
// Simulated E cameras of the camera models: the E link of simulators/ecam with a model's
// power-up register image (generated from the model's tree file), areas that keep their contents
// through resets, the command register's reset, factory reset, board reset and store commands
// followed by a quiet restart (at the rate the camera ran at, but for a board reset of a camera
// whose board restarts at 9600), self-clearing busy bits (set by a write to themselves or to a
// command register), registers read through a gate, status bits that follow a setting, the
// update hold (while the hold bit reads 0, or 1 where it is a lock bit, register changes wait and
// take effect together when it is switched back), tables behind a data port (the port reads or
// writes the table at the address in its address registers and advances it; a select register may
// choose one of several tables; or a one-byte entry pointer counts whole entries), ready bits of a
// command port (a command clears them, they set again after a delay, and a command sent while they
// are clear is lost), and the register auto-increment bit: while it is clear, every byte of a
// block goes to or comes from the block's first register.
#include "simulators/ecam.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace simulators::ecam_models {

// A delay that never ends: the bit stays set, the camera stays quiet.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

struct Range {
    uint16_t first, last; // inclusive
};

struct BusyBits {
    uint16_t address;
    uint8_t mask;
    uint64_t delay_ms;   // after a write that sets them, the bits read 0 once this has passed
    uint16_t set_by = 0; // a register whose non-zero write sets them (a command); 0: themselves
};

// A register the sensor answers only while another register holds a value; it reads 0 otherwise.
struct Gate {
    uint16_t address;
    uint16_t open_register;
    uint8_t open_value;
};

struct FollowingBits {
    uint16_t address;
    uint8_t mask;
    uint16_t source;
    uint8_t source_mask;
    uint64_t delay_ms; // the bits take the source's state this long after it changed
};

// A table behind a data port.
struct DataTable {
    uint16_t port;             // the data port
    uint16_t address;          // the address registers: low byte here, high byte after it
    uint32_t size;             // bytes per table
    bool selected;             // whether a select register chooses the table
    uint16_t select;           // the select register
    uint32_t count;            // tables
    std::vector<uint8_t> fill; // the bytes the table repeats at power-up
    uint8_t entry = 0;         // >0: `address` is a one-byte pointer to entries of this many bytes
    uint8_t address_bytes = 2; // the address registers, least significant first
    uint8_t select_shift = 0;  // the select register's field starts at this bit
};

// Bits that tell a command port takes a command: a write to the port's last register clears them
// and they set again `delay_ms` later; writes to the port while they are clear are dropped.
struct ReadyBits {
    uint16_t address;
    uint8_t mask;
    Range port;
    uint64_t delay_ms;
};

struct BitField {
    uint16_t address = 0;
    uint8_t mask = 0; // 0: no such bit
};

// What the generator emits for one model.
struct ModelData {
    std::string name;       // serlink name, the plug-in's file stem ("tesk_k5_g9")
    std::string model_name; // the tree's root ("Tesk-K5-g9")
    std::vector<std::pair<uint16_t, uint8_t>> image;
    std::vector<Range> persistent;
    std::vector<BusyBits> busy;
    std::vector<Gate> gates;
    std::vector<FollowingBits> follows;
    std::vector<DataTable> tables;
    std::vector<ReadyBits> ready;
    BitField autoinc;      // register auto-increment, on while set
    bool has_hold = false; // cameras of the earlier generation have no update hold
    uint16_t hold_register = 0;
    Range hold_range{0, 0};
    // The hold's bit in its register: by default bit 0, held while clear; a lock bit holds while
    // set.
    uint8_t hold_mask = 0x01;
    bool hold_while_set = false;
    uint64_t reboot_ms = 0;
    // The camera keeps its link rate through a board reset (by default its board restarts at
    // 9600, which is why most plug-ins switch to 9600 before they send one).
    bool board_reset_keeps_rate = false;
};

class ModelCamera : public ecam::ECamera {
public:
    static constexpr uint8_t kReset = 255;
    static constexpr uint8_t kStoreDefaults = 254;
    static constexpr uint8_t kFactoryReset = 253;
    static constexpr uint8_t kBoardReset = 252;

    explicit ModelCamera(const ModelData& data);

    const ModelData& data() const { return data_; }

    // The values in force: what the sensor works with, which lags the registers while the
    // update hold is taken.
    std::vector<uint8_t> applied(uint16_t address, size_t length) const;
    uint32_t applied_le(uint16_t address, size_t length) const;
    uint32_t register_le(uint16_t address, size_t length) const;
    bool hold_taken() const { return hold_taken_; }
    // How often held changes were applied at once (a write of 1 to the hold register).
    int updates() const { return updates_; }
    // How often the hold register was written 0 (taking the hold).
    int holds() const { return holds_; }

    // Restart time after a reset or store command; kNever keeps the camera quiet for good.
    void set_reboot_ms(uint64_t ms) { reboot_ms_ = ms; }
    // Delay of the busy bits at `address` (kNever: they never clear).
    void set_busy_delay(uint16_t address, uint64_t ms);
    void set_follow_delay(uint16_t address, uint64_t ms);
    // The ready delay of commands sent from now on.
    void set_ready_delay(uint16_t address, uint64_t ms);
    bool rebooting() const;
    int restarts() const { return restarts_; }

    // The table behind data port `port` (the one `index` selects): what the camera holds.
    std::vector<uint8_t>& table(uint16_t port, uint32_t index = 0);
    // What the port reports through GetPortStat (the USB speed of some models; 1 is fast).
    void set_port_status(int status) { port_status_ = status; }
    int port_status() const override { return port_status_; }
    // Sets a little-endian register value at once (counters, averages, temperatures).
    void set_register_le(uint16_t address, uint32_t value, size_t length);
    // A power-up from the flash: the values in force follow the registers at once.
    bool power_up_from(const std::vector<uint8_t>& stored) override;

protected:
    void store(uint16_t address, uint8_t value) override;
    uint8_t load(uint16_t address) override;
    void command(uint8_t value) override;
    bool listening() override { return !rebooting(); }
    uint32_t block_address(uint32_t start, size_t index) const override;

private:
    bool held(uint16_t address) const;
    void restart();
    // A following bit's pending change, once its delay has passed.
    void settle(const FollowingBits& f, uint64_t now);
    // Whether a write to `address` reaches the camera (a command port's ready bits allow it).
    bool accepts(uint16_t address, uint64_t now);
    const DataTable* table_at(uint16_t port) const;
    // The table byte the port's address registers point at; the address then advances.
    uint8_t& table_byte(const DataTable& t);

    ModelData data_;
    std::vector<uint8_t> applied_;
    bool hold_taken_ = false;
    int updates_ = 0;
    int holds_ = 0;
    uint64_t reboot_ms_;
    uint64_t quiet_until_ = 0;
    bool quiet_ = false;
    int restarts_ = 0;
    int port_status_ = 0;
    std::map<uint16_t, uint64_t> busy_since_;
    struct Pending {
        bool state;
        uint64_t since;
    };
    std::map<uint16_t, Pending> follow_pending_;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> tables_; // by data port
    std::map<uint16_t, uint32_t> entry_byte_;                      // by data port
    std::map<uint16_t, uint64_t> ready_at_; // by ready register: when it sets again
};

// The generated models, one per tree file, and one of them by name (null when there is none).
const std::vector<const ModelData*>& all_models();
const ModelData* find_model(const std::string& name);

// Registers one model's camera with serlink under its name; `created` (optional) receives each
// camera made. register_model_cameras() registers every model, so that SERLINK_SIMULATED=<name>
// offers it.
void register_model_camera(const ModelData& data, ModelCamera** created = nullptr);
void register_model_cameras();

} // namespace simulators::ecam_models
