// The board back end: the ring opened from its configuration file, the wait that moves a done
// buffer's pixels onto the ready list, and size changes around the ring.
#include "bitflow_frame_grabber.h"

#include <string>

namespace vzfg {

std::unique_ptr<BitflowFrameGrabber> BitflowFrameGrabber::Create(std::string_view configuration) {
    orv3d::driver::BitflowConfig config{std::string(configuration)};
    config.read();
    return std::unique_ptr<BitflowFrameGrabber>(new BitflowFrameGrabber(config));
}

BitflowFrameGrabber::BitflowFrameGrabber(const orv3d::driver::BitflowConfig& config)
    : BitflowAcquisition(config.buffers, config.error_mode) {
    attach(std::make_unique<bitflow::CircularInterface>(config.board_number, config.buffers,
                                                        config.error_mode, 0));
    readGeometry();
}

BitflowFrameGrabber::~BitflowFrameGrabber() {
    try {
        endErrorWatch(); // cleans the ring up, which ends a running acquisition
        closeBoard();
    } catch (...) {
        // What the SDK keeps goes with the process.
    }
}

int64_t BitflowFrameGrabber::AskedWidth(int32_t width) {
    return int64_t{width} + (width & 7);
}

void BitflowFrameGrabber::readGeometry() {
    size_ = ImageBytes(ring().getBrdInfo(bitflow::InqXSize), ring().getBrdInfo(bitflow::InqYSize),
                       ring().getBrdInfo(bitflow::InqBytesPerPixel));
}

void BitflowFrameGrabber::dropReady() {
    std::lock_guard<std::mutex> lock(ready_lock_);
    ready_.clear();
    held_ = -1;
}

void BitflowFrameGrabber::startGrab() {
    startAcquisition();
}

void BitflowFrameGrabber::stopGrab() {
    stopAcquisition();
}

void BitflowFrameGrabber::wait(int32_t timeout_ms) {
    bitflow::BufferHandle done;
    int rc = 0;
    try {
        rc = ring().waitDoneFrame(
            timeout_ms < 0 ? bitflow::InfiniteTimeout : static_cast<uint32_t>(timeout_ms), &done);
    } catch (const bitflow::BFException& e) {
        if (e.getErrorNumber() == bitflow::ErrTimeout)
            throw TimeOut();
        throw Failure("BitFlow error " + std::to_string(e.getErrorNumber()));
    }
    if (rc != 0)
        throw Failure("no buffer is done");
    std::lock_guard<std::mutex> lock(ready_lock_);
    ready_.push_back(Done{done.address, done.buffer_number});
}

Image BitflowFrameGrabber::takeImage() {
    Done next{};
    {
        std::lock_guard<std::mutex> lock(ready_lock_);
        if (ready_.empty())
            return {};
        next = ready_.front();
        ready_.pop_front();
    }
    // The image before this one is no longer the caller's: its buffer may take frames again.
    if (held_ >= 0)
        ring().setBufferStatus(held_, 0);
    held_ = next.buffer;
    return Image{next.pixels, size_};
}

void BitflowFrameGrabber::setSize(int32_t& width, int32_t& height) {
    if (width < 1 || height < 1)
        throw Failure("image size error");
    const int64_t asked = AskedWidth(width);
    if (asked > UINT32_MAX)
        throw Failure("image size error");
    // Done buffers go with the ring that a size change cleans up.
    dropReady();
    switch (changeFrameSize(static_cast<uint32_t>(asked), static_cast<uint32_t>(height))) {
    case FrameSizeResult::Done:
        break;
    case FrameSizeResult::Refused:
        throw Failure("image size error");
    case FrameSizeResult::SetupFailed:
        throw Failure("initialization error");
    }
    readGeometry();
    width = static_cast<int32_t>(ring().getBrdInfo(bitflow::InqXSize));
    height = static_cast<int32_t>(ring().getBrdInfo(bitflow::InqYSize));
}

} // namespace vzfg
