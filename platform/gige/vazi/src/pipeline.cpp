// PvPipeline: a pool of buffers kept queued on a stream, bounded by memory, handed out frame by
// frame.
#include "vazi/pipeline.h"

#include "platform/clock.h"

#include <unistd.h>

#include <algorithm>

namespace {
// Start sizes the pool through fill and resize and queues the free buffers on the stream. retrieve
// takes a buffer off the stream and marks it as handed out, and ReleaseBuffer clears the mark and
// queues it again. In between, the buffer is the caller's, so resizing and queueing pass it over.
// One mutex guards the count, the size, the bound and the pool; it is not held while retrieve
// waits on the stream or while sinks run.
std::uint64_t half_the_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, and the bound is then 2 GiB. The cast comes
    // before the product, which keeps it in 64 bits: 4194304 pages of 4096 bytes are 16 GiB, so
    // the bound is 8 GiB.
    return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * page / 2 : 1ull << 31;
}
} // namespace

PvPipelineEventSink::~PvPipelineEventSink() = default;
void PvPipelineEventSink::OnBufferTooSmall(PvPipeline*, bool*, bool*) {}

PvPipeline::PvPipeline(PvStream* stream) : stream_(stream), bound_(half_the_memory()) {}

PvPipeline::~PvPipeline() {
    Stop();
}

bool PvPipeline::allocate(PvBuffer& b) {
    std::uint64_t held = 0;
    // The buffer's own present memory is left out of the sum because the new allocation takes its
    // place. With a bound of 100, others holding 60 and a size of 50, the sum is 110 and the
    // buffer is refused.
    for (const auto& other : buffers_)
        if (other.get() != &b)
            held += other->GetSize();
    if (held + size_ > bound_)
        return false;
    return b.Alloc(size_).IsOK();
}

PvResult PvPipeline::SetBufferCount(std::uint32_t count) {
    std::lock_guard lock(mutex_);
    if (count == 0)
        return {PvResult::Code::INVALID_PARAMETER, "a pipeline needs a buffer"};
    count_ = count;
    // Queued buffers are the stream's until it lets go of them: a started pipeline that gives
    // buffers up takes its queued ones back first, and queues what remains again below.
    if (started_ && buffers_.size() > count_)
        stream_->AbortQueuedBuffers();
    // resize lowers count_ when memory runs out, so the message below reports what was obtained,
    // not what was asked for.
    const bool all = resize();
    if (started_)
        for (auto& b : buffers_)
            if (!handed_out(*b) && !b->IsQueued() && b->GetSize() != 0)
                stream_->QueueBuffer(b.get());
    if (all)
        return {};
    return {PvResult::Code::OUT_OF_MEMORY,
            "only " + std::to_string(count_) + " buffers could be allocated"};
}

void PvPipeline::SetMemoryBound(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bound_ = bytes;
}

void PvPipeline::SetHandleBufferTooSmall(bool on) {
    std::lock_guard lock(mutex_);
    handle_too_small_ = on;
}

bool PvPipeline::GetHandleBufferTooSmall() const {
    std::lock_guard lock(mutex_);
    return handle_too_small_;
}

PvResult PvPipeline::RegisterEventSink(PvPipelineEventSink* sink) {
    if (sink == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    // A sink registered twice is kept once, so it hears each event once.
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
        sinks_.push_back(sink);
    return {};
}

PvResult PvPipeline::UnregisterEventSink(PvPipelineEventSink* sink) {
    std::lock_guard lock(mutex_);
    auto it = std::find(sinks_.begin(), sinks_.end(), sink);
    if (it == sinks_.end())
        return {PvResult::Code::NOT_FOUND, "the sink is not registered"};
    sinks_.erase(it);
    return {};
}

std::uint32_t PvPipeline::GetBufferCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void PvPipeline::SetBufferSize(std::uint32_t size) {
    std::lock_guard lock(mutex_);
    // Only the number changes here. Buffers take the new size at the next resize, or when they are
    // released to a started pipeline.
    size_ = size;
}

std::uint32_t PvPipeline::GetBufferSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

bool PvPipeline::IsStarted() const {
    return started_;
}

bool PvPipeline::resize() {
    // Buffers handed out keep their memory until they come back.
    bool all = true;
    // The caller holds the mutex. allocate stands before "&& all" so that it still runs for the
    // remaining buffers after one has failed.
    for (auto& b : buffers_)
        if (!handed_out(*b) && b->GetSize() != size_ && !b->IsQueued())
            all = allocate(*b) && all;
    // Buffers handed out or queued are given up when they come back (ReleaseBuffer).
    while (buffers_.size() > count_) {
        auto it = std::find_if(buffers_.begin(), buffers_.end(),
                               [&](const auto& b) { return !handed_out(*b) && !b->IsQueued(); });
        if (it == buffers_.end())
            break;
        buffers_.erase(it);
    }
    while (buffers_.size() < count_) {
        auto b = std::make_unique<PvBuffer>();
        // While no size is set, buffers join the pool without memory, so the count may be chosen
        // before the size; a later resize allocates them.
        if (size_ != 0 && !allocate(*b)) {
            all = false;
            break;
        }
        buffers_.push_back(std::move(b));
    }
    if (!all) { // what could not be had is given up, so that the count tells what there is
        std::erase_if(buffers_,
                      [&](const auto& b) { return !handed_out(*b) && b->GetSize() != size_; });
        // Asked for 16 with room for 10, an empty pool ends with 10 buffers and a count of 10.
        count_ = static_cast<std::uint32_t>(buffers_.size());
    }
    return all;
}

PvResult PvPipeline::fill() {
    if (stream_ == nullptr || !stream_->IsOpen())
        return {PvResult::Code::NOT_CONNECTED, "the stream is not open"};
    if (size_ == 0)
        return {PvResult::Code::INVALID_PARAMETER, "the buffer size is not set"};
    // Fewer buffers than asked for is no failure here; only an empty pool is.
    if (!resize() && buffers_.empty())
        return {PvResult::Code::OUT_OF_MEMORY, "no buffer could be allocated"};
    for (auto& b : buffers_)
        if (!handed_out(*b) && !b->IsQueued()) {
            PvResult r = stream_->QueueBuffer(b.get());
            if (!r.IsOK())
                return r;
        }
    return {};
}

PvResult PvPipeline::Start() {
    std::lock_guard lock(mutex_);
    if (started_)
        return {};
    PvResult r = fill();
    if (!r.IsOK()) {
        stream_->AbortQueuedBuffers();
        return r;
    }
    started_ = true;
    waits_.notify_all();
    return {};
}

PvResult PvPipeline::Stop() {
    PvResult r;
    {
        std::lock_guard lock(mutex_);
        if (!started_)
            return {};
        // Cleared under the lock that ReleaseBuffer also takes, so a buffer released from now on
        // stays off the stream.
        started_ = false;
        r = stream_->AbortQueuedBuffers();
    }
    // A display thread waiting for a frame goes back to waiting for a start.
    stream_->wake_retrieval();
    return r;
}

PvResult PvPipeline::Reset() {
    std::lock_guard lock(mutex_);
    if (stream_ == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    // resize passes over queued buffers, so they must be taken back before fill can bring them to
    // the current size.
    stream_->AbortQueuedBuffers();
    if (!started_)
        return {};
    PvResult r = fill();
    // fill may fail with some buffers already queued; these are taken back, and the pipeline
    // counts as stopped.
    if (!r.IsOK()) {
        stream_->AbortQueuedBuffers();
        started_ = false;
    }
    return r;
}

PvResult PvPipeline::RetrieveNextBuffer(PvBuffer** buffer, std::uint32_t timeout_ms,
                                        PvResult* operation_result) {
    return retrieve(buffer, timeout_ms, operation_result, {});
}

bool PvPipeline::wait_started(const std::function<bool()>& give_up) {
    std::unique_lock lock(mutex_);
    // give_up runs with the mutex held. It is asked again after the wait, so giving up wins over a
    // start that comes at the same moment.
    waits_.wait(lock, [&] { return started_ || give_up(); });
    return started_ && !give_up();
}

void PvPipeline::pause(std::uint64_t ms, const std::function<bool()>& give_up) {
    std::unique_lock lock(mutex_);
    platform::clock::wait_for(lock, waits_, ms, give_up);
}

// Taking the mutex and dropping it lets a waiter that has just tested its condition fall asleep
// before the notification; otherwise the wake-up could be lost. Whatever give_up reads must be
// changed before this call.
void PvPipeline::wake() {
    { std::lock_guard lock(mutex_); }
    waits_.notify_all();
    if (stream_ != nullptr)
        stream_->wake_retrieval();
}

PvResult PvPipeline::retrieve(PvBuffer** buffer, std::uint32_t timeout_ms,
                              PvResult* operation_result, const std::function<bool()>& give_up) {
    if (buffer == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    *buffer = nullptr;
    if (!IsStarted())
        return {PvResult::Code::STATE_ERROR, "the pipeline is not started"};
    PvBuffer* b = nullptr;
    PvResult operation;
    // Waits without the mutex, so that other threads can release buffers or stop the pipeline
    // meanwhile.
    PvResult r = stream_->retrieve(&b, &operation, timeout_ms, give_up);
    if (!r.IsOK())
        return r;
    {
        std::lock_guard lock(mutex_);
        b->handed_out_by_ = this;
        ++outstanding_;
    }
    if (operation == PvResult::Code::BUFFER_TOO_SMALL)
        buffer_too_small(b);
    *buffer = b;
    // A buffer whose operation failed is still handed out with an OK return: the caller reads the
    // frame's state here and must release the buffer either way.
    if (operation_result != nullptr)
        *operation_result = operation;
    return {};
}

void PvPipeline::buffer_too_small(PvBuffer* b) {
    std::vector<PvPipelineEventSink*> sinks;
    {
        std::lock_guard lock(mutex_);
        if (!handle_too_small_)
            return;
        // The copy lets sinks run without the mutex, so they can call the pipeline's locking
        // methods.
        sinks = sinks_;
    }
    // Both steps happen unless a sink clears its flag. The sinks share the flags, so the last one
    // to write decides.
    bool reallocate = true, reset = true;
    for (PvPipelineEventSink* s : sinks)
        s->OnBufferTooSmall(this, &reallocate, &reset);
    if (reallocate) {
        const std::uint32_t needed = b->GetImage()->GetImageSize();
        std::lock_guard lock(mutex_);
        // The size only grows here: from 1000 a frame needing 1500 raises it to 1500, while one
        // needing 800 leaves it alone.
        if (needed > size_)
            size_ = needed; // buffers grow as they come back (ReleaseBuffer)
    }
    if (reset && stream_->GetParameters() != nullptr)
        stream_->GetParameters()->ExecuteCommand("Reset");
}

PvResult PvPipeline::ReleaseBuffer(PvBuffer* buffer) {
    std::lock_guard lock(mutex_);
    if (buffer == nullptr || !handed_out(*buffer))
        return {PvResult::Code::INVALID_PARAMETER, "not a buffer handed out by this pipeline"};
    buffer->handed_out_by_ = nullptr;
    --outstanding_;
    // Erasing destroys the buffer, so the caller's pointer is dead after this. A pool of 8 with a
    // count of 4 shrinks by one per release.
    if (buffers_.size() > count_) { // the count went down while the buffer was out
        std::erase_if(buffers_, [&](const auto& b) { return b.get() == buffer; });
        return {};
    }
    // The buffer stays in the pool, and the next Start sizes and queues it.
    if (!started_)
        return {};
    // A buffer that cannot be allocated stays in the pool unqueued, and a later resize tries it
    // again.
    if (buffer->GetSize() != size_ && !allocate(*buffer))
        return PvResult::Code::OUT_OF_MEMORY;
    return stream_->QueueBuffer(buffer);
}

std::uint32_t PvPipeline::GetOutstandingBufferCount() const {
    std::lock_guard lock(mutex_);
    return outstanding_;
}
