#include "simulators/ecam.h"

#include "platform/clock.h"
#include "platform/serlink.h"

#include <algorithm>

namespace simulators::ecam {
namespace {

struct RateCodes {
    int baud;
    uint8_t query, answer, set;
};

constexpr RateCodes kRates[] = {
    {9600, 192, 193, 194},   {19200, 195, 196, 197},  {38400, 198, 199, 200},
    {57600, 201, 202, 203},  {115200, 206, 207, 208}, {230400, 209, 210, 211},
    {460800, 215, 216, 217}, {921600, 218, 219, 220}, {1500000, 221, 222, 223},
};

constexpr uint8_t kRequestConfirmation = 204;
constexpr uint8_t kConfirm = 205;
constexpr uint8_t kReset = 255;
constexpr uint8_t kStoreDefaults = 254;
constexpr uint8_t kFactoryReset = 253;
constexpr uint8_t kBoardReset = 252;
constexpr uint8_t kConfirmed = 'Z';

void put_le(std::vector<uint8_t>& m, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        m[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

uint16_t crc16(uint16_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : (crc >> 1);
    }
    return crc;
}

ECamera::ECamera(const Header& header) : memory_(0x10000, 0) {
    set_header(header);
    defaults_ = memory_;
    factory_ = memory_;
}

void ECamera::set_header(const Header& h) {
    memory_[0x1000] = h.major;
    memory_[0x1001] = h.minor;
    put_le(memory_, 0x1002, h.pixel_clock, 4);
    put_le(memory_, 0x1006, h.resolution_x, 2);
    put_le(memory_, 0x1008, h.resolution_y, 2);
    put_le(memory_, 0x100A, h.typecode, 2);
    put_le(memory_, 0x100C, h.serial, 4);
    memory_[0x1010] = h.sensor_taps;
    memory_[0x1011] = h.sensor_bits;
    memory_[0x1012] = h.cameralink_taps;
    memory_[0x1013] = h.cameralink_bits;
    put_le(memory_, 0x1014, h.uc_build, 2);
}

void ECamera::set_power_up_image(const std::vector<uint8_t>& memory) {
    memory_ = memory;
    memory_.resize(0x10000, 0);
    defaults_ = memory_;
    factory_ = memory_;
}

void ECamera::poke(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        memory_[(address + i) & 0xFFFF] = bytes[i];
}

std::vector<uint8_t> ECamera::peek(uint16_t address, size_t length) const {
    std::vector<uint8_t> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = memory_[(address + i) & 0xFFFF];
    return out;
}

void ECamera::set_answer(uint16_t address, uint8_t answer) {
    if (answer == kAck)
        answers_.erase(address);
    else
        answers_[address] = answer;
}

void ECamera::queue_noise(const std::vector<uint8_t>& bytes) {
    send(bytes);
}

std::vector<uint8_t> ECamera::received() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (e.to_camera)
            out.push_back(e.byte);
    return out;
}

std::vector<uint8_t> ECamera::sent() const {
    std::vector<uint8_t> out;
    for (const auto& e : log_)
        if (!e.to_camera)
            out.push_back(e.byte);
    return out;
}

size_t ECamera::pending_bytes() const {
    size_t n = 0;
    for (const auto& b : out_)
        n += b.size();
    return n;
}

void ECamera::send(std::vector<uint8_t> burst) {
    if (burst.empty())
        return;
    for (uint8_t b : burst)
        log_.push_back({false, b, baud_});
    out_.push_back(std::move(burst));
}

size_t ECamera::transmit(uint8_t* out, size_t max) {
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

void ECamera::check_confirmation_timeout() {
    if (confirm_pending_ && platform::clock::now_ms() - confirm_since_ >= kConfirmTimeoutMs) {
        confirm_pending_ = false;
        baud_ = 9600;
    }
}

void ECamera::receive(const uint8_t* bytes, size_t count, int baud) {
    check_confirmation_timeout();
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

void ECamera::on_byte(uint8_t byte) {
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
        } else if ((byte & 0xE0) == 0x60 && (byte & 0x1F) != 0) {
            parse_ = Parse::write_frame;
            frame_n_ = byte & 0x1F;
            frame_need_ = 2 + frame_n_ + 2;
            frame_.clear();
        } else if ((byte & 0xE0) == 0xA0 && (byte & 0x1F) != 0) {
            parse_ = Parse::read_frame;
            frame_n_ = byte & 0x1F;
            frame_need_ = 2;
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

uint8_t ECamera::answer_for(uint16_t address, size_t length) const {
    for (const auto& [a, answer] : answers_)
        if (a >= address && a < address + length)
            return answer;
    return kAck;
}

bool ECamera::drop_answer(uint16_t address, size_t length) {
    if (drop_answers_ > 0) {
        --drop_answers_;
        return true;
    }
    for (auto& [a, count] : drop_at_) {
        if (count > 0 && a >= address && a < address + length) {
            --count;
            return true;
        }
    }
    return false;
}

void ECamera::handle_write() {
    const uint16_t address = static_cast<uint16_t>(frame_[0] | (frame_[1] << 8));
    const uint16_t crc = static_cast<uint16_t>(frame_[2 + frame_n_] | (frame_[3 + frame_n_] << 8));
    if (drop_answer(address, frame_n_))
        return;
    if (crc16(0xFFFF, frame_.data(), 2 + frame_n_) != crc) {
        send({kChecksumError});
        return;
    }
    const uint8_t answer = answer_for(address, frame_n_);
    send({answer});
    if (answer != kAck)
        return;
    for (size_t i = 0; i < frame_n_; ++i) {
        const uint16_t a = static_cast<uint16_t>(address + i);
        if (a == kCommandRegister)
            command(frame_[2 + i]);
        else
            store(a, frame_[2 + i]);
    }
}

void ECamera::handle_read() {
    const uint16_t address = static_cast<uint16_t>(frame_[0] | (frame_[1] << 8));
    if (drop_answer(address, frame_n_))
        return;
    const uint8_t answer = answer_for(address, frame_n_);
    if (answer != kAck) {
        send({answer});
        return;
    }
    std::vector<uint8_t> data(frame_.begin(), frame_.begin() + 2);
    for (size_t i = 0; i < frame_n_; ++i)
        data.push_back(load(static_cast<uint16_t>(address + i)));
    uint16_t crc = crc16(0xFFFF, data.data(), data.size());
    if (corrupt_crc_ > 0) {
        --corrupt_crc_;
        crc ^= 0x5A5A;
    }
    std::vector<uint8_t> body(data.begin() + 2, data.end());
    body.push_back(static_cast<uint8_t>(crc));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    send({kAck});
    if (short_answers_ > 0) {
        --short_answers_;
        const size_t keep = body.size() - std::min(body.size(), static_cast<size_t>(withheld_));
        std::vector<uint8_t> rest(body.begin() + static_cast<std::ptrdiff_t>(keep), body.end());
        body.resize(keep);
        send(std::move(body));
        if (withheld_late_)
            send(std::move(rest));
        return;
    }
    send(std::move(body));
}

void ECamera::command(uint8_t value) {
    commands_.push_back(value);
    for (const auto& r : kRates) {
        const int bit = &r - kRates;
        if (value == r.query) {
            memory_[kCommandRegister] = (camera_rates_ & (1 << bit)) ? r.answer : 0;
            return;
        }
        if (value == r.set) {
            memory_[kCommandRegister] = value;
            if (camera_rates_ & (1 << bit)) {
                // The acknowledgement already went out at the old rate.
                baud_ = r.baud;
                confirm_pending_ = r.baud != 9600;
                confirm_since_ = platform::clock::now_ms();
            }
            return;
        }
    }
    switch (value) {
    case kRequestConfirmation:
        memory_[kCommandRegister] = refuse_confirmation_ ? value : kConfirmed;
        return;
    case kConfirm:
        confirm_pending_ = false;
        memory_[kCommandRegister] = value;
        return;
    case kStoreDefaults:
        defaults_ = memory_;
        return;
    case kReset:
    case kBoardReset:
        memory_ = defaults_;
        baud_ = 9600;
        confirm_pending_ = false;
        return;
    case kFactoryReset:
        memory_ = factory_;
        defaults_ = factory_;
        baud_ = 9600;
        confirm_pending_ = false;
        return;
    default:
        memory_[kCommandRegister] = value;
    }
}

void register_ecam(const std::string& name, const Header& header, ECamera** created) {
    platform::serlink::register_simulator(name, [header, created] {
        auto camera = std::make_unique<ECamera>(header);
        if (created)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::ecam
