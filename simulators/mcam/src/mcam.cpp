#include "simulators/mcam.h"

#include "platform/clock.h"
#include "simulators/ecam.h"

#include <algorithm>
#include <cstring>

namespace simulators::mcam {
namespace {

struct RateCodes {
    int baud;
    uint32_t query, answer, set;
};

constexpr RateCodes kRates[] = {
    {9600, 192, 193, 194},   {19200, 195, 196, 197},  {38400, 198, 199, 200},
    {57600, 201, 202, 203},  {115200, 206, 207, 208}, {230400, 209, 210, 211},
    {460800, 215, 216, 217}, {921600, 218, 219, 220}, {1500000, 221, 222, 223},
};

constexpr uint32_t kRequestConfirmation = 204;
constexpr uint32_t kConfirm = 205;
constexpr uint32_t kReset = 255;
constexpr uint32_t kStoreDefaults = 254;
constexpr uint32_t kFactoryReset = 253;
constexpr uint32_t kConfirmed = 'Z';
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kChecksumError = 0x16;

uint32_t float_bits(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

MCamera::MCamera(const Identity& identity) {
    set_identity(identity);
    defaults_ = memory_;
}

void MCamera::set_identity(const Identity& id) {
    poke(kIdentityBase, {id.major, id.minor});
    poke(kIdentityBase + 2,
         {static_cast<uint8_t>(id.uc_build), static_cast<uint8_t>(id.uc_build >> 8)});
    poke32(kIdentityBase + 4, float_bits(id.pixel_clock));
    poke32(kIdentityBase + 8, float_bits(id.sensor_clock));
    poke32(kIdentityBase + 12, float_bits(id.link_clock));
    poke(kIdentityBase + 0x10,
         {static_cast<uint8_t>(id.width), static_cast<uint8_t>(id.width >> 8),
          static_cast<uint8_t>(id.height), static_cast<uint8_t>(id.height >> 8)});
    poke32(kIdentityBase + 0x14, id.serial);
    poke32(kNamePointer, kNameText);
    std::vector<uint8_t> name(32, 0);
    std::copy_n(id.model_name.begin(), std::min<size_t>(id.model_name.size(), 32), name.begin());
    poke(kNameText, name);
}

void MCamera::poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[address + static_cast<uint32_t>(i)] = bytes[i];
}

void MCamera::poke32(uint32_t address, uint32_t v) {
    poke(address, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

uint8_t MCamera::byte_at(uint32_t address) const {
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

std::vector<uint8_t> MCamera::peek(uint32_t address, size_t length) const {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = byte_at(address + static_cast<uint32_t>(i));
    return out;
}

uint32_t MCamera::peek32(uint32_t address) const {
    const auto b = peek(address, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void MCamera::set_answer(uint32_t address, uint8_t answer) {
    if (answer == kAck)
        answers_.erase(address);
    else
        answers_[address] = answer;
}

std::vector<uint8_t> MCamera::received() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (e.to_camera)
            out.push_back(e.byte);
    return out;
}

std::vector<uint8_t> MCamera::sent() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (!e.to_camera)
            out.push_back(e.byte);
    return out;
}

size_t MCamera::pending_bytes() const {
    size_t n = 0;
    for (const auto& b : out_)
        n += b.size();
    return n;
}

void MCamera::send(std::vector<uint8_t> burst) {
    if (burst.empty())
        return;
    for (uint8_t b : burst)
        log_.push_back({false, b, baud_});
    out_.push_back(std::move(burst));
}

size_t MCamera::transmit(uint8_t* out, size_t max) {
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

void MCamera::check_confirmation_timeout() {
    if (confirm_pending_ && platform::clock::now_ms() - confirm_since_ >= kConfirmTimeoutMs) {
        confirm_pending_ = false;
        baud_ = 9600;
    }
}

void MCamera::receive(const uint8_t* bytes, size_t count, int baud) {
    check_confirmation_timeout();
    for (size_t i = 0; i < count; ++i) {
        log_.push_back({true, bytes[i], baud});
        if (baud == baud_) // a byte at another rate arrives as garbage and is lost
            on_byte(bytes[i]);
    }
}

void MCamera::on_byte(uint8_t byte) {
    switch (parse_) {
    case Parse::idle:
        if (byte == 0x01 || byte == 0x03) {
            if (echo_rounds_ != 0) {
                send({byte});
                if (byte == 0x03 && echo_rounds_ > 0)
                    --echo_rounds_;
            } else if (byte == 0x01) {
                send({greeting_answer_});
            }
        } else if ((byte & 0xE0) == 0x60) {
            parse_ = Parse::write_frame;
            frame_n_ = (byte & 0x1F) + 1u;
            frame_need_ = 4 + frame_n_ + 2;
            frame_.clear();
        } else if ((byte & 0xE0) == 0xA0) {
            parse_ = Parse::read_frame;
            frame_n_ = (byte & 0x1F) + 1u;
            frame_need_ = 4;
            frame_.clear();
        }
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

uint8_t MCamera::answer_for(uint32_t address, size_t length) const {
    for (const auto& [a, answer] : answers_)
        if (a >= address && a < address + length)
            return answer;
    return kAck;
}

void MCamera::handle_write() {
    const uint32_t address =
        frame_[0] | (frame_[1] << 8) | (frame_[2] << 16) | (static_cast<uint32_t>(frame_[3]) << 24);
    const uint16_t crc = static_cast<uint16_t>(frame_[4 + frame_n_] | (frame_[5 + frame_n_] << 8));
    if (drop_answers_ > 0) {
        --drop_answers_;
        return;
    }
    if (ecam::crc16(0xFFFF, frame_.data(), 4 + frame_n_) != crc) {
        send({kChecksumError});
        return;
    }
    const uint8_t answer = answer_for(address, frame_n_);
    send({answer});
    if (answer != kAck)
        return;
    const bool is_command = address == kCommandRegister && frame_n_ == 4;
    for (size_t i = 0; i < frame_n_; ++i)
        memory_[address + static_cast<uint32_t>(i)] = frame_[4 + i];
    if (is_command)
        command(peek32(kCommandRegister));
}

void MCamera::handle_read() {
    const uint32_t address =
        frame_[0] | (frame_[1] << 8) | (frame_[2] << 16) | (static_cast<uint32_t>(frame_[3]) << 24);
    if (drop_answers_ > 0) {
        --drop_answers_;
        return;
    }
    const uint8_t answer = answer_for(address, frame_n_);
    if (answer != kAck) {
        send({answer});
        return;
    }
    std::vector<uint8_t> data(frame_.begin(), frame_.begin() + 4);
    for (size_t i = 0; i < frame_n_; ++i)
        data.push_back(byte_at(address + static_cast<uint32_t>(i)));
    uint16_t crc = ecam::crc16(0xFFFF, data.data(), data.size());
    if (corrupt_crc_ > 0) {
        --corrupt_crc_;
        crc ^= 0x5A5A;
    }
    std::vector<uint8_t> body(data.begin() + 4, data.end());
    body.push_back(static_cast<uint8_t>(crc));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    send({kAck});
    send(std::move(body));
}

void MCamera::command(uint32_t value) {
    commands_.push_back(value);
    for (const auto& r : kRates) {
        const int bit = static_cast<int>(&r - kRates);
        if (value == r.query) {
            poke32(kCommandRegister, (camera_rates_ & (1 << bit)) ? r.answer : 0);
            return;
        }
        if (value == r.set) {
            if (camera_rates_ & (1 << bit)) {
                baud_ = r.baud; // the acknowledgement already went out at the old rate
                confirm_pending_ = r.baud != 9600;
                confirm_since_ = platform::clock::now_ms();
            }
            return;
        }
    }
    switch (value) {
    case kRequestConfirmation:
        poke32(kCommandRegister, refuse_confirmation_ ? value : kConfirmed);
        return;
    case kConfirm:
        confirm_pending_ = false;
        return;
    case kStoreDefaults:
        defaults_ = memory_;
        return;
    case kReset:
    case kFactoryReset:
        memory_ = defaults_;
        baud_ = 9600;
        confirm_pending_ = false;
        return;
    default:
        return;
    }
}

void register_mcam(const std::string& name, const Identity& identity, MCamera** created) {
    platform::serlink::register_simulator(name, [identity, created] {
        auto camera = std::make_unique<MCamera>(identity);
        if (created)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::mcam
