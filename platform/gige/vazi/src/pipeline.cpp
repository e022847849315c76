#include "vazi/pipeline.h"

#include <algorithm>

PvPipeline::PvPipeline(PvStream* stream) : stream_(stream) {}

PvPipeline::~PvPipeline() {
    Stop();
}

void PvPipeline::SetBufferCount(std::uint32_t count) {
    std::lock_guard lock(mutex_);
    count_ = count;
}

std::uint32_t PvPipeline::GetBufferCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void PvPipeline::SetBufferSize(std::uint32_t size) {
    std::lock_guard lock(mutex_);
    size_ = size;
}

std::uint32_t PvPipeline::GetBufferSize() const {
    std::lock_guard lock(mutex_);
    return size_;
}

bool PvPipeline::IsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void PvPipeline::resize() {
    // Buffers handed out keep their memory until they come back.
    for (auto& b : buffers_)
        if (out_.count(b.get()) == 0 && b->GetSize() != size_)
            b->Alloc(size_);
    while (buffers_.size() > count_) {
        auto it = std::find_if(buffers_.begin(), buffers_.end(),
                               [&](const auto& b) { return out_.count(b.get()) == 0; });
        if (it == buffers_.end())
            break;
        buffers_.erase(it);
    }
    while (buffers_.size() < count_) {
        auto b = std::make_unique<PvBuffer>();
        if (!b->Alloc(size_).IsOK())
            break;
        buffers_.push_back(std::move(b));
    }
}

PvResult PvPipeline::fill() {
    if (stream_ == nullptr || !stream_->IsOpen())
        return {PvResult::Code::NOT_CONNECTED, "the stream is not open"};
    if (size_ == 0)
        return {PvResult::Code::INVALID_PARAMETER, "the buffer size is not set"};
    resize();
    for (auto& b : buffers_)
        if (out_.count(b.get()) == 0 && !b->IsQueued()) {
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
    return {};
}

PvResult PvPipeline::Stop() {
    std::lock_guard lock(mutex_);
    if (!started_)
        return {};
    started_ = false;
    return stream_->AbortQueuedBuffers();
}

PvResult PvPipeline::Reset() {
    std::lock_guard lock(mutex_);
    if (stream_ == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    stream_->AbortQueuedBuffers();
    if (!started_)
        return {};
    PvResult r = fill();
    if (!r.IsOK()) {
        stream_->AbortQueuedBuffers();
        started_ = false;
    }
    return r;
}

PvResult PvPipeline::RetrieveNextBuffer(PvBuffer** buffer, std::uint32_t timeout_ms,
                                        PvResult* operation_result) {
    if (buffer == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    *buffer = nullptr;
    if (!IsStarted())
        return {PvResult::Code::STATE_ERROR, "the pipeline is not started"};
    PvBuffer* b = nullptr;
    PvResult operation;
    PvResult r = stream_->RetrieveBuffer(&b, &operation, timeout_ms);
    if (!r.IsOK())
        return r;
    {
        std::lock_guard lock(mutex_);
        out_.insert(b);
    }
    *buffer = b;
    if (operation_result != nullptr)
        *operation_result = operation;
    return {};
}

PvResult PvPipeline::ReleaseBuffer(PvBuffer* buffer) {
    std::lock_guard lock(mutex_);
    if (out_.erase(buffer) == 0)
        return {PvResult::Code::INVALID_PARAMETER, "not a buffer handed out by this pipeline"};
    if (!started_)
        return {};
    if (buffer->GetSize() != size_ && !buffer->Alloc(size_).IsOK())
        return PvResult::Code::OUT_OF_MEMORY;
    return stream_->QueueBuffer(buffer);
}

std::uint32_t PvPipeline::GetOutstandingBufferCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(out_.size());
}
