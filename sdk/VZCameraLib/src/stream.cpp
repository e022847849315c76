// Streams: frames from the camera they are added to, with their own statistics.
#include "internal.h"

#include "platform/clock.h"

namespace VZCameraDLL {

VZStream::VZStream(camera_info_types protocol, bool acceptIncomplete)
    : protocol_(protocol), acceptIncomplete_(acceptIncomplete) {}

VZStream::~VZStream() {
    if (VZCamera* camera = camera_.exchange(nullptr))
        camera->RemoveStream(this);
}

void VZStream::Attach(VZCamera* camera) {
    camera_.store(camera);
}

void VZStream::Detach() {
    camera_.store(nullptr);
}

void VZStream::StartCounting(std::uint64_t frameCount) {
    std::lock_guard lock(statsMutex_);
    stats_ = StreamStatistics{};
    frameCount_ = frameCount;
    lastFrameId_ = 0;
    undeliveredSinceLast_ = 0;
    startMs_ = windowStartMs_ = platform::clock::now_ms();
    windowFrames_ = 0;
    bytes_ = 0;
}

void VZStream::Count(std::size_t bytes, std::uint64_t frameId, bool delivered) {
    std::lock_guard lock(statsMutex_);
    if (!delivered) {
        ++stats_.lostFrames;
        ++undeliveredSinceLast_;
        return;
    }
    // Frames the camera numbered but that never came count as lost (ids wrap at 16 bits on
    // GigE Vision); the incomplete ones among them were counted when they were dropped.
    if (lastFrameId_ != 0 && frameId > lastFrameId_ + 1 && frameId - lastFrameId_ < 0x8000) {
        const std::uint64_t gap = frameId - lastFrameId_ - 1;
        stats_.lostFrames += gap > undeliveredSinceLast_ ? gap - undeliveredSinceLast_ : 0;
    }
    if (frameId != 0) {
        lastFrameId_ = frameId;
        undeliveredSinceLast_ = 0;
    }
    ++stats_.totalFrames;
    ++windowFrames_;
    bytes_ += bytes;
    // Both rates are of the last full second (of the time since the start until one has
    // passed), so a change of image size shows within a second, as the frame rate does.
    const std::uint64_t now = platform::clock::now_ms();
    if (now - windowStartMs_ >= 1000) {
        const auto elapsed = static_cast<double>(now - windowStartMs_);
        stats_.framesPerSecond = 1000.0 * static_cast<double>(windowFrames_) / elapsed;
        stats_.megabitsPerSecond = static_cast<double>(bytes_) * 8.0 / 1000.0 / elapsed;
        windowStartMs_ = now;
        windowFrames_ = 0;
        bytes_ = 0;
    } else if (windowStartMs_ == startMs_ && now > startMs_) {
        const auto elapsed = static_cast<double>(now - startMs_);
        stats_.framesPerSecond = 1000.0 * static_cast<double>(stats_.totalFrames) / elapsed;
        stats_.megabitsPerSecond = static_cast<double>(bytes_) * 8.0 / 1000.0 / elapsed;
    }
}

VZResult VZStream::GetNextBuffer(VZBuffer* buffer) {
    if (buffer == nullptr)
        return detail::kWrongParameters;
    VZCamera* camera = camera_.load();
    if (camera == nullptr) {
        buffer->Clear();
        return detail::kNotConnected;
    }
    const VZResult r = camera->NextFrame(*buffer, acceptIncomplete_);
    if (buffer->GetRawData() != nullptr)
        Count(buffer->GetRawSize(), buffer->GetFrameCounter(), true);
    else if (r.GetInternalCode() == 0xC010 || r.GetInternalCode() == 0xC019)
        Count(0, 0, false); // an incomplete frame the stream does not deliver
    return r;
}

VZResult VZStream::ReleaseBuffer(VZBuffer* buffer) {
    if (buffer == nullptr)
        return detail::kWrongParameters;
    buffer->Clear();
    return 0;
}

StreamStatistics VZStream::GetStreamStatistics() {
    std::lock_guard lock(statsMutex_);
    return stats_;
}

std::uint64_t VZStream::GetAcquisitionFrameCount() {
    std::lock_guard lock(statsMutex_);
    return frameCount_;
}

VZStreamGEV::VZStreamGEV(bool packetSocket, bool packetResend, bool negotiatePacketSize,
                         bool acceptIncomplete)
    : VZStream(CAMERA_GEV, acceptIncomplete), packetSocket_(packetSocket),
      packetResend_(packetResend), negotiatePacketSize_(negotiatePacketSize) {}

VZStreamU3V::VZStreamU3V() : VZStream(CAMERA_U3V, false) {}

} // namespace VZCameraDLL
