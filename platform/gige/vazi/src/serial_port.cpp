// The serial port over the device's registers: open and close, the receive buffer, writes and
// reads through the rings, and the echo sinks that hear both ways.
#include "vazi/serial_port.h"

#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kCapacity = 0x00, kTxHead = 0x04, kTxTail = 0x08, kRxHead = 0x0C,
                       kRxTail = 0x10, kRings = 0x100;
constexpr std::uint32_t kMaxCapacity = 4096;
constexpr std::uint32_t kWord = 4; // the device's memory is read and written in 32-bit words

// One step of a poll loop that has waited `waited_ms` so far: short steps first, longer ones
// when nothing comes. The device answers in real time, so under a virtual clock each step also
// gives it a moment of real time.
void pause(std::uint64_t waited_ms) {
    const std::uint64_t step = waited_ms < 10 ? 1 : waited_ms < 200 ? 10 : 50;
    if (platform::clock::is_virtual())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    platform::clock::sleep_ms(step);
}

// The process's echo sinks; held while they run, so an unregistration waits for a call.
std::recursive_mutex g_echo_mutex;
std::vector<PvDeviceSerialPortEchoSink*> g_echo_sinks;

template <class Fn>
void echo(Fn&& fn) {
    std::lock_guard lock(g_echo_mutex);
    for (PvDeviceSerialPortEchoSink* sink : g_echo_sinks)
        fn(*sink);
}

} // namespace

PvDeviceSerialPortEchoSink::~PvDeviceSerialPortEchoSink() = default;
void PvDeviceSerialPortEchoSink::OnSerialTransmit(const PvString&, std::uint32_t,
                                                  const std::uint8_t*, std::uint32_t) {}
void PvDeviceSerialPortEchoSink::OnSerialReceive(const PvString&, std::uint32_t,
                                                 const std::uint8_t*, std::uint32_t,
                                                 std::uint64_t) {}
void PvDeviceSerialPortEchoSink::OnSerialFlush(const PvString&, std::uint32_t) {}

PvResult PvDeviceSerialPort::RegisterEchoSink(PvDeviceSerialPortEchoSink* sink) {
    if (sink == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    std::lock_guard lock(g_echo_mutex);
    if (std::find(g_echo_sinks.begin(), g_echo_sinks.end(), sink) == g_echo_sinks.end())
        g_echo_sinks.push_back(sink);
    return {};
}

PvResult PvDeviceSerialPort::UnregisterEchoSink(PvDeviceSerialPortEchoSink* sink) {
    std::lock_guard lock(g_echo_mutex);
    auto it = std::find(g_echo_sinks.begin(), g_echo_sinks.end(), sink);
    if (it == g_echo_sinks.end())
        return {PvResult::Code::NOT_FOUND, "the sink is not registered"};
    g_echo_sinks.erase(it);
    return {};
}

bool PvDeviceSerialPort::IsSupported(PvDeviceAdapter* adapter, std::uint32_t port) {
    if (adapter == nullptr || port != PvDeviceSerial0)
        return false;
    auto* gev = dynamic_cast<PvDeviceGEV*>(adapter->device());
    std::int64_t base = 0;
    return gev != nullptr && gev->IsConnected() &&
           gev->GetParameters()->GetIntegerValue("SerialPortRegisterBase", base).IsOK();
}

struct PvDeviceSerialPort::Impl {
    PvDeviceGEV* device = nullptr;
    std::int64_t base = 0;
    std::uint32_t capacity = 0;
    std::uint32_t rx_buffer = 1024;
    std::uint32_t answer_timeout_ms = 1000;
    PvString name; // the device, for the echo

    PvResult reg(std::int64_t offset, std::uint32_t& value) {
        return device->ReadRegister(base + offset, value);
    }
    PvResult set(std::int64_t offset, std::uint32_t value) {
        return device->WriteRegister(base + offset, value);
    }
    // Copies `n` bytes between a ring and memory, across the ring's end when needed.
    PvResult ring(std::int64_t ring_base, std::uint32_t position, std::uint8_t* data,
                  std::uint32_t n, bool write) {
        const std::uint32_t start = position % capacity;
        const std::uint32_t first = std::min(n, capacity - start);
        PvResult r = span(ring_base, start, data, first, write);
        if (r.IsOK() && first < n)
            r = span(ring_base, 0, data + first, n - first, write);
        return r;
    }

    // `n` bytes at `offset` of a ring, which they do not cross. The device's memory is reached in
    // whole aligned words only, as its control protocol takes them: a write that begins or ends
    // inside a word first reads that word, so that the bytes around the new ones go back as they
    // were (not as the padding a shorter access would send), and since the capacity is a
    // multiple of the word, no access reaches past the ring's end.
    PvResult span(std::int64_t ring_base, std::uint32_t offset, std::uint8_t* data, std::uint32_t n,
                  bool write) {
        if (n == 0)
            return {};
        const std::uint32_t low = offset & ~(kWord - 1);
        const std::uint32_t high = (offset + n + kWord - 1) & ~(kWord - 1);
        std::vector<std::uint8_t> words(high - low);
        PvResult r;
        if (!write) {
            r = device->ReadMemory(ring_base + low, words.data(), high - low);
            if (r.IsOK())
                std::copy_n(words.begin() + (offset - low), n, data);
            return r;
        }
        const bool head = low < offset;      // the first word holds bytes before the new ones
        const bool tail = offset + n < high; // the last word holds bytes after them
        if (head)
            r = device->ReadMemory(ring_base + low, words.data(), kWord);
        if (r.IsOK() && tail && !(head && high - low == kWord)) // one word: read already
            r = device->ReadMemory(ring_base + high - kWord, words.data() + (high - kWord - low),
                                   kWord);
        if (!r.IsOK())
            return r;
        std::copy_n(data, n, words.begin() + (offset - low));
        return device->WriteMemory(ring_base + low, words.data(), high - low);
    }
};

PvDeviceSerialPort::PvDeviceSerialPort() : impl_(std::make_unique<Impl>()) {}
PvDeviceSerialPort::~PvDeviceSerialPort() = default;

PvResult PvDeviceSerialPort::Open(PvDeviceAdapter* adapter, PvDeviceSerial port) {
    if (impl_->device != nullptr)
        return {PvResult::Code::STATE_ERROR, "the port is open already"};
    if (adapter == nullptr || adapter->device() == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device"};
    if (port != PvDeviceSerial0)
        return {PvResult::Code::NOT_SUPPORTED, "only serial port 0"};
    auto* gev = dynamic_cast<PvDeviceGEV*>(adapter->device());
    if (gev == nullptr)
        return {PvResult::Code::NOT_SUPPORTED, "only GigE Vision devices have a serial port"};
    if (!gev->IsConnected())
        return {PvResult::Code::NOT_CONNECTED, "the device is not connected"};
    std::int64_t base = 0;
    if (!gev->GetParameters()->GetIntegerValue("SerialPortRegisterBase", base).IsOK())
        return {PvResult::Code::NOT_SUPPORTED, "the device has no serial port"};
    Impl probe;
    probe.device = gev;
    probe.base = base;
    std::uint32_t capacity = 0, rx_head = 0;
    PvResult r = probe.reg(kCapacity, capacity);
    if (r.IsOK() && (capacity == 0 || capacity > kMaxCapacity || capacity % kWord != 0))
        r = PvResult(PvResult::Code::NOT_SUPPORTED, "the device's serial port is not usable");
    if (r.IsOK())
        r = probe.reg(kRxHead, rx_head);
    if (r.IsOK())
        r = probe.set(kRxTail, rx_head); // what came before the open is not ours
    if (!r.IsOK())
        return r;
    std::int64_t answer = 0;
    if (gev->GetCommunicationParameters()->GetIntegerValue("AnswerTimeout", answer).IsOK())
        probe.answer_timeout_ms = static_cast<std::uint32_t>(std::max<std::int64_t>(answer, 0));
    probe.capacity = capacity;
    probe.rx_buffer = impl_->rx_buffer;
    probe.name = gev->GetIPAddress();
    *impl_ = probe;
    return {};
}

PvResult PvDeviceSerialPort::Close() {
    if (impl_->device == nullptr)
        return {PvResult::Code::STATE_ERROR, "the port is not open"};
    impl_->device = nullptr;
    return {};
}

bool PvDeviceSerialPort::IsOpened() const {
    return impl_->device != nullptr;
}

PvResult PvDeviceSerialPort::SetRxBufferSize(std::uint32_t size) {
    if (size == 0)
        return PvResult::Code::INVALID_PARAMETER;
    impl_->rx_buffer = size;
    return {};
}

std::uint32_t PvDeviceSerialPort::GetRxBufferSize() const {
    return impl_->rx_buffer;
}

PvResult PvDeviceSerialPort::GetRxBytesReady(std::uint32_t& count) {
    count = 0;
    if (impl_->device == nullptr)
        return {PvResult::Code::STATE_ERROR, "the port is not open"};
    std::uint32_t head = 0, tail = 0;
    PvResult r = impl_->reg(kRxHead, head);
    if (r.IsOK())
        r = impl_->reg(kRxTail, tail);
    if (r.IsOK())
        count = std::min(head - tail, impl_->capacity);
    return r;
}

PvResult PvDeviceSerialPort::FlushRxBuffer() {
    if (impl_->device == nullptr)
        return {PvResult::Code::STATE_ERROR, "the port is not open"};
    std::uint32_t head = 0;
    PvResult r = impl_->reg(kRxHead, head);
    if (r.IsOK())
        r = impl_->set(kRxTail, head);
    echo([&](PvDeviceSerialPortEchoSink& s) { s.OnSerialFlush(impl_->name, PvDeviceSerial0); });
    return r;
}

PvResult PvDeviceSerialPort::Write(const std::uint8_t* bytes, std::uint32_t count,
                                   std::uint32_t& written) {
    written = 0;
    if (impl_->device == nullptr)
        return {PvResult::Code::STATE_ERROR, "the port is not open"};
    if (bytes == nullptr && count != 0)
        return PvResult::Code::INVALID_PARAMETER;
    Impl& p = *impl_;
    std::uint32_t head = 0;
    PvResult r = p.reg(kTxHead, head);
    const std::uint64_t start = platform::clock::now_ms();
    while (r.IsOK() && written < count) {
        std::uint32_t tail = 0;
        r = p.reg(kTxTail, tail);
        if (!r.IsOK())
            break;
        const std::uint32_t room = p.capacity - std::min(head - tail, p.capacity);
        if (room == 0) {
            const std::uint64_t waited = platform::clock::now_ms() - start;
            if (waited >= p.answer_timeout_ms)
                return {PvResult::Code::TIMEOUT, "the device takes no more bytes"};
            pause(waited);
            continue;
        }
        const std::uint32_t n = std::min(room, count - written);
        r = p.ring(p.base + kRings, head, const_cast<std::uint8_t*>(bytes + written), n, true);
        if (r.IsOK())
            r = p.set(kTxHead, head + n);
        if (r.IsOK()) {
            head += n;
            written += n;
        }
    }
    if (written > 0)
        echo([&](PvDeviceSerialPortEchoSink& s) {
            s.OnSerialTransmit(p.name, PvDeviceSerial0, bytes, written);
        });
    return r;
}

PvResult PvDeviceSerialPort::Read(std::uint8_t* bytes, std::uint32_t count, std::uint32_t& received,
                                  std::uint32_t timeout_ms) {
    received = 0;
    if (impl_->device == nullptr)
        return {PvResult::Code::STATE_ERROR, "the port is not open"};
    if (bytes == nullptr || count == 0)
        return PvResult::Code::INVALID_PARAMETER;
    Impl& p = *impl_;
    std::uint32_t tail = 0;
    PvResult r = p.reg(kRxTail, tail);
    const std::uint64_t start = platform::clock::now_ms();
    while (r.IsOK()) {
        std::uint32_t head = 0;
        r = p.reg(kRxHead, head);
        if (!r.IsOK())
            break;
        const std::uint32_t ready = std::min(head - tail, p.capacity);
        if (ready > 0) {
            const std::uint32_t n = std::min({ready, count, p.rx_buffer});
            r = p.ring(p.base + kRings + p.capacity, tail, bytes, n, false);
            if (r.IsOK())
                r = p.set(kRxTail, tail + n);
            if (r.IsOK()) {
                received = n;
                echo([&](PvDeviceSerialPortEchoSink& s) {
                    s.OnSerialReceive(p.name, PvDeviceSerial0, bytes, n, platform::clock::now_ms());
                });
            }
            return r;
        }
        const std::uint64_t waited = platform::clock::now_ms() - start;
        if (waited >= timeout_ms) {
            echo([&](PvDeviceSerialPortEchoSink& s) {
                s.OnSerialReceive(p.name, PvDeviceSerial0, bytes, 0, platform::clock::now_ms());
            });
            return PvResult::Code::TIMEOUT;
        }
        pause(waited);
    }
    return r;
}
