#pragma once
// The line side that the simulated cameras of the E and M register links share: the block
// protocol (a request byte 0x60 write / 0xA0 read OR the length, the address least significant
// byte first, the data, a CRC-16 and a one-byte answer), the greeting with its echo rounds, the
// baud-rate codes of the command register with the fall-back to 9600 when a change is not
// confirmed, the rate each restart leaves, the answers and faults on demand, and a log of every
// byte both ways. A camera says how wide its addresses are and keeps its own memory and command
// register.
#include "platform/serlink_simulator.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace simulators {

struct LogEntry {
    bool to_camera; // true: sent by the PC; false: sent by the camera
    uint8_t byte;
    int baud; // the rate the byte travelled at
};

class RegisterLinkCamera : public platform::serlink::SimulatedDevice {
public:
    // --- serlink device side
    void receive(const uint8_t* bytes, size_t count, int baud) override;
    size_t transmit(uint8_t* out, size_t max) override;
    int supported_baud_mask() const override { return port_mask_; }
    // A new sender on the line: a request that the last one left half sent is dropped.
    void port_opened() override;

    // --- answers and handshake
    // The answer to every request whose block covers `address` (0x06 restores the default).
    void set_answer(uint32_t address, uint8_t answer);
    // The first `rounds` greetings are echoed (a line that echoes); -1 echoes forever.
    void set_echo_rounds(int rounds) { echo_rounds_ = rounds; }
    // The byte that answers a greeting.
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
    // The restarts that bring the device back at its power-up rate (9600): by default a board
    // reset alone (a reset, factory reset or store keeps the rate the device ran at); some
    // cameras keep their rate through a board reset too.
    enum class RestartRate { board_reset, none };
    void set_restart_rate(RestartRate rate) { restart_rate_ = rate; }

    // --- faults on demand, each for the next `count` requests
    void drop_answers(int count) { drop_answers_ = count; }
    void corrupt_read_crc(int count) { corrupt_crc_ = count; }
    // Unsolicited bytes waiting on the line (noise for the flush).
    void queue_noise(const std::vector<uint8_t>& bytes) { send(bytes); }

    // --- what happened
    const std::vector<LogEntry>& log() const { return log_; }
    void clear_log() {
        log_.clear();
        stray_.clear();
    }
    std::vector<uint8_t> received() const; // bytes the PC sent, in order
    std::vector<uint8_t> sent() const;     // bytes the camera sent
    size_t pending_bytes() const;
    // Bytes that arrived outside a frame, neither a greeting nor a request (lost on the line).
    const std::vector<uint8_t>& stray() const { return stray_; }

protected:
    // `address_bytes` 2 (E) or 4 (M); with `length_minus_one` the request byte carries n - 1.
    RegisterLinkCamera(int address_bytes, bool length_minus_one, uint8_t greeting_answer);

    // Codes of the command register.
    static constexpr uint32_t kRequestConfirmation = 204;
    static constexpr uint32_t kConfirm = 205;
    static constexpr uint32_t kReset = 255;
    static constexpr uint32_t kStoreDefaults = 254;
    static constexpr uint32_t kFactoryReset = 253;
    static constexpr uint32_t kConfirmed = 'Z';

    enum class RateCode { none, query, set };
    // Takes `value` as a rate code of the command register. A query gives in `answer` what the
    // register answers (the rate's answer code, 0 for a rate the camera cannot switch to); a set
    // switches the camera to a rate it can, which then waits for the confirmation.
    RateCode rate_command(uint32_t value, uint32_t* answer);
    // The link's own codes of the command register: the rate codes, the request for
    // confirmation and the confirmation. True when `value` was one of them; `*held` is then what
    // the register holds afterwards.
    bool link_command(uint32_t value, uint32_t* held);
    // What the command register holds after a request for confirmation.
    uint32_t confirmation_answer(uint32_t value) const {
        return refuse_confirmation_ ? value : kConfirmed;
    }
    void confirm() { confirm_pending_ = false; }
    // A power-up: the camera is at 9600 and waits for no confirmation.
    void power_up_rate() {
        baud_ = 9600;
        confirm_pending_ = false;
    }
    // The rate after a restart by the command register (see set_restart_rate).
    void restart_rate(bool board_reset) {
        if (board_reset && restart_rate_ == RestartRate::board_reset)
            power_up_rate();
    }

    void send(std::vector<uint8_t> burst);

    // Hooks of the camera: whether it takes bytes from the line at all, whether the request for
    // the block at `address` goes unanswered, an accepted write, a byte a read returns, and the
    // data and CRC of an accepted read.
    virtual bool listening() { return true; }
    virtual bool drop_answer(uint32_t address, size_t length);
    virtual void write_block(uint32_t address, const uint8_t* data, size_t length) = 0;
    virtual uint8_t read_byte(uint32_t address) = 0;
    virtual void send_read_body(std::vector<uint8_t> body) { send(std::move(body)); }
    // The register that byte `index` of a block at `start` goes to or comes from: the next one
    // each byte, unless the camera's address auto-increment is off.
    virtual uint32_t block_address(uint32_t start, size_t index) const {
        return start + static_cast<uint32_t>(index);
    }

private:
    enum class Parse { idle, write_frame, read_frame };
    void on_byte(uint8_t byte);
    void start_frame(uint8_t byte);
    uint32_t frame_address() const;
    void handle_write();
    void handle_read();
    uint8_t answer_for(uint32_t address, size_t length) const;
    void check_confirmation_timeout();

    const int address_bytes_;
    const bool length_minus_one_;

    std::map<uint32_t, uint8_t> answers_;
    std::deque<std::vector<uint8_t>> out_;
    std::vector<LogEntry> log_;
    std::vector<uint8_t> stray_;

    Parse parse_ = Parse::idle;
    std::vector<uint8_t> frame_;
    size_t frame_need_ = 0;
    size_t frame_n_ = 0;

    int echo_rounds_ = 0;
    uint8_t greeting_answer_;
    int baud_ = 9600;
    int camera_rates_ = 0x1FF;
    int port_mask_ = 0x1FF;
    bool refuse_confirmation_ = false;
    RestartRate restart_rate_ = RestartRate::board_reset;
    bool confirm_pending_ = false;
    uint64_t confirm_since_ = 0;
    int drop_answers_ = 0;
    int corrupt_crc_ = 0;
};

} // namespace simulators
