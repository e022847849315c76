#pragma once
// The camera side of the E-generation register link: a 16-bit register memory with the device
// header at 0x1000-0x1015, the block protocol with its CRC and answer bytes, the 'E' handshake
// (also over a line that echoes), the command register 0x800 with its baud-rate codes and reset
// commands, a log of every byte both ways, and faults on demand.
#include "simulators/register_link_camera.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace simulators::ecam {

// Answer bytes of the link.
enum Answer : uint8_t {
    kAck = 0x06,
    kRefused = 0x15,
    kChecksumError = 0x16,
    kNotPresent = 0x18,
    kAccessRefused = 0x50,
};

// CRC-16 with polynomial 0x1021 bit-reflected, start 0xFFFF, no final XOR.
uint16_t crc16(uint16_t crc, const uint8_t* data, size_t length);

// Header registers at 0x1000 (least significant byte first).
struct Header {
    uint8_t major = 1;
    uint8_t minor = 2;
    uint32_t pixel_clock = 40000000;
    uint16_t resolution_x = 1024;
    uint16_t resolution_y = 768;
    uint16_t typecode = 0x0155;
    uint32_t serial = 123456;
    uint8_t sensor_taps = 2;
    uint8_t sensor_bits = 10;
    uint8_t cameralink_taps = 2;
    uint8_t cameralink_bits = 8;
    uint16_t uc_build = 0x0321; // at 0x1014
};

using LogEntry = simulators::LogEntry;

class ECamera : public RegisterLinkCamera {
public:
    static constexpr uint16_t kCommandRegister = 0x800;

    explicit ECamera(const Header& header = Header{});
    ~ECamera() override = default;

    // --- register memory
    void poke(uint16_t address, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> peek(uint16_t address, size_t length) const;
    // Writes `bytes` as poke does, and into the stored and the factory image as well: part of
    // what the camera was delivered with (its name text), which no reset or power-up loses.
    void poke_delivered(uint16_t address, const std::vector<uint8_t>& bytes);
    uint8_t byte_at(uint16_t address) const { return memory_[address]; }
    void set_header(const Header& header);
    // Replaces the whole memory (64 KiB) and makes it the stored and the factory image as well,
    // as a camera of another register map would power up.
    void set_power_up_image(const std::vector<uint8_t>& memory);
    // The camera's flash: the image a power-up loads, which store defaults writes.
    const std::vector<uint8_t>& stored_image() const { return defaults_; }
    // Switches the camera off and on again with `stored` (64 KiB) as its flash, as a simulator
    // host that keeps the flash between its runs does; false for an image of another size.
    virtual bool power_up_from(const std::vector<uint8_t>& stored);

    // --- faults on demand (besides those of every register-link camera)
    // No answer to the next `count` requests whose block covers `address`.
    void drop_answers_at(uint16_t address, int count) { drop_at_[address] = count; }
    // A read answer lacking its last `withheld` bytes; with `late` they come with the next read.
    void short_read_answers(int count, int withheld, bool late) {
        short_answers_ = count;
        withheld_ = withheld;
        withheld_late_ = late;
    }

    // --- what happened
    const std::vector<uint8_t>& commands() const { return commands_; } // values written to 0x800

protected:
    // Hooks of a model-level camera. A register byte written by the PC (not the command
    // register), a register byte read by the PC, a value written to the command register, and
    // whether the camera takes bytes from the line at all (a restarting camera does not).
    virtual void store(uint16_t address, uint8_t value) { memory_[address] = value; }
    virtual uint8_t load(uint16_t address) { return memory_[address]; }
    virtual void command(uint8_t value);
    bool listening() override { return true; }

    std::vector<uint8_t> memory_;
    std::vector<uint8_t> defaults_; // power-up image (store defaults writes it)
    std::vector<uint8_t> factory_;  // factory image

private:
    bool drop_answer(uint32_t address, size_t length) override;
    void write_block(uint32_t address, const uint8_t* data, size_t length) override;
    uint8_t read_byte(uint32_t address) override { return load(static_cast<uint16_t>(address)); }
    void send_read_body(std::vector<uint8_t> body) override;

    std::map<uint16_t, int> drop_at_;
    std::vector<uint8_t> commands_;
    int short_answers_ = 0;
    int withheld_ = 0;
    bool withheld_late_ = false;
};

// Registers ECamera under `name` with serlink (a name in SERLINK_SIMULATED then opens one).
// `created` (optional) receives each camera made, for tests that look at its log.
void register_ecam(const std::string& name, const Header& header = Header{},
                   ECamera** created = nullptr);

} // namespace simulators::ecam
