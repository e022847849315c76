// Packets missing from each block a GigE Vision stream of the core closes incomplete. The core's
// own figure runs from a block's first hole to its end (one packet lost early in a block counts as
// most of it), and it tells nothing of the packets a block did receive. So the packets each block
// takes are counted here instead, from the stream's packet counters as they stand when a block
// starts and when it closes, both seen on the stream's own thread: blocks close in the order they
// started, and the packets taken between the start of one block and the start of the next belong
// to the first.
#pragma once

#include <arv.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform::gige::detail {

class BlockAccounting {
public:
    // Packets of a block: leader, payload packets of `payload_bytes` bytes at most each, trailer.
    static std::uint32_t expected_packets(std::size_t block_bytes, std::size_t payload_bytes);

    // Fed on the stream's thread. `taken` counts every packet the stream has taken for a block so
    // far (received, less duplicates, error packets and packets it set aside).
    void started(std::uint64_t taken);
    // The oldest open block closed in `buffer`; `complete` when the stream filled it whole.
    // `core_missing` is the core's own figure for the block, which counts every missing packet
    // (and more): the bound where blocks overlapped, as they do while lost packets are asked for
    // again and packets of one block come after the next began.
    void closed(const void* buffer, std::uint64_t taken, std::uint32_t expected, bool complete,
                std::uint64_t core_missing);
    // The open blocks went away unclosed (the stream's thread ended).
    void reset();

    // Packets missing from the incomplete block last closed in `buffer`, once that close is
    // recorded: the stream hands the buffer out just before, so this waits up to `wait_ms` for it.
    std::optional<std::uint32_t> take_missing(const void* buffer, std::uint32_t wait_ms);
    // Drops the records of buffers that will not be asked about (the pool was cleared).
    void forget();
    std::uint64_t total_missing() const;

private:
    std::deque<std::uint64_t> open_; // packets taken before each open block began; stream thread
    mutable std::mutex mutex_;
    std::condition_variable recorded_;
    std::unordered_map<const void*, std::uint32_t> missing_;
    std::uint64_t total_ = 0;
};

// Feeds a BlockAccounting from one Aravis GigE Vision stream: the stream callback's user data.
struct StreamAccounting {
    BlockAccounting blocks;
    std::atomic<ArvStream*> stream{nullptr};
    std::atomic<std::size_t> block_bytes{0};   // the pool's buffer size
    std::atomic<std::uint32_t> packet_size{0}; // the stream channel's, IP header included
    int received = -1, duplicated = -1, errors = -1, ignored = -1, missing = -1; // counter ids
    int underruns = -1;
    std::uint64_t core_missing_seen = 0; // stream thread

    // Starts feeding from `s` (the stream created with on_stream_event and this as user data).
    void attach(ArvStream* s);
    // Packets of a whole block of `bytes`; 0 before the packet size is known.
    std::uint32_t whole_block(std::size_t bytes) const;
    // The stream's underruns as they stood when the block last closed in `buffer` began, once
    // its close is recorded (the stream hands the buffer out just before: this waits up to
    // `wait_ms` for it); nothing where the start was not seen.
    std::optional<std::uint64_t> take_underruns_at_start(const void* buffer, std::uint32_t wait_ms);
    // Drops the marks of buffers that will not be asked about (the pool was cleared).
    void forget_starts();
    static void on_stream_event(void* data, ArvStreamCallbackType type, ArvBuffer* buffer);

private:
    std::uint64_t taken(ArvStream* s) const;
    std::uint32_t expected(ArvBuffer* buffer) const;

    std::deque<std::uint64_t> open_starts_; // the underruns when each open block began
    std::mutex starts_mutex_;
    std::condition_variable start_recorded_;
    std::unordered_map<const void*, std::uint64_t> underruns_at_start_;
};

} // namespace platform::gige::detail
