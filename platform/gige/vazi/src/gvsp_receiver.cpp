// The stream receivers of the vAZI layer: the GigE core's own stream, and the layer's receiver of
// stream packets on a socket of its own, each reassembling blocks into the queued buffers.
#include "addresses.h"
#include "block_sequence.h"
#include "datagram_source.h"
#include "platform/clock.h"
#include "platform/udp_socket.h"
#include "stream_receiver.h"
#include "vazi/gvsp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gige = platform::gige;

namespace vazi::detail {
namespace {

// The core counts a GigE Vision block that found no buffer once for each of its packets, and
// never hands its block ID out. So the blocks dropped for want of a buffer are the block IDs
// skipped between two blocks handed out while packets found no buffer meanwhile (a block lost
// whole on the way comes with no such packets). USB3 Vision streams count blocks already.
class CoreStream final : public StreamReceiver {
public:
    CoreStream(std::unique_ptr<gige::Stream> core, bool packet_socket, bool gige)
        : core_(std::move(core)), packet_socket_(packet_socket), by_packet_(gige),
          underruns_seen_(core_->underruns()) {}
    void add_buffer(std::size_t size, void* memory, std::uintptr_t tag) override {
        std::lock_guard lock(sizing_);
        core_->add_buffer(size, memory, tag);
        largest_buffer_ = std::max(largest_buffer_, size);
    }
    void clear_buffers() override { core_->clear_buffers(); }
    gige::Status pop(std::uint32_t timeout_ms, gige::Frame& frame, std::uint64_t& dropped_before,
                     const std::function<bool()>& give_up) override {
        dropped_before = 0;
        const gige::Status s = core_->pop(timeout_ms, frame, give_up);
        if (s == gige::status::timeout)
            return s;
        if (!packet_socket_)
            count(frame.size);
        std::lock_guard lock(counts_);
        if (!by_packet_) { // the core counts blocks
            const std::uint64_t underruns = core_->underruns();
            dropped_before = underruns > underruns_seen_ ? underruns - underruns_seen_ : 0;
            underruns_seen_ = underruns;
        } else {
            dropped_before = dropped_by_packets(frame, s);
        }
        dropped_ += dropped_before;
        return s;
    }
    void wake() override { core_->wake(); }
    void requeue(const gige::Frame& frame) override { core_->requeue(frame); }
    void discard(const gige::Frame& frame) override { gige::Stream::discard(frame); }
    gige::StreamStatistics statistics() const override {
        gige::StreamStatistics s = core_->statistics();
        std::lock_guard lock(counts_);
        s.underruns = dropped_ + dropped_since();
        return s;
    }
    void restart_counts() override {
        std::lock_guard lock(counts_);
        sequence_.reset();
        underruns_seen_ = core_->underruns();
    }
    std::uint16_t port() const override { return core_->port(); }
    void set_packet_resend(bool on) override { core_->set_packet_resend(on); }
    void set_packet_timeout(std::uint32_t ms) override { core_->set_packet_timeout(ms); }
    void set_frame_retention(std::uint32_t ms) override { core_->set_frame_retention(ms); }
    bool fast_path() const override { return packet_socket_; }

private:
    // A GigE Vision core counts every packet that found no buffer, also those of blocks after
    // the one handed out (they came while its buffer waited to be taken). The packets counted
    // between the starts of two blocks handed out tell that the block IDs skipped between them
    // were dropped here rather than lost on the way; those counted since the start of the last
    // are the blocks dropped after it. With `counts_` held.
    std::uint64_t dropped_by_packets(const gige::Frame& frame, gige::Status s) {
        const bool first = !sequence_.started();
        const std::uint64_t skipped = sequence_.advance(frame.frameId, s == gige::status::ok);
        if (s == gige::status::ok && frame.size != 0)
            block_packets_ = core_->block_packets(frame.size);
        const std::optional<std::uint64_t> underruns_at_start = core_->underruns_at_start(frame);
        if (!underruns_at_start) { // the start was not seen: what the count says by now
            const std::uint64_t underruns = core_->underruns();
            const bool grew = underruns > underruns_seen_;
            underruns_seen_ = underruns;
            return skipped != 0 && grew ? skipped : 0;
        }
        const std::uint64_t at_start = *underruns_at_start;
        const std::uint64_t packets = at_start > underruns_seen_ ? at_start - underruns_seen_ : 0;
        underruns_seen_ = std::max(underruns_seen_, at_start);
        if (first) { // blocks dropped before the first since a restart have no IDs to skip
            // An incomplete block may have lost its own first packets that way.
            const std::uint64_t own =
                s == gige::status::ok ? 0 : std::max<std::uint64_t>(block_packets_, 1) - 1;
            return blocks_of(packets > own ? packets - own : 0);
        }
        return skipped != 0 && packets != 0 ? skipped : 0;
    }
    // Blocks of `packets`, each of the packets of the last whole block; a block partly lost on
    // the way still counts once.
    std::uint64_t blocks_of(std::uint64_t packets) const {
        const std::uint64_t per_block = std::max<std::uint64_t>(block_packets_, 1);
        return (packets + per_block - 1) / per_block;
    }
    // Blocks dropped since the last block handed out began, which no block has told of yet (the
    // last of a Play, say); with `counts_` held.
    std::uint64_t dropped_since() const {
        const std::uint64_t underruns = core_->underruns();
        const std::uint64_t since = underruns > underruns_seen_ ? underruns - underruns_seen_ : 0;
        return by_packet_ ? blocks_of(since) : since;
    }

    // The socket's receive buffer follows the rate as well as the frame size the core sizes it
    // for (the packet socket has a ring of the core's own).
    void count(std::size_t bytes) {
        std::lock_guard lock(sizing_);
        window_bytes_ += bytes;
        const auto now = std::chrono::steady_clock::now();
        const double span = std::chrono::duration<double>(now - window_start_).count();
        if (span < 0.25)
            return;
        const std::size_t wanted =
            receive_buffer_bytes(largest_buffer_, static_cast<double>(window_bytes_) / span);
        window_bytes_ = 0;
        window_start_ = now;
        if (wanted > requested_ && wanted > core_->socket_buffer()) {
            requested_ = wanted;
            core_->set_socket_buffer(wanted);
        }
    }

    std::unique_ptr<gige::Stream> core_;
    bool packet_socket_;
    bool by_packet_;
    // The core's underruns seen and the IDs handed out: the retrieving thread's, which a
    // statistics reset starts again.
    mutable std::mutex counts_;
    std::uint64_t underruns_seen_;
    BlockSequence sequence_;
    std::uint64_t dropped_ = 0;       // blocks, as handed out
    std::uint64_t block_packets_ = 0; // of the last whole block handed out; 0 before one
    std::mutex sizing_; // the core's socket sizing is called from one thread at a time
    std::size_t largest_buffer_ = 0, requested_ = 0;
    std::uint64_t window_bytes_ = 0;
    std::chrono::steady_clock::time_point window_start_ = std::chrono::steady_clock::now();
};

// Without a block waiting for packets a reader sleeps until packets come or it is stopped; this
// bounds the sleep all the same.
constexpr int kIdleWaitMs = 1000;
constexpr std::uint32_t kDefaultRetentionMs = 200;
// How long the thread leaves the reading to retrievals after the last one read: long enough that
// a caller who retrieves frame after frame never has the thread wake for them, and short enough
// that the source's room holds four times what comes meanwhile.
constexpr auto kMaxLease = std::chrono::milliseconds(100);
// A stream that heard nothing for this long is idle: the thread reads as soon as retrievals
// leave, which costs nothing while nothing comes and is there when a burst starts.
constexpr auto kIdleAfter = std::chrono::milliseconds(100);

struct Pending {
    gige::Frame frame;
    gige::Status status = gige::status::ok;
    std::uint64_t dropped_before = 0;
};

// The stream's thread reads the source while nobody retrieves; a retrieval that finds no frame
// waiting reads the source itself, so that the frame it waits for is assembled on its own thread
// and nobody has to be woken to hand it over. While retrievals keep coming back, the thread
// sleeps; it takes the reading over when they stay away for a lease, so that the source's room
// never has to hold more than that.
class GvspReceiver final : public StreamReceiver {
public:
    GvspReceiver(platform::UdpSocket socket, std::unique_ptr<DatagramSource> source,
                 std::uint32_t device_ip, std::uint16_t port, double link_rate)
        : socket_(std::move(socket)), source_(std::move(source)), device_ip_(device_ip),
          port_(port), link_rate_(link_rate),
          assembler_([this](gvsp::Target& t) { return take(t); },
                     [this](const gvsp::Block& b) { deliver(b); }),
          sink_([this](const std::uint8_t* data, std::size_t size, std::uint32_t from) {
              datagram(data, size, from);
          }) {
        thread_ = std::thread([this] { run(); });
    }
    ~GvspReceiver() override {
        {
            std::lock_guard lock(queue_mutex_);
            stop_ = true;
        }
        parked_.notify_all();
        kick();
        thread_.join();
        source_.reset();
        close(wake_);
    }

    void add_buffer(std::size_t size, void* memory, std::uintptr_t tag) override {
        std::lock_guard lock(queue_mutex_);
        if (memory == nullptr) {
            own_.push_back(std::make_unique<std::uint8_t[]>(size));
            memory = own_.back().get();
        }
        free_.push_back({static_cast<std::uint8_t*>(memory), size, tag});
        if (size > largest_buffer_) {
            largest_buffer_ = size;
            kick(); // the receive buffer grows now
        }
    }
    void clear_buffers() override {
        {
            std::scoped_lock lock(mutex_, queue_mutex_);
            free_.clear();
            ready_.clear();
            assembler_.abandon();
            ++cleared_; // a waiting retrieval gives up: its buffers are gone
        }
        cv_.notify_all();
        kick(); // a retrieval that reads gives up too
    }
    gige::Status pop(std::uint32_t timeout_ms, gige::Frame& frame, std::uint64_t& dropped_before,
                     const std::function<bool()>& stop_waiting) override {
        dropped_before = 0;
        std::unique_lock lock(queue_mutex_);
        const std::uint64_t cleared = cleared_;
        auto given_up = [&] { return stop_waiting && stop_waiting(); };
        if (platform::clock::is_virtual()) {
            // The thread reads alone: the wait runs on the test's clock.
            if (!platform::clock::wait_for(
                    lock, cv_, timeout_ms,
                    [&] { return !ready_.empty() || cleared_ != cleared || given_up(); }) ||
                ready_.empty())
                return gige::status::timeout;
            return take_ready(frame, dropped_before);
        }
        const auto give_up =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        ++retrievals_;
        bool read = false;
        for (bool first = true;; first = false) {
            if (!ready_.empty() || cleared_ != cleared || stop_ || given_up())
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= give_up && !first)
                break;
            if (reader_ == Reader::none) {
                // Up to the time left; with none left, what has come only.
                reader_ = Reader::retrieval;
                lock.unlock();
                // Rounded up: a wait of the part of a millisecond left would not sleep.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count();
                read_round(static_cast<int>(std::clamp<long long>(left, 0, kIdleWaitMs)));
                lock.lock();
                reader_ = Reader::none;
                read = true;
                continue;
            }
            if (now >= give_up)
                break;
            if (reader_ == Reader::thread && !yield_) {
                yield_ = true;
                kick();
            }
            cv_.wait_until(lock, give_up);
        }
        --retrievals_;
        if (read) {
            const auto lease = this->lease();
            lease_end_ = std::chrono::steady_clock::now() + lease;
            if (lease == std::chrono::steady_clock::duration{} && retrievals_ == 0)
                parked_.notify_one(); // the thread reads from now on
        }
        if (retrievals_ > 0)
            cv_.notify_all(); // another retrieval takes the reading on
        if (ready_.empty())
            return gige::status::timeout;
        return take_ready(frame, dropped_before);
    }
    void wake() override {
        { std::lock_guard lock(queue_mutex_); }
        cv_.notify_all();
        kick(); // a retrieval that reads looks too
    }
    void requeue(const gige::Frame& frame) override {
        add_buffer(frame.size, const_cast<std::uint8_t*>(frame.data), frame.tag);
    }
    void restart_counts() override {
        std::lock_guard lock(mutex_);
        dropped_handed_ = assembler_.counts().no_buffer;
    }
    gige::StreamStatistics statistics() const override {
        std::lock_guard lock(mutex_);
        gige::StreamStatistics s;
        const auto& c = assembler_.counts();
        s.completed = c.complete;
        s.failures = c.incomplete;
        s.underruns = c.no_buffer;
        s.missingPackets = c.missing_packets;
        s.framesPerSecond = fps_;
        return s;
    }
    std::uint16_t port() const override { return port_; }
    void set_frame_retention(std::uint32_t ms) override {
        retention_ms_ = ms != 0 ? ms : kDefaultRetentionMs;
    }
    bool fast_path() const override { return source_->packet_ring(); }

private:
    enum class Reader { none, thread, retrieval };

    // With queue_mutex_ held and a frame ready.
    gige::Status take_ready(gige::Frame& frame, std::uint64_t& dropped_before) {
        Pending p = ready_.front();
        ready_.pop_front();
        frame = p.frame;
        dropped_before = p.dropped_before;
        return p.status;
    }

    // Wakes whoever waits for the source.
    void kick() {
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }

    // With queue_mutex_ held: how long the thread leaves the reading to retrievals after the last
    // one read. Only while whole frames keep coming (one of the largest buffers a tenth of a
    // second at least), and only for as long as the source's room holds four times what comes at
    // the recent peak rate, and all the link can carry where it says how fast it is; none while
    // the stream is idle, trickles, or its rate is not known yet.
    std::chrono::steady_clock::duration lease() const {
        const double rate = peak_rate_.load();
        if (std::chrono::steady_clock::now() - last_heard_.load() >= kIdleAfter || !steady_ ||
            rate <= 0)
            return {};
        const auto room = static_cast<double>(room_.load());
        double seconds = room / (4 * rate);
        if (link_rate_ > 0)
            seconds = std::min(seconds, room / link_rate_);
        return std::min<std::chrono::steady_clock::duration>(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds)),
            kMaxLease);
    }

    // With mutex_ held (the assembler runs under it).
    bool take(gvsp::Target& t) {
        std::lock_guard lock(queue_mutex_);
        if (free_.empty())
            return false;
        t = free_.front();
        free_.pop_front();
        return true;
    }
    void deliver(const gvsp::Block& b) {
        Pending p;
        p.frame.frameId = b.block_id;
        p.frame.timestamp = b.timestamp;
        p.frame.pixelType = b.pixel_type;
        p.frame.width = b.width;
        p.frame.height = b.height;
        p.frame.offsetX = b.offset_x;
        p.frame.offsetY = b.offset_y;
        p.frame.paddingX = b.padding_x;
        p.frame.paddingY = b.padding_y;
        p.frame.missingPackets = b.missing_packets;
        p.frame.data = b.target.data;
        p.frame.size = b.acquired;
        p.frame.tag = b.target.tag;
        p.status = b.complete    ? gige::status::ok
                   : b.too_small ? gige::status::header_mismatch
                                 : gige::status::grab_error;
        // The assembler drops a block for want of a buffer as it starts: those counted by now
        // came before this one.
        const std::uint64_t dropped = assembler_.counts().no_buffer;
        p.dropped_before = dropped - dropped_handed_;
        dropped_handed_ = dropped;
        ++window_blocks_;
        {
            std::lock_guard lock(queue_mutex_);
            ready_.push_back(p);
        }
        // After the unlock: a woken retrieval finds the queue free instead of waiting for it.
        cv_.notify_all();
    }
    void datagram(const std::uint8_t* data, std::size_t size, std::uint32_t from) {
        if (device_ip_ != 0 && from != device_ip_)
            return;
        heard_ = true;
        window_bytes_ += size;
        assembler_.packet(data, size);
    }

    // With mutex_ held: the block rate over a second, and ten times a second a receive buffer
    // for the byte rate (at once for larger buffers), which holds what arrives while nobody
    // reads.
    void review(std::chrono::steady_clock::time_point now) {
        const std::size_t largest = largest_buffer_;
        if (largest > reviewed_buffer_) {
            reviewed_buffer_ = largest;
            // Before the larger blocks come, as a rule.
            source_->reserve(receive_buffer_bytes(largest, 0), sink_, true);
            room_ = source_->capacity();
        }
        const double span = std::chrono::duration<double>(now - window_start_).count();
        if (span >= 0.1) {
            const double rate = static_cast<double>(window_bytes_) / span;
            // Halves every tenth of a second: the peak of about the last half second.
            peak_rate_ = std::max(rate, peak_rate_.load() / 2);
            steady_ = largest != 0 && window_bytes_ >= largest;
            source_->reserve(receive_buffer_bytes(largest, rate), sink_, false);
            room_ = source_->capacity();
            window_bytes_ = 0;
            window_start_ = now;
        }
        const double fps_span = std::chrono::duration<double>(now - fps_start_).count();
        if (fps_span >= 1.0) {
            fps_ = static_cast<double>(window_blocks_) / fps_span;
            window_blocks_ = 0;
            fps_start_ = now;
        }
    }

    // One round of whoever reads (the thread or a retrieval): waits up to `limit_ms` for
    // packets, takes what came and gives up on a block that waited for packets too long.
    void read_round(int limit_ms) {
        const int wait_ms = std::min(limit_ms, next_wait_ms_.load());
        const bool any = source_->wait(wait_ms, wake_);
        std::unique_lock lock(mutex_);
        heard_ = false;
        // A batch at a time, so that retrievals and queueing get their turn.
        while (any && source_->drain(sink_) != 0 && !stop_) {
            lock.unlock();
            lock.lock();
        }
        const auto now = std::chrono::steady_clock::now();
        if (heard_)
            last_heard_ = now;
        const auto retention = std::chrono::milliseconds(retention_ms_.load());
        const auto last = last_heard_.load();
        if (!heard_ && assembler_.block_open() && now - last >= retention)
            assembler_.flush();
        // A block waiting for packets is given up on time; 1 ms more rounds up.
        const int next =
            assembler_.block_open()
                ? static_cast<int>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(last + retention - now)
                          .count()) +
                      1
                : kIdleWaitMs;
        next_wait_ms_ = std::clamp(next, 1, kIdleWaitMs);
        review(now);
    }

    void run() {
        std::unique_lock lock(queue_mutex_);
        while (!stop_) {
            // Retrievals read while they are there and keep coming back.
            const auto now = std::chrono::steady_clock::now();
            if (reader_ != Reader::none || retrievals_ > 0) {
                parked_.wait_for(lock, kMaxLease);
                continue;
            }
            if (now < lease_end_) {
                parked_.wait_until(lock, lease_end_);
                continue;
            }
            reader_ = Reader::thread;
            yield_ = false;
            lock.unlock();
            for (;;) {
                read_round(kIdleWaitMs);
                lock.lock();
                // A retrieval that asked and is still there takes the reading over.
                if (stop_ || (yield_ && retrievals_ > 0))
                    break;
                yield_ = false;
                lock.unlock();
            }
            reader_ = Reader::none;
            yield_ = false;
            cv_.notify_all();
        }
    }

    platform::UdpSocket socket_; // read through source_, which it outlives
    int wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::unique_ptr<DatagramSource> source_;
    std::uint32_t device_ip_;
    std::uint16_t port_;
    double link_rate_; // bytes a second, 0 where the link does not say
    std::atomic<bool> stop_{false};
    std::atomic<std::uint32_t> retention_ms_{kDefaultRetentionMs};
    // The assembler and the figures; a reader holds it while it takes a batch of packets.
    mutable std::mutex mutex_;
    // The buffers' queues and who reads, held briefly, so that retrievals and queueing never
    // wait for a batch; taken after mutex_ where both are.
    std::mutex queue_mutex_;
    std::condition_variable cv_;     // retrievals: a frame, a clearing, the reading free
    std::condition_variable parked_; // the thread, while retrievals read
    gvsp::Assembler assembler_;
    DatagramSink sink_;
    std::deque<gvsp::Target> free_;
    std::deque<Pending> ready_;
    std::vector<std::unique_ptr<std::uint8_t[]>> own_;
    Reader reader_ = Reader::none;
    bool yield_ = false; // a retrieval asks the thread for the reading
    int retrievals_ = 0;
    std::chrono::steady_clock::time_point lease_end_;
    std::atomic<std::size_t> largest_buffer_{0};
    std::size_t reviewed_buffer_ = 0;
    bool heard_ = false;
    // Long ago at first: a new stream is idle.
    std::atomic<std::chrono::steady_clock::time_point> last_heard_{};
    std::atomic<int> next_wait_ms_{kIdleWaitMs};
    std::atomic<double> peak_rate_{0}; // bytes a second, the recent peak of tenth-second rates
    std::atomic<bool> steady_{false};  // the last tenth of a second brought a whole frame
    std::atomic<std::size_t> room_{source_->capacity()}; // what the source holds, bytes
    double fps_ = 0;
    std::uint64_t dropped_handed_ = 0; // the assembler's drops handed out with a block; mutex_
    std::uint64_t cleared_ = 0;
    std::uint64_t window_blocks_ = 0, window_bytes_ = 0;
    std::chrono::steady_clock::time_point window_start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point fps_start_ = window_start_;
    std::thread thread_;
};

PvResult socket_error(const std::string& what) {
    return {PvResult::Code::GENERIC_ERROR, what + ": " + std::strerror(errno)};
}

} // namespace

std::unique_ptr<StreamReceiver> wrap_core_stream(std::unique_ptr<gige::Stream> core,
                                                 bool packet_socket, bool gige) {
    return std::make_unique<CoreStream>(std::move(core), packet_socket, gige);
}

std::unique_ptr<StreamReceiver> open_gvsp_receiver(const GvspReceiverOptions& o, PvResult& result) {
    const bool multicast = o.group != 0;
    if (multicast && (ntohl(o.group) >> 28) != 0xE) {
        result = {PvResult::Code::INVALID_PARAMETER, ip_text(o.group) + " is no multicast group"};
        return nullptr;
    }
    if (multicast && o.port == 0) {
        result = {PvResult::Code::INVALID_PARAMETER, "a multicast group needs a port"};
        return nullptr;
    }
    const std::uint32_t local = o.local_ip != 0 ? o.local_ip : host_for(o.device_ip);
    platform::UdpSocket socket = platform::UdpSocket::open({.reuse_address = multicast});
    if (!socket.valid()) {
        result = socket_error("creating the stream socket");
        return nullptr;
    }
    auto fail = [&](const std::string& what) {
        result = socket_error(what);
        return nullptr;
    };
    const std::uint32_t bound = multicast ? o.group : local;
    if (!socket.bind(platform::ipv4_address(ntohl(bound), o.port)))
        return fail("binding the stream socket to " + ip_text(bound) + ":" +
                    std::to_string(o.port));
    if (multicast && !socket.join_group(in_addr{o.group}, in_addr{local}))
        return fail("joining " + ip_text(o.group));
    const std::uint16_t port = socket.local_port();
    // Sized for an unknown frame until the first buffers and the rate tell more.
    const std::size_t bytes = receive_buffer_bytes(0, 0);
    std::unique_ptr<DatagramSource> source;
    if (packet_sockets_allowed())
        source = packet_ring_source(socket.fd(), {bound, port, o.device_ip, local}, bytes);
    if (source == nullptr)
        source = socket_source(socket.fd(), bytes);
    result = PvResult();
    return std::make_unique<GvspReceiver>(std::move(socket), std::move(source), o.device_ip, port,
                                          link_rate(local));
}

} // namespace vazi::detail
