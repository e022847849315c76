// The board's control side: vendor requests, the FPGA configuration, the register file with its
// log, trigger and scaling registers, and the UART to a scripted camera.
#include "usb2board/control.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace usb2board {

namespace {

// Bits of register 1, which read_register() puts together with kUartLoaded on each read.
constexpr uint8_t kTxBusy = 0x02;
constexpr uint8_t kRxEmpty = 0x04;

// Low byte first, stopping at the end of the buffer: 0x1234 in 2 bytes becomes 34 12, and a 1-byte
// buffer gets only 34.
void put(uint8_t* data, uint32_t length, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes && i < length; ++i)
        data[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// Entries are used up in the order they are added; a later command is not recognised before the
// earlier ones have been received.
void ScriptedCamera::expect(std::string command, std::string reply) {
    script_.emplace_back(std::move(command), std::move(reply));
}

// Only the end of the gathered bytes has to match, so stray bytes before a command do no harm:
// with "A?" expected, "xA?" is answered at the "?". Without a match the bytes go on gathering.
std::vector<uint8_t> ScriptedCamera::receive(uint8_t byte) {
    pending_.push_back(static_cast<char>(byte));
    all_.push_back(static_cast<char>(byte));
    if (script_.empty() || !pending_.ends_with(script_.front().first))
        return {};
    const std::string reply = script_.front().second;
    script_.pop_front();
    pending_.clear();
    return {reply.begin(), reply.end()};
}

BoardControl::BoardControl(uint8_t board_number, uint8_t address)
    : board_number_(board_number), address_(address) {}

// Returns false only for an unknown request; a refused FPGA step still returns true and reports
// its status in the data. The lock is held for the whole request, as the register helpers expect.
bool BoardControl::answer(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                          uint8_t* data, uint32_t length) {
    const bool in = (request_type & 0x80) != 0;
    // Cleared first, so bytes beyond a short answer read as 0.
    if (in && data)
        std::memset(data, 0, length);
    std::lock_guard lock(m_);
    // Device-to-host answers only: host-to-device data is the caller's.
    auto put = [&](uint8_t* d, uint32_t n, uint32_t v, uint32_t bytes) {
        if (in && d)
            usb2board::put(d, n, v, bytes);
    };
    auto word = [&](uint32_t bytes) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < bytes && i < length && data; ++i)
            v |= uint32_t(data[i]) << (8 * i);
        return v;
    };
    switch (request) {
    case 0x42:
        put(data, length, firmware_, 2);
        return true;
    case 0x44:
        put(data, length, board_number_, 1);
        return true;
    // Begins an FPGA configuration. An injected pair supplies the status for this request and the
    // one for the matching 0x52; without one both are 0. A nonzero begin status keeps the previous
    // data and UART state, but the blocks that follow are ignored.
    case 0x50: {
        int16_t begin = 0;
        end_status_ = 0;
        if (!fpga_statuses_.empty()) {
            begin = fpga_statuses_.front().first;
            end_status_ = fpga_statuses_.front().second;
            fpga_statuses_.pop_front();
        }
        configuring_ = begin == 0;
        if (configuring_) {
            colour_design_ = false;
            fpga_data_.clear();
            uart_loaded_ = false;
        }
        put(data, length, static_cast<uint16_t>(begin), 2);
        return true;
    }
    case 0x51:
        if (configuring_ && data)
            fpga_data_.insert(fpga_data_.end(), data, data + length);
        return true;
    // Ends the configuration. It fails with 1 if none was begun, no data came or the first byte is
    // not 0xFF; an injected end status takes precedence over that 1.
    case 0x52: {
        int16_t status = end_status_;
        if (!configuring_ || fpga_data_.empty() || fpga_data_[0] != 0xFF)
            status = status ? status : 1;
        // Only a successful end counts as a configuration and decides whether the UART is present.
        if (status == 0) {
            ++configurations_;
            uart_loaded_ = has_uart_;
        }
        // Cleared on failure too, so another 0x52 fails until a new 0x50 succeeds.
        configuring_ = false;
        put(data, length, static_cast<uint16_t>(status), 2);
        return true;
    }
    case 0x61:
    case 0x62:
    case 0x65:
        return true;
    case 0x70:
        write_register(static_cast<uint8_t>(index), 1, value & 0xFF);
        return true;
    case 0x71:
        put(data, length, read_register(static_cast<uint8_t>(index)), 1);
        return true;
    case 0x72:
        // Other lengths are accepted without writing anything.
        if (length >= 2 && length <= 4)
            write_register(static_cast<uint8_t>(index), static_cast<uint8_t>(length), word(length));
        return true;
    case 0x73:
        put(data, length, read_register32(static_cast<uint8_t>(index)), 4);
        return true;
    case 0x8F:
        put(data, length, address_, 1);
        return true;
    case 0x90:
        stream_mode_ = value;
        return true;
    default:
        return false;
    }
}

// The caller holds m_. Side effects depend on the first register alone: a 4-byte write at 30 also
// fills register 32 but does not set the scaling value. Bytes that would fall past register 255
// are dropped.
void BoardControl::write_register(uint8_t r, uint8_t width, uint32_t value) {
    log_.push_back({r, width, value});
    if (width == 1)
        registers_[r] = static_cast<uint8_t>(value);
    else
        for (uint32_t i = 0; i < width && r + i < 256; ++i)
            registers_[r + i] = static_cast<uint8_t>(value >> (8 * i));
    switch (r) {
    case 8:
        divisor_ = static_cast<uint16_t>(value);
        break;
    case 11:
        if (value & 1)
            rx_.clear();
        break;
    case 15: {
        // A byte is sent only while register 10 is nonzero. Without a camera it is still recorded,
        // but no reply follows.
        if (!registers_[10])
            break;
        const uint8_t byte = static_cast<uint8_t>(value);
        sent_.push_back(byte);
        if (!camera_)
            break;
        // All bytes of a reply share one arrival time: with a latency of 5, a command finished at
        // 100 is answered at 105.
        const uint64_t at = platform::clock::now_ms() + latency_ms_;
        for (uint8_t b : camera_->receive(byte))
            rx_.push_back({at, b});
        break;
    }
    case 19:
        if (live_) {
            // Registers 24-25 and 26-27 hold the line and frame sizes less one, so they must be
            // written before register 19. Values 511 and 479 give 1024 * 480 = 491520 bytes, or
            // 1474560 with the colour design. Bit 0 clear gives 0, which stops the frames.
            const uint32_t line = 2 * (uint32_t(registers_[24] | registers_[25] << 8) + 1);
            const uint32_t lines = uint32_t(registers_[26] | registers_[27] << 8) + 1;
            live_change_ = (value & 1) ? line * lines * (colour_design_ ? 3 : 1) : 0;
        }
        break;
    case 30:
        // Only a one-byte write marks the design as colour, and the mark lasts until the next
        // configuration begins.
        if (width == 1)
            colour_design_ = true;
        break;
    case 32:
        // Held until a write to 36 (red) or 37 (blue) stores it under the index in register 31, so
        // registers 31 and 32 have to be written first.
        scaling_value_ = value & 0xFFFFFF;
        break;
    case 36:
        red_[registers_[31]] = scaling_value_;
        break;
    case 37:
        blue_[registers_[31]] = scaling_value_;
        break;
    case 58:
        // Register 62 selects the trigger register and must be written first; only numbers 0 to 22
        // are stored.
        if (registers_[62] < 23)
            trigger_[registers_[62]] = value;
        break;
    default:
        break;
    }
}

// The caller holds m_. Reading has side effects: register 1 counts the read, and register 15 takes
// a byte from the receive queue.
uint8_t BoardControl::read_register(uint8_t r) {
    const uint64_t now = platform::clock::now_ms();
    // Only the front byte is tested, so bytes keep their order and later ones wait behind it.
    const bool ready = !rx_.empty() && rx_.front().at_ms <= now;
    switch (r) {
    case 1: {
        ++status_reads_;
        uint8_t v = uart_loaded_ ? kUartLoaded : 0;
        if (stuck_)
            v |= kTxBusy;
        if (!ready)
            v |= kRxEmpty;
        return v;
    }
    case 3:
        return link_;
    case 15: {
        // An empty queue also reads as 0, so only kRxEmpty in register 1 tells a received zero
        // from no data.
        if (!ready)
            return 0;
        const uint8_t b = rx_.front().byte;
        rx_.pop_front();
        return b;
    }
    default:
        return registers_[r];
    }
}

// Register 30 returns the frame period instead of the stored bytes. Other reads come straight from
// the register file, so a read that covers register 15 takes no received byte.
uint32_t BoardControl::read_register32(uint8_t r) {
    if (r == 30)
        return frame_period_;
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4 && r + i < 256; ++i)
        v |= uint32_t(registers_[r + i]) << (8 * i);
    return v;
}

void BoardControl::set_firmware_version(uint16_t v) {
    std::lock_guard lock(m_);
    firmware_ = v;
}

void BoardControl::set_board_number(uint8_t n) {
    std::lock_guard lock(m_);
    board_number_ = n;
}

void BoardControl::inject_fpga_status(int16_t begin, int16_t end) {
    std::lock_guard lock(m_);
    fpga_statuses_.emplace_back(begin, end);
}

// Takes effect at the next successful configuration; set_uart_loaded() changes the present state
// at once.
void BoardControl::set_configuration_has_uart(bool has) {
    std::lock_guard lock(m_);
    has_uart_ = has;
}

void BoardControl::set_uart_loaded(bool loaded) {
    std::lock_guard lock(m_);
    uart_loaded_ = loaded;
}

bool BoardControl::uart_loaded() const {
    std::lock_guard lock(m_);
    return uart_loaded_;
}

uint32_t BoardControl::fpga_configurations() const {
    std::lock_guard lock(m_);
    return configurations_;
}

std::vector<uint8_t> BoardControl::fpga_data() const {
    std::lock_guard lock(m_);
    return fpga_data_;
}

void BoardControl::set_camera_link(bool clock, uint8_t link_bits) {
    std::lock_guard lock(m_);
    // The clock is bit 0 and the four link bits move up to bits 1-4: clock on with 0x07 gives
    // 0x0F.
    link_ = static_cast<uint8_t>((clock ? 1 : 0) | ((link_bits & 0x0F) << 1));
}

void BoardControl::set_live_camera(bool on) {
    std::lock_guard lock(m_);
    live_ = on;
    // Drops a change not yet collected, so a start or stop from before the switch is not acted on.
    live_change_.reset();
}

// Emptied as it is read, so each change is acted on once. Only the latest waits here, and 0 (stop)
// differs from no value.
std::optional<uint32_t> BoardControl::take_live_change() {
    std::lock_guard lock(m_);
    return std::exchange(live_change_, std::nullopt);
}

void BoardControl::set_inputs(uint8_t bits, bool trigger_busy) {
    std::lock_guard lock(m_);
    // Replaces the whole register: inputs 2 with the trigger busy give 0x82.
    registers_[4] = static_cast<uint8_t>((bits & 3) | (trigger_busy ? 0x80 : 0));
}

void BoardControl::set_frame_period(uint32_t ticks) {
    std::lock_guard lock(m_);
    frame_period_ = ticks;
}

uint32_t BoardControl::trigger_register(uint8_t n) const {
    std::lock_guard lock(m_);
    return n < 23 ? trigger_[n] : 0;
}

uint32_t BoardControl::red_scaling(uint8_t index) const {
    std::lock_guard lock(m_);
    auto it = red_.find(index);
    return it == red_.end() ? 0 : it->second;
}

uint32_t BoardControl::blue_scaling(uint8_t index) const {
    std::lock_guard lock(m_);
    auto it = blue_.find(index);
    return it == blue_.end() ? 0 : it->second;
}

uint32_t BoardControl::stream_mode_word() const {
    std::lock_guard lock(m_);
    return stream_mode_;
}

// Reads the stored byte without the side effects of read_register(), so a test can look without
// taking a received byte.
uint8_t BoardControl::reg(uint8_t r) const {
    std::lock_guard lock(m_);
    return registers_[r];
}

std::vector<RegisterWrite> BoardControl::register_log() const {
    std::lock_guard lock(m_);
    return log_;
}

void BoardControl::clear_register_log() {
    std::lock_guard lock(m_);
    log_.clear();
}

// Replies already queued keep their arrival time; the new latency applies to bytes sent from now
// on.
void BoardControl::attach_camera(std::shared_ptr<SerialCamera> camera, uint64_t latency_ms) {
    std::lock_guard lock(m_);
    camera_ = std::move(camera);
    latency_ms_ = latency_ms;
}

void BoardControl::set_transmitter_stuck(bool stuck) {
    std::lock_guard lock(m_);
    stuck_ = stuck;
}

uint16_t BoardControl::uart_divisor() const {
    std::lock_guard lock(m_);
    return divisor_;
}

bool BoardControl::uart_enabled() const {
    std::lock_guard lock(m_);
    return registers_[10] != 0;
}

std::vector<uint8_t> BoardControl::uart_sent() const {
    std::lock_guard lock(m_);
    return sent_;
}

uint32_t BoardControl::status_reads() const {
    std::lock_guard lock(m_);
    return status_reads_;
}

// Fields 'a' to 'd' have a two-byte length, high byte first, that counts the closing zero: the 11
// characters of field 'b' give 00 0C. The data field 'e' has a four-byte length instead and no
// closing zero.
std::vector<uint8_t> synthetic_bit_file(const std::vector<uint8_t>& data,
                                        const std::string& design) {
    std::vector<uint8_t> f = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                              0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
    auto field = [&](char key, const std::string& text) {
        f.push_back(static_cast<uint8_t>(key));
        const size_t n = text.size() + 1;
        f.push_back(static_cast<uint8_t>(n >> 8));
        f.push_back(static_cast<uint8_t>(n));
        f.insert(f.end(), text.begin(), text.end());
        f.push_back(0);
    };
    field('a', design);
    field('b', "2s300epq208");
    field('c', "2026/12/17");
    field('d', "07:00:00");
    f.push_back('e');
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        f.push_back(static_cast<uint8_t>(n >> shift));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

std::vector<uint8_t> synthetic_configuration(uint32_t n) {
    std::vector<uint8_t> d(n);
    for (uint32_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(i * 7 + 3);
    // Request 0x52 accepts only data that starts with 0xFF, while the pattern would start with 3.
    // With n = 0 the result is empty, which 0x52 refuses.
    if (n)
        d[0] = 0xFF;
    return d;
}

} // namespace usb2board
