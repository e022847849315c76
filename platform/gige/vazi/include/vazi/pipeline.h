// A pipeline over a stream: a set of buffers of one size that it keeps queued into the stream
// while started, handing out filled ones and queueing them again when they are released.
//
// The pipeline owns its buffers; a buffer handed out stays valid until it is released or the
// pipeline goes. The stream must outlive the pipeline. One thread retrieves at a time; the
// others may start, stop and reset it.
//
// Buffers are allocated one at a time, up to the count asked for, until an allocation fails or
// the pipeline's memory bound (half the machine's memory unless set) would be passed; the count
// then is what was allocated. A buffer too small for its block (BUFFER_TOO_SMALL) is, while
// that handling is on, reported to the event sinks, which may ask for every buffer to grow to
// the block's size (at its next release) and for the stream's statistics to be reset.
#pragma once

#include "vazi/stream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PvPipeline;

class VZ_EXPORT PvPipelineEventSink {
public:
    virtual ~PvPipelineEventSink();
    // Both answers start true.
    virtual void OnBufferTooSmall(PvPipeline* pipeline, bool* reallocate_all, bool* reset_stats);
};

class VZ_EXPORT PvPipeline {
public:
    explicit PvPipeline(PvStream* stream);
    ~PvPipeline();
    PvPipeline(const PvPipeline&) = delete;
    PvPipeline& operator=(const PvPipeline&) = delete;

    // Allocates (or frees) buffers now; OUT_OF_MEMORY when fewer could be had, GetBufferCount
    // telling how many. Buffers made before the size is set get their memory at Start.
    PvResult SetBufferCount(std::uint32_t count);
    std::uint32_t GetBufferCount() const;
    // Takes effect at the next Start or Reset (and for buffers handed out, at their release).
    void SetBufferSize(std::uint32_t size);
    void SetMemoryBound(std::uint64_t bytes);
    void SetHandleBufferTooSmall(bool on);
    bool GetHandleBufferTooSmall() const;
    PvResult RegisterEventSink(PvPipelineEventSink* sink);
    PvResult UnregisterEventSink(PvPipelineEventSink* sink);
    std::uint32_t GetBufferSize() const;

    // Queues every buffer that is not handed out; NOT_CONNECTED when the stream is not open.
    PvResult Start();
    // Takes the queued buffers back.
    PvResult Stop();
    // Takes the queued buffers back and queues them again, at the size and count now set.
    PvResult Reset();
    bool IsStarted() const;

    // The next filled buffer: the call's own result (TIMEOUT, NOT_CONNECTED, STATE_ERROR when not
    // started) and, in `operation_result`, how the block went.
    PvResult RetrieveNextBuffer(PvBuffer** buffer, std::uint32_t timeout_ms = 0xFFFFFFFF,
                                PvResult* operation_result = nullptr);
    PvResult ReleaseBuffer(PvBuffer* buffer);
    // Buffers handed out and not yet released.
    std::uint32_t GetOutstandingBufferCount() const;

private:
    // The display thread waits for a start, for a frame and between looks at a closed stream
    // without polling: these waits also end once its `give_up` holds, which they ask again at
    // each wake().
    friend class PvDisplayThread;
    // Until the pipeline is started (true) or `give_up` holds (false).
    bool wait_started(const std::function<bool()>& give_up);
    // RetrieveNextBuffer that gives up as well.
    PvResult retrieve(PvBuffer** buffer, std::uint32_t timeout_ms, PvResult* operation_result,
                      const std::function<bool()>& give_up);
    // Up to `ms` milliseconds on the platform clock, or until `give_up` holds.
    void pause(std::uint64_t ms, const std::function<bool()>& give_up);
    void wake();

    PvResult fill();            // with the lock held
    bool resize();              // with the lock held; false when not every buffer could be had
    bool allocate(PvBuffer& b); // within the memory bound
    void buffer_too_small(PvBuffer* b);
    bool handed_out(const PvBuffer& b) const { return b.handed_out_by_ == this; }

    PvStream* stream_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<PvBuffer>> buffers_;
    std::uint32_t outstanding_ = 0; // buffers handed out and not yet released
    std::uint32_t count_ = 16;
    std::uint32_t size_ = 0;
    std::uint64_t bound_;
    std::atomic<bool> started_{false}; // written with the lock held
    std::condition_variable waits_;    // of the display thread: a start, a wake
    bool handle_too_small_ = false;
    std::vector<PvPipelineEventSink*> sinks_;
};
