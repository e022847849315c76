// The scripted answer device, registered by name with one process-wide script, and the recorder
// that wraps a simulated camera and keeps every turn of its traffic as a script.
#include "simulators/answers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace simulators::answers {

namespace {

// The one script and the place reached in it, guarded by `lock`. `turns` holds the parsed answers,
// `next_turn` the first not yet released; `ready` collects released bytes, of which the first
// `read` have been handed out, so `read` never exceeds `ready.size()`.
struct Script {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> turns;
    size_t next_turn = 0;
    std::vector<uint8_t> ready;
    size_t read = 0;
    size_t burst = 64;

    // The caller holds `lock`. The turn is appended, so bytes still unread from earlier turns go
    // out first; once the turns are used up, this adds nothing.
    void release_turn() {
        if (next_turn < turns.size()) {
            const auto& turn = turns[next_turn++];
            ready.insert(ready.end(), turn.begin(), turn.end());
        }
    }
};

Script& script() {
    static Script s;
    return s;
}

// Keeps no state of its own: every instance works on the shared script, and opening the port
// rewinds it to the first turn.
class AnswerDevice : public platform::serlink::SimulatedDevice {
public:
    void port_opened() override {
        Script& s = script();
        std::lock_guard<std::mutex> guard(s.lock);
        s.next_turn = 0;
        s.ready.clear();
        s.read = 0;
        s.release_turn();
    }
    void receive(const uint8_t*, size_t, int) override {
        Script& s = script();
        std::lock_guard<std::mutex> guard(s.lock);
        s.release_turn();
    }
    size_t transmit(uint8_t* out, size_t max) override {
        Script& s = script();
        std::lock_guard<std::mutex> guard(s.lock);
        // With 100 bytes ready, a burst of 64 and a large `max`, successive calls return 64, 36
        // and then 0.
        const size_t n = std::min({max, s.burst, s.ready.size() - s.read});
        if (n > 0)
            std::memcpy(out, s.ready.data() + s.read, n);
        s.read += n;
        return n;
    }
};

class Recorder : public platform::serlink::SimulatedDevice {
public:
    Recorder(std::shared_ptr<SimulatedDevice> camera, std::shared_ptr<Recording> recording)
        : camera_(std::move(camera)), recording_(std::move(recording)) {
        // Starts with one empty turn, which takes what the camera sends before the first write and
        // gives `transmit` a `back()` to append to.
        recording_->turns.assign(1, {});
    }
    void port_opened() override { camera_->port_opened(); }
    void port_closed() override { camera_->port_closed(); }
    void receive(const uint8_t* bytes, size_t count, int baud) override {
        // Opened before the camera sees the bytes, so that its answer lands in the new turn.
        recording_->turns.emplace_back();
        camera_->receive(bytes, count, baud);
    }
    size_t transmit(uint8_t* out, size_t max) override {
        const size_t n = camera_->transmit(out, max);
        recording_->turns.back().insert(recording_->turns.back().end(), out, out + n);
        return n;
    }
    int supported_baud_mask() const override { return camera_->supported_baud_mask(); }
    int port_status() const override { return camera_->port_status(); }

private:
    std::shared_ptr<SimulatedDevice> camera_;
    std::shared_ptr<Recording> recording_;
};

} // namespace

void register_answers(const std::string& name) {
    platform::serlink::register_simulator(name, [] { return std::make_unique<AnswerDevice>(); });
}

void set_answers(const uint8_t* bytes, size_t size, size_t burst) {
    Script& s = script();
    std::lock_guard<std::mutex> guard(s.lock);
    s.turns.clear();
    // The bytes 02 00 41 42 05 00 43 give the turns {41 42} and {43}: the second promises five
    // bytes but only one is left.
    for (size_t at = 0; at < size;) {
        size_t n = bytes[at];
        if (at + 1 < size)
            n |= size_t{bytes[at + 1]} << 8;
        at += 2;
        n = std::min(n, size > at ? size - at : 0);
        // After a length cut to one byte, `at` is already past `size`; the clamp keeps the
        // pointers within the script and the turn is empty.
        s.turns.emplace_back(bytes + std::min(at, size), bytes + std::min(at, size) + n);
        at += n;
    }
    s.next_turn = 0;
    s.ready.clear();
    s.read = 0;
    // A burst of 0 would make every read return nothing.
    s.burst = std::max<size_t>(burst, 1);
}

std::vector<uint8_t> Recording::script() const {
    std::vector<uint8_t> out;
    // An empty turn still writes a zero length, so later answers stay matched to their writes.
    for (const auto& turn : turns) {
        // A turn longer than a length can say goes on in turns that follow empty writes.
        for (size_t at = 0; at == 0 || at < turn.size(); at += 0xFFFF) {
            // A turn of 70000 bytes becomes pieces of 65535 and 4465.
            const size_t n = std::min<size_t>(turn.size() - at, 0xFFFF);
            out.push_back(static_cast<uint8_t>(n));
            out.push_back(static_cast<uint8_t>(n >> 8));
            out.insert(out.end(), turn.begin() + at, turn.begin() + at + n);
        }
    }
    return out;
}

void register_recorder(const std::string& name,
                       std::shared_ptr<platform::serlink::SimulatedDevice> camera,
                       std::shared_ptr<Recording> recording) {
    platform::serlink::register_simulator(
        name, [camera, recording] { return std::make_unique<Recorder>(camera, recording); });
}

} // namespace simulators::answers
