// The shared line side: frames parsed byte by byte, answers with CRC, the greeting and its echo
// rounds, baud-rate commands with their confirmation timeout, and the received and sent logs.
#include "simulators/register_link_camera.h"

#include "platform/clock.h"
#include "simulators/ecam.h"

#include <algorithm>

namespace simulators {
namespace {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kChecksumError = 0x16;

// One rate and its three codes. For 115200, writing 206 makes the register answer 207, and writing
// 208 switches the rate. An entry's index in kRates is its bit in the rate mask, so the order of
// the table matters.
struct RateCodes {
    int baud;
    uint32_t query, answer, set;
};

// In the order of the serlink mask bits.
constexpr RateCodes kRates[] = {
    {9600, 192, 193, 194},   {19200, 195, 196, 197},  {38400, 198, 199, 200},
    {57600, 201, 202, 203},  {115200, 206, 207, 208}, {230400, 209, 210, 211},
    {460800, 215, 216, 217}, {921600, 218, 219, 220}, {1500000, 221, 222, 223},
};

} // namespace

RegisterLinkCamera::RegisterLinkCamera(int address_bytes, bool length_minus_one,
                                       uint8_t greeting_answer)
    : address_bytes_(address_bytes), length_minus_one_(length_minus_one),
      greeting_answer_(greeting_answer) {}

void RegisterLinkCamera::set_answer(uint32_t address, uint8_t answer) {
    if (answer == kAck)
        answers_.erase(address);
    else
        answers_[address] = answer;
}

std::vector<uint8_t> RegisterLinkCamera::received() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (e.to_camera)
            out.push_back(e.byte);
    return out;
}

std::vector<uint8_t> RegisterLinkCamera::sent() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (!e.to_camera)
            out.push_back(e.byte);
    return out;
}

size_t RegisterLinkCamera::pending_bytes() const {
    size_t n = 0;
    for (const auto& b : out_)
        n += b.size();
    return n;
}

// Bytes are logged when queued, not when the PC takes them, and with the rate of that moment.
// Empty bursts are left out because transmit() would return 0 for one, which a caller reads as
// nothing waiting.
void RegisterLinkCamera::send(std::vector<uint8_t> burst) {
    if (burst.empty())
        return;
    for (uint8_t b : burst)
        log_.push_back({false, b, baud_});
    out_.push_back(std::move(burst));
}

// Hands out at most one burst per call, even if `out` has room for more, so a caller repeats until
// it gets 0. An 18-byte burst with `max` 16 comes as 16 and then 2 bytes.
size_t RegisterLinkCamera::transmit(uint8_t* out, size_t max) {
    if (out_.empty() || max == 0)
        return 0;
    auto& front = out_.front();
    const size_t n = std::min(max, front.size());
    std::copy_n(front.begin(), n, out);
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty())
        out_.pop_front();
    return n;
}

// Called from receive() alone, so baud() still reports the unconfirmed rate after the timeout
// until the next bytes arrive.
void RegisterLinkCamera::check_confirmation_timeout() {
    if (confirm_pending_ && platform::clock::now_ms() - confirm_since_ >= kConfirmTimeoutMs) {
        confirm_pending_ = false;
        baud_ = 9600;
    }
}

void RegisterLinkCamera::port_opened() {
    stray_.insert(stray_.end(), frame_.begin(), frame_.end());
    frame_.clear();
    // Without this the next sender's greeting would be taken as one more byte of the old frame.
    // Answers already queued stay queued.
    parse_ = Parse::idle;
}

void RegisterLinkCamera::receive(const uint8_t* bytes, size_t count, int baud) {
    // Comes before the bytes are looked at, so a confirmation sent at the new rate after 1000 ms
    // finds the camera back at 9600 and is lost.
    check_confirmation_timeout();
    // The rate is compared for each byte since a command may change it midway: what follows a rate
    // change in the same call at the old rate is lost, though still logged.
    for (size_t i = 0; i < count; ++i) {
        log_.push_back({true, bytes[i], baud});
        // A byte sent at another rate than the camera's arrives as garbage and is lost, and so
        // is every byte while the camera does not listen.
        if (!listening())
            parse_ = Parse::idle;
        else if (baud == baud_)
            on_byte(bytes[i]);
    }
}

void RegisterLinkCamera::on_byte(uint8_t byte) {
    switch (parse_) {
    case Parse::idle:
        // 0x01 and 0x03 are greeting bytes only between frames; inside a frame they are plain
        // data.
        if (byte == 0x01 || byte == 0x03) {
            if (echo_rounds_ != 0) {
                send({byte});
                // A round ends with 0x03. With one round set, 0x01 and 0x03 come back as they are,
                // and the next 0x01 gets the greeting answer. A negative count is never lowered,
                // so it echoes on.
                if (byte == 0x03 && echo_rounds_ > 0)
                    --echo_rounds_;
            } else if (byte == 0x01) {
                send({greeting_answer_});
            }
            return;
        }
        start_frame(byte);
        return;
    case Parse::write_frame:
    case Parse::read_frame:
        frame_.push_back(byte);
        if (frame_.size() < frame_need_)
            return;
        if (parse_ == Parse::write_frame)
            handle_write();
        else
            handle_read();
        parse_ = Parse::idle;
        return;
    }
}

// A request byte starts a write or read frame; any other byte is lost.
void RegisterLinkCamera::start_frame(uint8_t byte) {
    const bool write = (byte & 0xE0) == 0x60;
    if (!write && (byte & 0xE0) != 0xA0) {
        stray_.push_back(byte);
        return;
    }
    // The low five bits carry the length: 1 to 31 bytes as such, or 1 to 32 when the byte holds n
    // - 1.
    const size_t coded = byte & 0x1F;
    if (!length_minus_one_ && coded == 0)
        return; // a request for no bytes is no request
    const auto a = static_cast<size_t>(address_bytes_);
    parse_ = write ? Parse::write_frame : Parse::read_frame;
    frame_n_ = length_minus_one_ ? coded + 1u : coded;
    // Counts what follows the request byte, which is not kept in frame_. A write has address, data
    // and CRC: 0x61 with 2-byte addresses needs 2 + 1 + 2 = 5 bytes. A read has the address alone
    // and no CRC.
    frame_need_ = write ? a + frame_n_ + 2 : a;
    frame_.clear();
}

uint8_t RegisterLinkCamera::answer_for(uint32_t address, size_t length) const {
    // The map is ordered, so if several set addresses lie in the block, the lowest one decides the
    // answer for the whole block.
    for (const auto& [a, answer] : answers_)
        if (a >= address && a < address + length)
            return answer;
    return kAck;
}

bool RegisterLinkCamera::drop_answer(uint32_t, size_t) {
    if (drop_answers_ > 0) {
        --drop_answers_;
        return true;
    }
    return false;
}

uint32_t RegisterLinkCamera::frame_address() const {
    uint32_t address = 0;
    // Starts from the last byte, the most significant: 00 08 gives 0x0800.
    for (int i = address_bytes_ - 1; i >= 0; --i)
        address = (address << 8) | frame_[static_cast<size_t>(i)];
    return address;
}

void RegisterLinkCamera::handle_write() {
    const auto a = static_cast<size_t>(address_bytes_);
    const uint32_t address = frame_address();
    const uint16_t crc =
        static_cast<uint16_t>(frame_[a + frame_n_] | (frame_[a + 1 + frame_n_] << 8));
    // Asked before the CRC is checked, so a damaged request also uses up a drop.
    if (drop_answer(address, frame_n_))
        return;
    if (ecam::crc16(0xFFFF, frame_.data(), a + frame_n_) != crc) {
        send({kChecksumError});
        return;
    }
    const uint8_t answer = answer_for(address, frame_n_);
    // The answer must go out before write_block(), which may change the rate: the PC still listens
    // at the old one.
    send({answer});
    if (answer != kAck)
        return;
    write_block(address, frame_.data() + a, frame_n_);
}

void RegisterLinkCamera::handle_read() {
    const auto a = static_cast<std::ptrdiff_t>(address_bytes_);
    const uint32_t address = frame_address();
    if (drop_answer(address, frame_n_))
        return;
    const uint8_t answer = answer_for(address, frame_n_);
    if (answer != kAck) {
        send({answer});
        return;
    }
    // The CRC covers the address followed by the data, so the address leads here, but only the
    // data and the CRC are sent.
    std::vector<uint8_t> data(frame_.begin(), frame_.begin() + a);
    for (size_t i = 0; i < frame_n_; ++i)
        data.push_back(read_byte(block_address(address, i)));
    uint16_t crc = ecam::crc16(0xFFFF, data.data(), data.size());
    if (corrupt_crc_ > 0) {
        --corrupt_crc_;
        // XOR with a nonzero value changes the CRC whatever it was, so the answer is sure to fail
        // the PC's check.
        crc ^= 0x5A5A;
    }
    std::vector<uint8_t> body(data.begin() + a, data.end());
    body.push_back(static_cast<uint8_t>(crc));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    // A burst of its own, so a camera that shortens the body in send_read_body() still
    // acknowledges the read.
    send({kAck});
    send_read_body(std::move(body));
}

// `*held` is written only when the result is true; otherwise the caller has to deal with the value
// itself.
bool RegisterLinkCamera::link_command(uint32_t value, uint32_t* held) {
    uint32_t answer = 0;
    switch (rate_command(value, &answer)) {
    case RateCode::query:
        *held = answer;
        return true;
    // Holds for a rate the camera cannot switch to as well: the register takes the code, but the
    // rate stays.
    case RateCode::set:
        *held = value;
        return true;
    case RateCode::none:
        break;
    }
    // Asking does not stop the timeout; only kConfirm does. The register then holds 'Z', or 204
    // itself if the camera refuses.
    if (value == kRequestConfirmation) {
        *held = confirmation_answer(value);
        return true;
    }
    if (value == kConfirm) {
        confirm();
        *held = value;
        return true;
    }
    return false;
}

RegisterLinkCamera::RateCode RegisterLinkCamera::rate_command(uint32_t value, uint32_t* answer) {
    for (const auto& r : kRates) {
        const int bit = static_cast<int>(&r - kRates);
        if (value == r.query) {
            *answer = (camera_rates_ & (1 << bit)) ? r.answer : 0;
            return RateCode::query;
        }
        if (value == r.set) {
            if (camera_rates_ & (1 << bit)) {
                baud_ = r.baud; // the acknowledgement already went out at the old rate
                // 9600 is the rate a timeout falls back to, so a change to it needs no
                // confirmation. Each accepted change starts the time anew.
                confirm_pending_ = r.baud != 9600;
                confirm_since_ = platform::clock::now_ms();
            }
            return RateCode::set;
        }
    }
    return RateCode::none;
}

} // namespace simulators
