#pragma once
// The camera side of the E-generation register link: a 16-bit register memory with the device
// header at 0x1000-0x1015, the block protocol with its CRC and answer bytes, the 'E' handshake
// (also over a line that echoes), the command register 0x800 with its baud-rate codes and reset
// commands, a log of every byte both ways, and faults on demand.
#include "platform/serlink_simulator.h"

#include <cstdint>
#include <deque>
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

struct LogEntry {
    bool to_camera; // true: sent by the PC; false: sent by the camera
    uint8_t byte;
    int baud; // the rate the byte travelled at
};

class ECamera : public platform::serlink::SimulatedDevice {
public:
    static constexpr uint16_t kCommandRegister = 0x800;

    explicit ECamera(const Header& header = Header{});
    ~ECamera() override = default;

    // --- serlink device side
    void receive(const uint8_t* bytes, size_t count, int baud) override;
    size_t transmit(uint8_t* out, size_t max) override;
    int supported_baud_mask() const override { return port_mask_; }

    // --- register memory
    void poke(uint16_t address, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> peek(uint16_t address, size_t length) const;
    uint8_t byte_at(uint16_t address) const { return memory_[address]; }
    void set_header(const Header& header);
    // Replaces the whole memory (64 KiB) and makes it the stored and the factory image as well,
    // as a camera of another register map would power up.
    void set_power_up_image(const std::vector<uint8_t>& memory);

    // --- answers and handshake
    // The answer to every request whose block covers `address` (kAck restores the default).
    void set_answer(uint16_t address, uint8_t answer);
    // The first `rounds` greetings are echoed (a line that echoes); -1 echoes forever.
    void set_echo_rounds(int rounds) { echo_rounds_ = rounds; }
    // The byte that answers a greeting ('E' by default).
    void set_greeting_answer(uint8_t byte) { greeting_answer_ = byte; }

    // --- rates
    int baud() const { return baud_; }
    void set_baud(int baud) { baud_ = baud; }
    // Rates the camera itself can switch to (bits as in SERLINK_BAUD_*).
    void set_camera_rates(int mask) { camera_rates_ = mask; }
    // Rates the port offers.
    void set_port_mask(int mask) { port_mask_ = mask; }
    // After a rate change the camera does not put 'Z' into the command register.
    void set_refuse_confirmation(bool refuse) { refuse_confirmation_ = refuse; }
    // A rate change that is not confirmed within this time falls back to 9600.
    static constexpr uint64_t kConfirmTimeoutMs = 1000;

    // --- faults on demand, each for the next `count` requests
    void drop_answers(int count) { drop_answers_ = count; }
    // No answer to the next `count` requests whose block covers `address`.
    void drop_answers_at(uint16_t address, int count) { drop_at_[address] = count; }
    void corrupt_read_crc(int count) { corrupt_crc_ = count; }
    // A read answer lacking its last `withheld` bytes; with `late` they come with the next read.
    void short_read_answers(int count, int withheld, bool late) {
        short_answers_ = count;
        withheld_ = withheld;
        withheld_late_ = late;
    }
    // Unsolicited bytes waiting on the line (noise for the flush).
    void queue_noise(const std::vector<uint8_t>& bytes);

    // --- what happened
    const std::vector<LogEntry>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    std::vector<uint8_t> received() const; // bytes the PC sent, in order
    std::vector<uint8_t> sent() const;     // bytes the camera sent
    const std::vector<uint8_t>& commands() const { return commands_; } // values written to 0x800
    size_t pending_bytes() const;

protected:
    // Hooks of a model-level camera. A register byte written by the PC (not the command
    // register), a register byte read by the PC, a value written to the command register, and
    // whether the camera takes bytes from the line at all (a restarting camera does not).
    virtual void store(uint16_t address, uint8_t value) { memory_[address] = value; }
    virtual uint8_t load(uint16_t address) { return memory_[address]; }
    virtual void command(uint8_t value);
    virtual bool listening() { return true; }

    std::vector<uint8_t> memory_;
    std::vector<uint8_t> defaults_; // power-up image (store defaults writes it)
    std::vector<uint8_t> factory_;  // factory image

private:
    enum class Parse { idle, write_frame, read_frame };
    void on_byte(uint8_t byte);
    void handle_write();
    void handle_read();
    uint8_t answer_for(uint16_t address, size_t length) const;
    bool drop_answer(uint16_t address, size_t length);
    void send(std::vector<uint8_t> burst);
    void check_confirmation_timeout();

    std::map<uint16_t, uint8_t> answers_;
    std::map<uint16_t, int> drop_at_;
    std::deque<std::vector<uint8_t>> out_;
    std::vector<LogEntry> log_;
    std::vector<uint8_t> commands_;

    Parse parse_ = Parse::idle;
    std::vector<uint8_t> frame_;
    size_t frame_need_ = 0;
    size_t frame_n_ = 0;

    int echo_rounds_ = 0;
    uint8_t greeting_answer_ = 'E';
    int baud_ = 9600;
    int camera_rates_ = 0x1FF;
    int port_mask_ = 0x1FF;
    bool refuse_confirmation_ = false;
    bool confirm_pending_ = false;
    uint64_t confirm_since_ = 0;
    int drop_answers_ = 0;
    int corrupt_crc_ = 0;
    int short_answers_ = 0;
    int withheld_ = 0;
    bool withheld_late_ = false;
};

// Registers ECamera under `name` with serlink (a name in SERLINK_SIMULATED then opens one).
// `created` (optional) receives each camera made, for tests that look at its log.
void register_ecam(const std::string& name, const Header& header = Header{},
                   ECamera** created = nullptr);

} // namespace simulators::ecam
