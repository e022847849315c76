#pragma once
// The camera side of the M-generation register link: a sparse memory with 32-bit addresses, the
// block protocol (request byte 0x60/0xA0 OR n - 1, four address bytes, CRC), the 'M' handshake,
// the 4-byte command register 0x20000000 with its baud-rate codes and reset commands, the identity
// block at 0x10000000 with the pointer to the model name, a byte log and faults on demand.
#include "simulators/register_link_camera.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace simulators::mcam {

// The identity block (values least significant byte first, floats as their IEEE bytes).
struct Identity {
    std::string model_name = "vzfixture_m"; // at the address held in kNamePointer
    uint8_t major = 3;                      // 0x10000000
    uint8_t minor = 1;                      // 0x10000001
    uint16_t uc_build = 0x0105;             // 0x10000002
    float pixel_clock = 40.0f;              // 0x10000004, MHz
    float sensor_clock = 80.0f;             // 0x10000008
    float link_clock = 85.0f;               // 0x1000000C
    uint16_t width = 2048;                  // 0x10000010
    uint16_t height = 1088;                 // 0x10000012
    uint32_t serial = 7001;                 // 0x10000014
};

constexpr uint32_t kIdentityBase = 0x10000000;
constexpr uint32_t kNamePointer = 0x10000018;
constexpr uint32_t kNameText = 0x10000100;
constexpr uint32_t kCommandRegister = 0x20000000;

using LogEntry = simulators::LogEntry;

class MCamera : public RegisterLinkCamera {
public:
    explicit MCamera(const Identity& identity = Identity{});

    // --- memory
    void poke(uint32_t address, const std::vector<uint8_t>& bytes);
    void poke32(uint32_t address, uint32_t value);
    std::vector<uint8_t> peek(uint32_t address, size_t length) const;
    uint32_t peek32(uint32_t address) const;
    void set_identity(const Identity& identity);

    // --- what happened
    const std::vector<uint32_t>& commands() const { return commands_; }

private:
    void write_block(uint32_t address, const uint8_t* data, size_t length) override;
    uint8_t read_byte(uint32_t address) override { return byte_at(address); }
    void command(uint32_t value);
    uint8_t byte_at(uint32_t address) const;

    std::map<uint32_t, uint8_t> memory_;
    std::map<uint32_t, uint8_t> defaults_;
    std::vector<uint32_t> commands_;
};

// Registers MCamera under `name` with serlink; `created` (optional) receives each camera made.
void register_mcam(const std::string& name, const Identity& identity = Identity{},
                   MCamera** created = nullptr);

} // namespace simulators::mcam

// The model cameras of the 32-bit register link (their generated images include this header).
#include "simulators/mcam_models.h"
