// The acquisition back end: the server (the first with an acquisition resource unless named),
// the ring and transfer, the transfer callback's queue of frames, and buffers given back.
#include "sapera_frame_grabber.h"

#include <algorithm>

#include "config_parts.h"

namespace vzfg {

std::string SaperaFrameGrabber::FirstAcquisitionServer() {
    const int servers = sapera::SapManager::GetServerCount();
    for (int i = 0; i < servers; ++i) {
        char name[260] = {0};
        if (sapera::SapManager::GetResourceCount(i, sapera::SapManager::ResourceAcq) > 0 &&
            sapera::SapManager::GetServerName(i, name, sizeof name) && name[0] != '\0')
            return name;
    }
    throw Failure("no server name found");
}

std::unique_ptr<SaperaFrameGrabber> SaperaFrameGrabber::Create(std::string_view configuration) {
    const ConfigParts parts = ConfigParts::Read(configuration);
    const std::string path =
        ConfigurationFile(parts.path, "Sapera Configuration Files (*.ccf)", "*.ccf");
    const int32_t index = parts.last ? PartNumber(*parts.last).value_or(0) : 0;
    const std::string server = parts.middle ? *parts.middle : FirstAcquisitionServer();
    std::unique_ptr<SaperaFrameGrabber> g(new SaperaFrameGrabber(server, index, path));
    g->open();
    return g;
}

SaperaFrameGrabber::SaperaFrameGrabber(const std::string& server, int32_t index,
                                       const std::string& path)
    : sapera::SapAcquisition(sapera::SapLocation(server.c_str(), index), path.c_str(), 0, nullptr,
                             nullptr),
      buffers_(std::make_unique<sapera::SapBufferWithTrash>(
          kBuffers, this, sapera::BufferTypeScatterGather, sapera::SapLocation(0, 0))),
      transfer_(std::make_unique<sapera::SapAcqToBuf>(this, buffers_.get(),
                                                      &SaperaFrameGrabber::onFrame, this)) {
    transfer_->SetAutoEmpty(true);
}

void SaperaFrameGrabber::open() {
    if (!sapera::SapAcquisition::Create() || !buffers_->Create())
        throw Failure("initialization error");
    switch (buffers_->GetFormat()) {
    case sapera::fmt::Mono8:
        bytes_per_pixel_ = 1;
        break;
    case sapera::fmt::Mono16:
        bytes_per_pixel_ = 2;
        break;
    default:
        throw Failure("unsupported data format");
    }
    readGeometry();
    if (!transfer_->Create())
        throw Failure("initialization error");
}

SaperaFrameGrabber::~SaperaFrameGrabber() {
    try {
        if (transfer_->IsGrabbing())
            stopGrab();
    } catch (...) {
        // The transfer goes all the same.
    }
    // A callback waiting for room gets it, and later ones queue nothing, so that destroying the
    // transfer (which waits for its callbacks) cannot wait for ever.
    releasing_ = true;
    giveBackAll();
    transfer_->Destroy();
    giveBackAll();
    buffers_->Destroy();
    Destroy();
}

void SaperaFrameGrabber::readGeometry() {
    size_ = ImageBytes(buffers_->GetPitch(), buffers_->GetHeight(), 1);
}

void SaperaFrameGrabber::giveBack(void* address) {
    buffers_->ReleaseAddress(address);
}

void SaperaFrameGrabber::giveBackAll() {
    queue_.drain(0, [this](void*&& address) { giveBack(address); });
    if (held_ != nullptr)
        giveBack(std::exchange(held_, nullptr));
}

void SaperaFrameGrabber::startGrab() {
    if (!transfer_->Grab())
        throw Failure("grab error");
}

void SaperaFrameGrabber::stopGrab() {
    if (!transfer_->Freeze())
        throw Failure("freeze error");
    // What is queued goes first, so that a callback waiting for room can finish and the freeze
    // can end; the callbacks still due drop their frames, as the transfer no longer grabs.
    queue_.drain(0, [this](void*&& address) { giveBack(address); });
    transfer_->Wait(kFreezeWaitMs);
    queue_.drain(kDrainMs, [this](void*&& address) { giveBack(address); });
}

void SaperaFrameGrabber::wait(int32_t timeout_ms) {
    if (!queue_.waitNotEmpty(timeout_ms))
        throw TimeOut();
}

Image SaperaFrameGrabber::takeImage() {
    const auto address = queue_.tryPop();
    if (!address)
        return {};
    // The image before this one is no longer the caller's: its buffer may take frames again.
    if (held_ != nullptr)
        giveBack(held_);
    held_ = *address;
    return Image{held_, size_};
}

void SaperaFrameGrabber::setSize(int32_t& width, int32_t& height) {
    const bool was_grabbing = transfer_->IsGrabbing();
    if (was_grabbing)
        stopGrab();
    giveBackAll();
    transfer_->Destroy();
    buffers_->Destroy();
    const int64_t raised = std::max<int64_t>((int64_t{width} + 15) / 16 * 16, kMinWidth);
    if (raised > INT32_MAX)
        throw Failure("image size error");
    const int w = static_cast<int>(raised);
    if (!SetParameter(sapera::prm::Hactive, w, false) ||
        !SetParameter(sapera::prm::CropWidth, w, false) ||
        !SetParameter(sapera::prm::Vactive, height, false) ||
        !SetParameter(sapera::prm::CropHeight, height, true))
        throw Failure("image size error");
    if (!buffers_->Create() || !transfer_->Create())
        throw Failure("initialization error");
    readGeometry();
    width = buffers_->GetWidth();
    height = buffers_->GetHeight();
    if (was_grabbing)
        startGrab();
}

void SaperaFrameGrabber::onFrame(sapera::SapXferCallbackInfo* info) {
    auto* self = static_cast<SaperaFrameGrabber*>(info->GetContext());
    if (info->GetEventType() != sapera::EventEndOfFrame || info->IsTrash() || self->releasing_)
        return;
    try {
        const int index = self->buffers_->GetIndex();
        uint32_t state = 0;
        if (!self->buffers_->GetStatus(index, &state) || (state & sapera::StatusIncomplete) != 0 ||
            !self->transfer_->IsGrabbing())
            return;
        void* address = nullptr;
        if (!self->buffers_->GetAddress(index, &address))
            return;
        self->queue_.push(address);
    } catch (...) {
        // The frame is dropped; Sapera's thread must not see the failure.
    }
}

} // namespace vzfg
