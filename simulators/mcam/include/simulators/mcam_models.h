#pragma once
// Simulated cameras of the models on the 32-bit register link: the M link of MCamera's line side
// with a model's power-up image (generated from its tree file) and the behaviour its handlers
// rely on: the command word at 0x20000000 (rate codes; reset, store defaults, factory reset,
// board reset and the correction commands, each followed by a quiet time), the update hold at
// 0x8 (while it reads 0, register changes wait and take effect together when 1 is written), the
// acquisition command 0x804 with its status bits in 0x81C (a stop clears AcquisitionActive and
// FrameActive after a settable delay), the region table behind 0x300 (entry index at 0x304, each
// 4-byte transfer moves it to the next entry), the LUT bytes behind 0x504 (word address at 0x508,
// table chosen by 0x500; with uCAutoInc clear every byte of a block goes to the port), and the
// correction reference command at 0x540, whose bits clear after a settable delay. Every delay may
// be `kNever`.
#include "simulators/register_link_camera.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace simulators::mcam {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// What the generator emits for one model on the 32-bit register link.
struct ModelImage {
    std::string name;       // serlink name, the plug-in's file stem
    std::string model_name; // the tree's root
    std::vector<std::pair<uint32_t, uint8_t>> image;
    uint64_t reboot_ms = 0;
};

class QuorvCamera : public RegisterLinkCamera {
public:
    static constexpr uint32_t kCommandWord = 0x20000000;
    static constexpr uint32_t kHold = 0x8;
    static constexpr uint32_t kAcquisitionCommand = 0x804;
    static constexpr uint32_t kAcquisitionStatus = 0x81C;
    static constexpr uint32_t kRegionEntry = 0x300;
    static constexpr uint32_t kRegionIndex = 0x304;
    static constexpr uint32_t kLutSelect = 0x500;
    static constexpr uint32_t kLutData = 0x504;
    static constexpr uint32_t kLutAddress = 0x508;
    static constexpr uint32_t kReference = 0x540;
    static constexpr uint32_t kFlags = 0x20000006; // bit 0 uCAutoInc
    static constexpr uint32_t kBoardReset = 252;
    static constexpr uint32_t kCorrectionCalculate = 184;
    static constexpr uint32_t kCorrectionSave = 178;
    static constexpr uint32_t kCorrectionLoad = 179;
    static constexpr int kRegionEntries = 256;
    static constexpr int kLutBytes = 4096;

    explicit QuorvCamera(const ModelImage& data);

    // --- memory: what the registers hold, and what is in force (lags while the hold is on)
    void poke(uint32_t address, const std::vector<uint8_t>& bytes);
    void poke32(uint32_t address, uint32_t value);
    void poke16(uint32_t address, uint16_t value);
    std::vector<uint8_t> peek(uint32_t address, size_t length) const;
    uint32_t peek32(uint32_t address) const;
    uint16_t peek16(uint32_t address) const;
    uint32_t applied32(uint32_t address) const;
    bool hold_taken() const { return hold_taken_; }
    int holds() const { return holds_; }
    int updates() const { return updates_; }

    // --- tables
    struct RegionEntry {
        uint16_t y = 0, h = 0;
    };
    std::array<RegionEntry, kRegionEntries>& regions() { return regions_; }
    std::vector<uint8_t>& lut(int table) { return luts_.at(static_cast<size_t>(table)); }

    // --- what happened: every command word, and the 4-byte writes in order (address, value)
    const std::vector<uint32_t>& commands() const { return commands_; }
    const std::vector<std::pair<uint32_t, uint32_t>>& writes() const { return writes_; }
    void clear_writes() { writes_.clear(); }

    // --- delays
    void set_reboot_ms(uint64_t ms) { reboot_ms_ = ms; }
    void set_stop_delay_ms(uint64_t ms) { stop_delay_ms_ = ms; }
    void set_reference_delay_ms(uint64_t ms) { reference_delay_ms_ = ms; }
    bool quiet() const;
    // The acquisition as the camera runs it (0x81C bits 1 and 3).
    bool acquiring() const { return (peek32(kAcquisitionStatus) & 0x0A) != 0; }

protected:
    bool listening() override { return !quiet(); }
    void write_block(uint32_t address, const uint8_t* data, size_t length) override;
    uint8_t read_byte(uint32_t address) override;
    uint32_t block_address(uint32_t start, size_t index) const override;

private:
    void store(uint32_t address, uint8_t value);
    void command(uint32_t value);
    void restart(const std::map<uint32_t, uint8_t>& image);
    void settle();
    uint8_t byte_at(uint32_t address) const;
    uint32_t lut_table() const;

    std::map<uint32_t, uint8_t> memory_;
    std::map<uint32_t, uint8_t> applied_;
    std::map<uint32_t, uint8_t> stored_;
    std::map<uint32_t, uint8_t> factory_;
    std::array<RegionEntry, kRegionEntries> regions_{};
    uint32_t region_index_ = 0;
    uint32_t region_byte_ = 0;
    std::vector<std::vector<uint8_t>> luts_;
    uint32_t lut_pointer_ = 0;
    std::vector<uint32_t> commands_;
    std::vector<std::pair<uint32_t, uint32_t>> writes_;
    bool hold_taken_ = false;
    int holds_ = 0;
    int updates_ = 0;
    uint64_t reboot_ms_;
    uint64_t quiet_until_ = 0;
    bool quiet_forever_ = false;
    uint64_t stop_delay_ms_ = 0;
    uint64_t stop_at_ = 0;
    bool stop_pending_ = false;
    uint64_t reference_delay_ms_ = 0;
    uint64_t reference_at_ = 0;
    bool reference_pending_ = false;
};

// The generated models, one per tree file of the 32-bit register link, and one of them by name.
const std::vector<const ModelImage*>& all_models();
const ModelImage* find_model(const std::string& name);

// Registers a model's camera with serlink under its name (SERLINK_SIMULATED=<name>); `created`
// (optional) receives each camera made. register_model_cameras() registers every model.
void register_model_camera(const ModelImage& data, QuorvCamera** created = nullptr);
void register_model_cameras();

} // namespace simulators::mcam
