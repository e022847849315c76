// The DMA port back end: the shared board opened once from its configuration file, the frame
// memory allocated and freed under the board's mutex, and the newest picture taken once one exists.
#include "halvrt5_frame_grabber.h"

#include <mutex>
#include <string>

#include "config_parts.h"
#include "platform/clock.h"

namespace vzfg {

namespace {

// Created when the library is loaded; its destructor releases the board at unload.
orv3d::driver::HalvRT5Board g_board;

} // namespace

orv3d::driver::HalvRT5Board& HalvRT5FrameGrabber::SharedBoard() {
    return g_board;
}

// The configuration file and port are applied only by the call that finds the board closed and
// opens it; a later creation shares the runtime as it stands. A port part that is missing or not a
// number counts as 0. The board's mutex is held from the check for a runtime to the marking of the
// port, so two creations cannot both open the board or choose the same port.
std::unique_ptr<HalvRT5FrameGrabber> HalvRT5FrameGrabber::Create(std::string_view configuration) {
    const ConfigParts parts = ConfigParts::Read(configuration);
    const std::string path =
        ConfigurationFile(parts.path, "Trellane Configuration Files (*.mcf)", "*.mcf");
    int32_t port = parts.last ? PartNumber(*parts.last).value_or(0) : 0;
    orv3d::driver::HalvRT5Board& board = SharedBoard();
    std::lock_guard<std::mutex> lock(board.mutex());
    try {
        if (board.runtime() == nullptr) {
            Cv5Grabber* runtime = cv5_init_config(path.c_str(), 0);
            if (runtime == nullptr)
                throw Failure("initialization error");
            board.setRuntimeLocked(runtime);
            cv5_set_parameter(runtime, corvlib5::param::ChannelSelection, &port, 0);
        }
        // The selection is read back from the board, so a creation that did not open it starts
        // from the same value as the one that did.
        int32_t selected = 0;
        if (cv5_get_parameter(board.runtime(), corvlib5::param::ChannelSelection, &selected, 0) !=
            0)
            throw Failure("initialization error");
        const int32_t chosen = board.choosePortLocked(selected, true);
        if (chosen < 0)
            throw Failure("no free port");
        // From here to the return nothing may fail: unwinding g would run the destructor, which
        // locks the mutex this function already holds.
        std::unique_ptr<HalvRT5FrameGrabber> g(new HalvRT5FrameGrabber(board, chosen));
        board.markInUseLocked(chosen);
        return g;
    } catch (...) {
        // The next creation opens the board again; a board whose other port is in use stays.
        if (board.unusedLocked())
            board.closeLocked();
        throw;
    }
}

// Runs with the board's mutex held by Create. The frame memory is allocated last because a
// throwing constructor never reaches the destructor, so no earlier failure can leave memory
// behind.
HalvRT5FrameGrabber::HalvRT5FrameGrabber(orv3d::driver::HalvRT5Board& board, int32_t port)
    : board_(board), port_(port) {
    width_ = getLocked(corvlib5::param::Width);
    height_ = getLocked(corvlib5::param::Height);
    format_ = getLocked(corvlib5::param::Format);
    // The values of these two reads are dropped, but a board that cannot answer them still fails
    // the creation.
    getLocked(corvlib5::param::PixelDepth);
    getLocked(corvlib5::param::Timeout);
    bytes_per_pixel_ = corvlib5::format::BytesPerPixel(format_);
    if (bytes_per_pixel_ == 0)
        throw Failure("unsupported data format");
    size_ = ImageBytes(width_, height_, bytes_per_pixel_);
    allocateLocked();
}

HalvRT5FrameGrabber::~HalvRT5FrameGrabber() {
    {
        std::lock_guard<std::mutex> lock(board_.mutex());
        // The runtime is tested here rather than through runtimeLocked, whose exception would end
        // the process if it left a destructor.
        if (Cv5Grabber* runtime = board_.runtime(); runtime != nullptr) {
            if (grabbing_)
                cv5_stop_acquire(runtime, port_, memory_, corvlib5::StopAsync);
            if (memory_ != nullptr)
                cv5_free_mem(runtime, memory_); // memory the runtime keeps stays with it
        }
    }
    board_.releaseChannel(port_);
}

Cv5Grabber* HalvRT5FrameGrabber::runtimeLocked() const {
    Cv5Grabber* runtime = board_.runtime();
    if (runtime == nullptr)
        throw Failure("the board is not open");
    return runtime;
}

// The caller holds the board's mutex, as for every method with this suffix; the value is the one
// of this grabber's own port.
int32_t HalvRT5FrameGrabber::getLocked(int parameter) const {
    int32_t value = 0;
    if (cv5_get_parameter(runtimeLocked(), parameter, &value, port_) != 0)
        throw Failure("cannot read parameter " + std::to_string(parameter));
    return value;
}

void HalvRT5FrameGrabber::allocateLocked() {
    // The product is formed in 64 bits: 15 images of 16384 x 16384 single bytes take 4026531840
    // bytes, beyond the int32_t range of size_.
    memory_ = cv5_alloc_mem(runtimeLocked(), static_cast<uint64_t>(size_) * kImages, kImages,
                            runtimeLocked());
    if (memory_ == nullptr)
        throw Failure("no frame memory");
}

void HalvRT5FrameGrabber::freeLocked() {
    if (memory_ == nullptr)
        return;
    // When the runtime refuses, memory_ keeps its value, so the memory is still known and the
    // destructor tries again.
    if (cv5_free_mem(runtimeLocked(), memory_) != 0)
        throw Failure("cannot free the frame memory");
    memory_ = nullptr;
}

void HalvRT5FrameGrabber::startGrab() {
    std::lock_guard<std::mutex> lock(board_.mutex());
    // Picture numbers are asked for as last_ + 1, so the first wait of the new acquisition asks
    // for picture 1.
    last_ = 0;
    pending_ = false;
    if (cv5_acquire(runtimeLocked(), port_, corvlib5::Infinite, corvlib5::AcquireStandard,
                    memory_) != 0)
        throw Failure("grab error");
    grabbing_ = true;
}

void HalvRT5FrameGrabber::stopGrab() {
    std::lock_guard<std::mutex> lock(board_.mutex());
    if (cv5_stop_acquire(runtimeLocked(), port_, memory_, corvlib5::StopAsync) != 0)
        throw Failure("freeze error");
    // Reached only when the stop succeeded; after a failure setSize goes on refusing. pending_ is
    // left alone, so a picture found before the stop can still be taken.
    grabbing_ = false;
}

void HalvRT5FrameGrabber::wait(int32_t timeout_ms) {
    // Waits do not add up: until takeImage clears the flag, further waits return at once and stand
    // for one image.
    if (pending_)
        return;
    // The mutex is held for the whole runtime call, so a limited wait keeps the other port's calls
    // out until it ends.
    auto ask = [&](int seconds) {
        std::lock_guard<std::mutex> lock(board_.mutex());
        return cv5_get_image(runtimeLocked(), corvlib5::ImageNumber, last_ + 1, port_, seconds,
                             memory_);
    };
    int64_t picture = 0;
    if (timeout_ms >= 0) {
        // Whole seconds, taken upwards.
        picture = ask(static_cast<int>((int64_t{timeout_ms} + 999) / 1000));
    } else {
        // No limit: the board's mutex is let go between the steps, so the other port goes on.
        do
            picture = ask(kUnlimitedWaitStepSeconds);
        while (picture == corvlib5::ErrTimeout);
    }
    if (picture < 1)
        throw TimeOut(); // the last good picture number stays, so the next wait asks after it
    last_ = picture;
    pending_ = true;
}

// Takes the mutex itself, so it must not be called with the lock held; takeImage asks the runtime
// directly once it has locked.
int64_t HalvRT5FrameGrabber::lastPictureNumber() {
    std::lock_guard<std::mutex> lock(board_.mutex());
    return cv5_last_picture_number(runtimeLocked(), port_, memory_);
}

Image HalvRT5FrameGrabber::takeImage() {
    if (!pending_)
        return {};
    // Cleared before the search, so a wait pays for one attempt even when that attempt returns an
    // empty image.
    pending_ = false;
    const platform::clock::Deadline deadline(kImagePollMs);
    while (lastPictureNumber() <= 0) {
        if (deadline.expired())
            return {};
        platform::clock::sleep_ms(1);
    }
    std::lock_guard<std::mutex> lock(board_.mutex());
    Cv5Grabber* runtime = runtimeLocked();
    // The number is read again under the same lock as the pointer. The newest picture is handed
    // out, which may be later than the one waited for, and last_ does not follow: after a wait for
    // 5 that yields 8, the next wait asks for 6.
    const int64_t newest = cv5_last_picture_number(runtime, port_, memory_);
    void* pixels = newest > 0 ? cv5_image_pointer(runtime, newest, port_, memory_) : nullptr;
    if (pixels == nullptr)
        return {};
    return Image{pixels, size_};
}

void HalvRT5FrameGrabber::setSize(int32_t& width, int32_t& height) {
    if (grabbing_)
        throw Failure("image size error: the acquisition runs");
    // 1001 becomes 1004 and 1004 stays. INT32_MAX would become 2147483648, which the range check
    // refuses before the frame memory is touched.
    const int64_t raised = (int64_t{width} + 3) / 4 * 4;
    if (raised > INT32_MAX || raised < INT32_MIN)
        throw Failure("image size error");
    const int32_t w = static_cast<int32_t>(raised);
    std::lock_guard<std::mutex> lock(board_.mutex());
    Cv5Grabber* runtime = runtimeLocked();
    // The memory was sized for the old images, so it goes before the size changes, and with it any
    // picture still pending.
    freeLocked();
    pending_ = false;
    const bool width_set = cv5_set_parameter(runtime, corvlib5::param::Width, &w, port_) == 0;
    // A refused width leaves nothing to undo. A refused height puts the old width back from
    // width_, which, like size_, changes only after both settings succeed.
    if (!width_set || cv5_set_parameter(runtime, corvlib5::param::Height, &height, port_) != 0) {
        // The board keeps the old size, and the memory comes back for it.
        if (width_set)
            cv5_set_parameter(runtime, corvlib5::param::Width, &width_, port_);
        allocateLocked();
        throw Failure("image size error");
    }
    const int32_t new_width = getLocked(corvlib5::param::Width);
    const int32_t new_height = getLocked(corvlib5::param::Height);
    size_ = ImageBytes(new_width, new_height, bytes_per_pixel_);
    width_ = new_width;
    height_ = new_height;
    allocateLocked();
    // The caller's values are written last, so a failed call leaves them as they were.
    width = new_width;
    height = new_height;
}

} // namespace vzfg
