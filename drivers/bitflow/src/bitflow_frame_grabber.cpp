#include "bitflow_frame_grabber.h"

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "drivers/grabber_buffer.h"

namespace orv3d::driver {

namespace {

constexpr uint32_t kOpenMode = 0x121;
constexpr int kControlMode = 512;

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
    const BitflowConfig config = BitflowConfig::read(ConfigString::get(text, "configfile"));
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
    : board_(board), buffers_(config.buffers), error_mode_(config.error_mode), owner_(owner) {}

BitflowFrameGrabber::~BitflowFrameGrabber() {
    {
        std::lock_guard<std::mutex> lock(watch_mutex_);
        stop_ = true;
        watch_cv_.notify_all();
    }
    if (interface_ != nullptr && interface_->isSetup())
        interface_->cleanup();
    if (watcher_.joinable())
        watcher_.join();
    // Frames nobody took go back to the ring while the interface still exists.
    for (orv3d::core::Frame* f : ready_)
        orv3d_frame_release(f, nullptr);
    ready_.clear();
    if (interface_ != nullptr && interface_->isOpen())
        interface_->close();
}

void BitflowFrameGrabber::setupBoard() {
    interface_ = std::make_unique<bitflow::CircularInterface>();
    try {
        interface_->open(board_, kOpenMode);
        interface_->setup(buffers_, error_mode_, 0);
        interface_->setTimeout(bitflow::InfiniteTimeout);
        ringSetUp();
        watcher_ = std::thread([this] { watchErrors(); });
    } catch (const bitflow::BFException& e) {
        bitflow::BufferInterface::showError(e.getErrorNumber());
        if (interface_->isSetup())
            interface_->cleanup();
        if (interface_->isOpen())
            interface_->close();
        throw Error(-18, "Unknown error in the framer grabber");
    }
}

void BitflowFrameGrabber::watchErrors() {
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(watch_mutex_);
            if (stop_)
                return;
            seen = setups_;
        }
        if (interface_->cirErrorWait() == bitflow::ErrRingError) {
            bitflow::BufferInterface::showError(interface_->getCirError());
            return; // only the first ring error is shown
        }
        // The ring was cleaned up (a size change): watch the next one once it is set up.
        std::unique_lock<std::mutex> lock(watch_mutex_);
        watch_cv_.wait(lock, [&] { return stop_ || setups_ != seen; });
    }
}

void BitflowFrameGrabber::ringSetUp() {
    std::lock_guard<std::mutex> lock(watch_mutex_);
    ++setups_;
    watch_cv_.notify_all();
}

void BitflowFrameGrabber::grab() {
    interface_->cirControl(bitflow::CirStart, kControlMode);
}

void BitflowFrameGrabber::freeze() {
    interface_->cirControl(bitflow::CirStop, kControlMode);
}

int32_t BitflowFrameGrabber::waitFrame(uint32_t timeout_ms, orv3d_error* err) {
    const int32_t ms = static_cast<int32_t>(timeout_ms);
    bitflow::BufferHandle buffer;
    try {
        if (interface_->waitDoneFrame(ms < 0 ? bitflow::InfiniteTimeout : static_cast<uint32_t>(ms),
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
        const int bytes = static_cast<int>(interface_->getBrdInfo(bitflow::InqBytesPerPixel));
        layout.data = buffer.address;
        layout.width = static_cast<int>(interface_->getBrdInfo(bitflow::InqXSize));
        layout.height = static_cast<int>(interface_->getBrdInfo(bitflow::InqYSize));
        layout.datatype = static_cast<int>(interface_->getBrdInfo(bitflow::InqBitDepth));
        layout.planes = bytes > 2 ? 3 : 1;
        layout.column_step = bytes;
        layout.row_step = int64_t{layout.width} * bytes;
        layout.plane_step = 1;
        return WrapGrabberBuffer(
            std::make_unique<BitflowBufferContext>(interface_.get(), buffer.buffer_number), nullptr,
            layout);
    } catch (...) {
        // No frame holds the buffer: it goes back to the ring at once.
        interface_->setBufferStatus(buffer.buffer_number, 0);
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
    const int32_t rc = setFrameSize(width, height);
    return rc == 0 ? ClearErrorRecord(err) : Fail(err, rc);
}

int32_t BitflowFrameGrabber::setFrameSize(int32_t width, int32_t height) {
    const uint32_t old_width = interface_->getBrdInfo(bitflow::InqXSize);
    const uint32_t old_height = interface_->getBrdInfo(bitflow::InqYSize);
    const bool was_setup = interface_->isSetup();
    if (was_setup)
        interface_->cleanup();
    int32_t result = 0;
    if (bitflow::CiAqFrameSize(interface_->getBoardHandle(),
                               static_cast<uint32_t>(BitflowAcquisitionWidth(width)),
                               static_cast<uint32_t>(height), 0) != 0) {
        bitflow::CiAqFrameSize(interface_->getBoardHandle(), old_width, old_height, 0);
        result = -10;
    }
    // The ring comes back (for the previous size too, after a refusal) but is not restarted.
    if (was_setup) {
        try {
            interface_->setup(buffers_, error_mode_, 0);
        } catch (...) {
            return -1;
        }
        ringSetUp();
    }
    return result;
}

} // namespace orv3d::driver
