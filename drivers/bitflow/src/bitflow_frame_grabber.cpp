// The board's driver handle: open and ring set-up, the wait for the next done buffer with the
// SDK's errors told as grabber failures, frames over the ring buffers, and frame-size changes.
#include "bitflow_frame_grabber.h"

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "drivers/grabber_buffer.h"

namespace orv3d::driver {

namespace {

constexpr uint32_t kOpenMode = 0x121;

class BitflowBufferContext : public BufferReleaseContext {
public:
    BitflowBufferContext(bitflow::CircularInterface* interface, int buffer_number)
        : interface_(interface), buffer_number_(buffer_number) {}
    void giveBack(void*) override { interface_->setBufferStatus(buffer_number_, 0); }

private:
    bitflow::CircularInterface* interface_;
    int buffer_number_;
};

int32_t Fail(orv3d_error* err, int32_t code) {
    return SetErrorRecord(err, code, "%s", "");
}

} // namespace

int32_t BitflowAcquisitionWidth(int32_t width) {
    return static_cast<int32_t>((int64_t{width} + 7) / 8 * 8);
}

std::unique_ptr<BitflowFrameGrabber> BitflowFrameGrabber::Open(orv3d::core::FrameGrabber* owner,
                                                               std::string_view text) {
    BitflowConfig config(ConfigString::get(text, "configfile"));
    config.read();
    const int32_t board = ConfigString::getInt(text, "device");
    std::unique_ptr<BitflowFrameGrabber> g(new BitflowFrameGrabber(owner, board, config));
    g->setupBoard();
    LocalErrorRecord record;
    if (const int32_t rc = g->applySize(text, record.get()); rc != 0)
        throw Error(record.record);
    return g;
}

BitflowFrameGrabber::BitflowFrameGrabber(orv3d::core::FrameGrabber* owner, int32_t board,
                                         const BitflowConfig& config)
    : BitflowAcquisition(config.buffers, config.error_mode), board_(board), owner_(owner) {}

BitflowFrameGrabber::~BitflowFrameGrabber() {
    endErrorWatch();
    // Frames nobody took go back to the ring while the interface still exists.
    for (orv3d::core::Frame* f : ready_)
        orv3d_frame_release(f, nullptr);
    ready_.clear();
    closeBoard();
}

void BitflowFrameGrabber::setupBoard() {
    auto ring = std::make_unique<bitflow::CircularInterface>();
    try {
        ring->open(board_, kOpenMode);
        ring->setup(buffers(), errorMode(), 0);
        attach(std::move(ring));
    } catch (const bitflow::BFException& e) {
        bitflow::BufferInterface::showError(e.getErrorNumber());
        // A ring not attached yet goes with `ring`, which cleans it up and closes the board.
        endErrorWatch();
        closeBoard();
        throw Error(-18, "Unknown error in the framer grabber");
    }
}

void BitflowFrameGrabber::grab() {
    startAcquisition();
}

void BitflowFrameGrabber::freeze() {
    stopAcquisition();
}

int32_t BitflowFrameGrabber::waitFrame(uint32_t timeout_ms, orv3d_error* err) {
    const int32_t ms = static_cast<int32_t>(timeout_ms);
    bitflow::BufferHandle buffer;
    try {
        if (ring().waitDoneFrame(ms < 0 ? bitflow::InfiniteTimeout : static_cast<uint32_t>(ms),
                                 &buffer) != 0)
            return Fail(err, -1);
    } catch (const bitflow::BFException& e) {
        if (e.getErrorNumber() == bitflow::ErrTimeout)
            return Fail(err, -16);
        // The SDK's error numbers are positive and would read as success: report them as a
        // grabber failure that names the number.
        return SetErrorRecord(err, -18, "BitFlow error %i while waiting for a frame",
                              e.getErrorNumber());
    }
    orv3d::core::Frame* frame = buildFrame(buffer);
    {
        std::lock_guard<std::mutex> lock(lock_);
        ready_.push_back(frame);
    }
    return ClearErrorRecord(err);
}

orv3d::core::Frame* BitflowFrameGrabber::buildFrame(const bitflow::BufferHandle& buffer) {
    try {
        BufferLayout layout;
        const int bytes = static_cast<int>(ring().getBrdInfo(bitflow::InqBytesPerPixel));
        layout.data = buffer.address;
        layout.width = static_cast<int>(ring().getBrdInfo(bitflow::InqXSize));
        layout.height = static_cast<int>(ring().getBrdInfo(bitflow::InqYSize));
        layout.datatype = static_cast<int>(ring().getBrdInfo(bitflow::InqBitDepth));
        layout.planes = bytes > 2 ? 3 : 1;
        layout.column_step = bytes;
        layout.row_step = int64_t{layout.width} * bytes;
        layout.plane_step = 1;
        return WrapGrabberBuffer(
            std::make_unique<BitflowBufferContext>(&ring(), buffer.buffer_number), nullptr, layout);
    } catch (...) {
        // No frame holds the buffer: it goes back to the ring at once.
        ring().setBufferStatus(buffer.buffer_number, 0);
        throw Error(-18, "Unknown error in the framer grabber");
    }
}

orv3d::core::Frame* BitflowFrameGrabber::getFrame() {
    orv3d::core::Frame* frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (ready_.empty())
            throw Error(-18, "No frame is ready: wait for one first");
        frame = ready_.front();
        ready_.pop_front();
    }
    // Frames in the ready list hold no grabber reference, so that the grabber can go (and close
    // the board) while some remain there.
    orv3d_frame_set_fg_reference(frame, owner_, nullptr);
    return frame;
}

size_t BitflowFrameGrabber::readyFrames() const {
    std::lock_guard<std::mutex> lock(lock_);
    return ready_.size();
}

int32_t BitflowFrameGrabber::applySize(std::string_view text, orv3d_error* err) {
    const int32_t width = ConfigString::getInt(text, "width");
    const int32_t height = ConfigString::getInt(text, "height");
    switch (changeFrameSize(static_cast<uint32_t>(BitflowAcquisitionWidth(width)),
                            static_cast<uint32_t>(height))) {
    case FrameSizeResult::Done:
        return ClearErrorRecord(err);
    case FrameSizeResult::Refused:
        return Fail(err, -10);
    case FrameSizeResult::SetupFailed:
        break;
    }
    return Fail(err, -1);
}

} // namespace orv3d::driver
