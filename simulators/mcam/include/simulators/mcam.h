#pragma once
// The camera side of the M-generation register link: a sparse memory with 32-bit addresses, the
// block protocol (request byte 0x60/0xA0 OR n - 1, four address bytes, CRC), the 'M' handshake,
// the 4-byte command register 0x20000000 with its baud-rate codes and reset commands, the identity
// block at 0x10000000 with the pointer to the model name, a byte log and faults on demand.
#include "platform/serlink_simulator.h"

#include <cstdint>
#include <deque>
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

struct LogEntry {
    bool to_camera;
    uint8_t byte;
    int baud;
};

class MCamera : public platform::serlink::SimulatedDevice {
public:
    explicit MCamera(const Identity& identity = Identity{});

    void receive(const uint8_t* bytes, size_t count, int baud) override;
    size_t transmit(uint8_t* out, size_t max) override;
    int supported_baud_mask() const override { return port_mask_; }

    // --- memory
    void poke(uint32_t address, const std::vector<uint8_t>& bytes);
    void poke32(uint32_t address, uint32_t value);
    std::vector<uint8_t> peek(uint32_t address, size_t length) const;
    uint32_t peek32(uint32_t address) const;
    void set_identity(const Identity& identity);

    // --- answers, handshake, rates
    void set_answer(uint32_t address, uint8_t answer); // 0x06 restores the default
    void set_echo_rounds(int rounds) { echo_rounds_ = rounds; }
    void set_greeting_answer(uint8_t byte) { greeting_answer_ = byte; }
    int baud() const { return baud_; }
    void set_baud(int baud) { baud_ = baud; }
    void set_camera_rates(int mask) { camera_rates_ = mask; }
    void set_port_mask(int mask) { port_mask_ = mask; }
    void set_refuse_confirmation(bool refuse) { refuse_confirmation_ = refuse; }
    static constexpr uint64_t kConfirmTimeoutMs = 1000;

    // --- faults, each for the next `count` requests
    void drop_answers(int count) { drop_answers_ = count; }
    void corrupt_read_crc(int count) { corrupt_crc_ = count; }
    void queue_noise(const std::vector<uint8_t>& bytes) { send(bytes); }

    // --- what happened
    const std::vector<LogEntry>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    std::vector<uint8_t> received() const;
    std::vector<uint8_t> sent() const;
    const std::vector<uint32_t>& commands() const { return commands_; }
    size_t pending_bytes() const;

private:
    enum class Parse { idle, write_frame, read_frame };
    void on_byte(uint8_t byte);
    void handle_write();
    void handle_read();
    void command(uint32_t value);
    uint8_t answer_for(uint32_t address, size_t length) const;
    uint8_t byte_at(uint32_t address) const;
    void send(std::vector<uint8_t> burst);
    void check_confirmation_timeout();

    std::map<uint32_t, uint8_t> memory_;
    std::map<uint32_t, uint8_t> defaults_;
    std::map<uint32_t, uint8_t> answers_;
    std::deque<std::vector<uint8_t>> out_;
    std::vector<LogEntry> log_;
    std::vector<uint32_t> commands_;

    Parse parse_ = Parse::idle;
    std::vector<uint8_t> frame_;
    size_t frame_need_ = 0;
    size_t frame_n_ = 0;

    int echo_rounds_ = 0;
    uint8_t greeting_answer_ = 'M';
    int baud_ = 9600;
    int camera_rates_ = 0x1FF;
    int port_mask_ = 0x1FF;
    bool refuse_confirmation_ = false;
    bool confirm_pending_ = false;
    uint64_t confirm_since_ = 0;
    int drop_answers_ = 0;
    int corrupt_crc_ = 0;
};

// Registers MCamera under `name` with serlink; `created` (optional) receives each camera made.
void register_mcam(const std::string& name, const Identity& identity = Identity{},
                   MCamera** created = nullptr);

} // namespace simulators::mcam
