// A pipeline over a stream: a set of buffers of one size that it keeps queued into the stream
// while started, handing out filled ones and queueing them again when they are released.
//
// The pipeline owns its buffers; a buffer handed out stays valid until it is released or the
// pipeline goes. The stream must outlive the pipeline. One thread retrieves at a time; the
// others may start, stop and reset it.
#pragma once

#include "vazi/stream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class VZ_EXPORT PvPipeline {
public:
    explicit PvPipeline(PvStream* stream);
    ~PvPipeline();
    PvPipeline(const PvPipeline&) = delete;
    PvPipeline& operator=(const PvPipeline&) = delete;

    // Take effect at the next Start or Reset.
    void SetBufferCount(std::uint32_t count);
    std::uint32_t GetBufferCount() const;
    void SetBufferSize(std::uint32_t size);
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
    PvResult fill(); // with the lock held
    void resize();   // with the lock held

    PvStream* stream_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<PvBuffer>> buffers_;
    std::set<PvBuffer*> out_;
    std::uint32_t count_ = 16;
    std::uint32_t size_ = 0;
    bool started_ = false;
};
