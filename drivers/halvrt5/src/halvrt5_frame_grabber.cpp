// The DMA channel's driver handle: the process's card table, the channel's buffers sized from the
// configuration, the image wait, frames that unblock their image on release, and lost frames.
#include "halvrt5_frame_grabber.h"

#include <cinttypes>
#include <vector>

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "drivers/file_chooser.h"
#include "drivers/grabber_buffer.h"
#include "platform/clock.h"

namespace orv3d::core::driver {

using orv3d::Error;
using orv3d::driver::BufferLayout;
using orv3d::driver::BufferReleaseContext;
using orv3d::driver::ConfigString;

namespace {

// The process's cards, by card number; an empty slot is a card not open.
std::mutex g_table_lock;
// Guarded by the lock above. The table shares each card with the handles of its channels, so a
// slot can be emptied while a handle still keeps its card alive.
std::vector<std::shared_ptr<HalvRT5Card>> g_boards;

// Travels with a frame and hands the image back to the runtime when the frame is released. It owns
// neither the runtime nor the memory, so both must still be valid at that moment.
class ImageContext : public BufferReleaseContext {
public:
    ImageContext(Cv5Grabber* runtime, int64_t image, int32_t port, Cv5Memory* memory)
        : runtime_(runtime), image_(image), port_(port), memory_(memory) {}
    void giveBack(void*) override {
        cv5_set_status(runtime_, corvlib5::StatusUnblock, image_, port_, memory_);
    }

private:
    Cv5Grabber* runtime_;
    int64_t image_;
    int32_t port_;
    Cv5Memory* memory_;
};

// Any error from the lookup counts as a missing key, so callers cannot tell why they got the
// fallback.
std::string TextOr(std::string_view text, std::string_view key, std::string fallback) {
    try {
        return ConfigString::get(text, key);
    } catch (const Error&) {
        return fallback;
    }
}

int32_t IntOr(std::string_view text, std::string_view key, int32_t fallback) {
    try {
        return ConfigString::getInt(text, key);
    } catch (const Error&) {
        return fallback;
    }
}

// Next multiple of step for a v that is not negative: 1090 with step 16 gives 1105 / 16 = 69, then
// 69 * 16 = 1104, while 1088 stays 1088.
int64_t RoundUp(int64_t v, int64_t step) {
    return (v + step - 1) / step * step;
}

} // namespace

void HalvRT5Card::open(std::string_view text, int32_t card) {
    std::lock_guard<std::mutex> lock(mutex());
    // Only the first channel initialises the card. A later one shares the runtime as it is, and
    // its "configfile", "hap" and "device" keys have no effect.
    if (runtime() != nullptr)
        return;
    card_ = card;
    std::string configfile = TextOr(text, "configfile", "");
    const int32_t device = IntOr(text, "device", 0);
    // Only a completely empty configuration asks the user for a file. A text with other keys but
    // no "configfile" goes on to the applet branch and needs "hap" there.
    if (text.empty()) {
        orv3d::driver::OpenFileRequest request;
        request.title = "Select the Trellane Configuration File";
        request.filters = {{"Trellane Configuration Files (*.mcf)", "*.mcf"},
                           {"All Files (*.*)", "*.*"}};
        request.buffer_chars = 256;
        const auto chosen = orv3d::driver::ChooseOneFile(request);
        if (!chosen)
            throw Error(-18, "Cannot get a configuration file name");
        configfile = *chosen;
    }
    Cv5Grabber* runtime = nullptr;
    if (configfile.empty()) {
        std::string hap;
        try {
            hap = ConfigString::get(text, "hap");
        } catch (const Error&) {
            throw Error(-18, "Cannot guess the hap file for the frame grabber");
        }
        runtime = cv5_init_applet(hap.c_str(), card);
    } else {
        runtime = cv5_init_config(configfile.c_str(), card);
        // Stores the "device" number as the selected channel, which openChannel reads back when
        // the text has no "port". With "device=1" and no "port", channel 1 is therefore the one
        // asked for first.
        if (runtime != nullptr)
            cv5_set_parameter(runtime, corvlib5::param::ChannelSelection, &device, 0);
    }
    if (runtime == nullptr)
        throw Error(
            -18, "Too few information to initialise the framme grabber. fg_struct no initialised");
    // Stored only after the null check, so a failed open leaves the card without a runtime and the
    // early return above cannot mistake it for an open one.
    setRuntimeLocked(runtime);
}

std::unique_ptr<HalvRT5FrameGrabber> HalvRT5Card::openChannel(std::shared_ptr<HalvRT5Card> self,
                                                              std::string_view text,
                                                              orv3d::core::FrameGrabber* owner) {
    // Held until the channel is marked, so that two callers cannot be given the same one. The
    // grabber's constructor takes the call lock inside it, which fixes the order of the two locks.
    std::lock_guard<std::mutex> lock(mutex());
    int32_t port = 0;
    bool or_other = false;
    try {
        port = ConfigString::getInt(text, "port");
    } catch (const Error&) {
        int32_t selected = 0;
        port = cv5_get_parameter(runtime(), corvlib5::param::ChannelSelection, &selected, 0) == 0
                   ? selected
                   : 0;
        // A channel the caller did not name is only a preference, and the other one will do. A
        // "port" given in the text is passed on without that freedom.
        or_other = true;
    }
    if (port < 0 || port >= kPorts)
        throw Error(-18, "No DMA channel %i on the frame grabber", port);
    port = choosePortLocked(port, or_other);
    if (port < 0)
        throw Error(-18, "Both channels are already in use");
    std::unique_ptr<HalvRT5FrameGrabber> g(
        new HalvRT5FrameGrabber(std::move(self), port, owner, text));
    // Comes after the constructor, so a channel whose setup threw is not left marked as taken.
    markInUseLocked(port);
    return g;
}

std::unique_ptr<HalvRT5FrameGrabber> HalvRT5FrameGrabber::Open(orv3d::core::FrameGrabber* owner,
                                                               std::string_view text) {
    const int32_t card = IntOr(text, "card", 0);
    if (card < 0)
        throw Error(-18, "No frame grabber card %i", card);
    std::shared_ptr<HalvRT5Card> board;
    {
        // Held just for finding or making the slot, not while the card opens. Two callers may
        // leave with the same new card; the card's own lock then lets one of them initialise it.
        std::lock_guard<std::mutex> lock(g_table_lock);
        // Slots are indexed by card number, so card 2 on an empty table makes three slots, of
        // which 0 and 1 stay empty.
        if (g_boards.size() < static_cast<size_t>(card) + 1)
            g_boards.resize(static_cast<size_t>(card) + 1);
        if (!g_boards[static_cast<size_t>(card)])
            g_boards[static_cast<size_t>(card)] = std::make_shared<HalvRT5Card>(card);
        // This copy keeps the card alive through a failure below, even after its slot has been
        // emptied.
        board = g_boards[static_cast<size_t>(card)];
    }
    try {
        board->open(text, card);
        return board->openChannel(board, text, owner);
    } catch (...) {
        // A card that no channel uses after a failed init does not stay open.
        if (board->unused()) {
            std::lock_guard<std::mutex> lock(g_table_lock);
            // Another thread may have emptied and refilled the slot since the lookup, so it is
            // cleared only if it still holds this very card.
            if (g_boards[static_cast<size_t>(card)] == board)
                g_boards[static_cast<size_t>(card)].reset();
        }
        throw;
    }
}

HalvRT5FrameGrabber::HalvRT5FrameGrabber(std::shared_ptr<HalvRT5Card> board, int32_t port,
                                         orv3d::core::FrameGrabber* owner, std::string_view text)
    : board_(std::move(board)), port_(port), owner_(owner) {
    if (board_->runtime() == nullptr)
        throw Error(-18, "Null pointer on fg_struct trying to lock it");
    std::lock_guard<std::mutex> lock(board_->callLock());
    applyConfig(text);
    // Size and depth are read from the runtime even when the text set them, because keys that were
    // left out keep whatever the card was initialised with. The buffers are sized from these
    // values.
    if (const int32_t rc = getParam(corvlib5::param::Width, &width_); rc != 0)
        throw Error(-18, "Cannot get the width, returned %i", rc);
    if (const int32_t rc = getParam(corvlib5::param::Height, &height_); rc != 0)
        throw Error(-18, "Cannot get the height, returned %i", rc);
    if (getParam(corvlib5::param::PixelDepth, &depth_) != 0)
        depth_ = 8;
    // Stays the last step: the destructor does not run for a constructor that throws, so nothing
    // after this call could fail without leaving the buffers allocated.
    allocBuffers();
}

HalvRT5FrameGrabber::~HalvRT5FrameGrabber() {
    {
        std::lock_guard<std::mutex> lock(board_->callLock());
        try {
            freeBuffers();
        } catch (const Error&) {
            // The channel goes all the same; the runtime keeps what it would not free.
        }
    }
    // Taken after the call lock is let go: creating a handle takes the channel lock first and
    // the call lock inside it, so the two are never taken the other way round.
    board_->releaseChannel(port_);
    // Checked after this channel has been given up, as the card would otherwise still count as
    // used. Emptying the slot does not destroy the card yet: board_ holds it until the body has
    // ended and the table lock is free again.
    if (board_->unused()) {
        std::lock_guard<std::mutex> lock(g_table_lock);
        for (auto& slot : g_boards)
            if (slot == board_)
                slot.reset();
    }
}

int32_t HalvRT5FrameGrabber::getParam(int id, int32_t* value) {
    return cv5_get_parameter(board_->runtime(), id, value, port_);
}

int32_t HalvRT5FrameGrabber::setParam(int id, int32_t value) {
    return cv5_set_parameter(board_->runtime(), id, &value, port_);
}

// Total size for all images, with width and height rounded up to multiples of 16. For 2048 x 1088
// at one byte, one plane and 16 images it is 2228224 * 16 = 35651584. A result of 0 means that an
// argument was below 1 or that the product does not fit 64 bits.
uint64_t HalvRT5FrameGrabber::bufferBytes(int32_t bytes_per_pixel, int32_t planes, int32_t width,
                                          int32_t height, int32_t images) {
    if (bytes_per_pixel < 1 || planes < 1 || width < 1 || height < 1 || images < 1)
        return 0;
    int64_t image = 0, total = 0;
    if (__builtin_mul_overflow(int64_t{bytes_per_pixel} * planes, RoundUp(height, 16), &image) ||
        __builtin_mul_overflow(image, RoundUp(width, 16), &image) ||
        __builtin_mul_overflow(image, int64_t{images}, &total))
        return 0;
    return static_cast<uint64_t>(total);
}

void HalvRT5FrameGrabber::allocBuffers() {
    const uint64_t total = bufferBytes(bytes_per_pixel_, planes_, width_, height_, buffers_);
    // A size of 0 is not passed to the runtime but takes the same way out as a failed allocation.
    // This is also where a "nbuffers" below 1 is reported, since applyConfig stores it unchecked.
    memory_ =
        total == 0 ? nullptr : cv5_alloc_mem(board_->runtime(), total, buffers_, board_->runtime());
    if (memory_ == nullptr)
        throw Error(-18, "Cannot allocate a buffer of %" PRIu64 " bytes for %i images", total,
                    buffers_);
}

// Does nothing without buffers, so it may follow a failed allocation. If the runtime refuses,
// memory_ stays set, because the buffers still exist.
void HalvRT5FrameGrabber::freeBuffers() {
    if (memory_ == nullptr)
        return;
    const int rc = cv5_free_mem(board_->runtime(), memory_);
    if (rc != 0)
        throw Error(-18, "Cannot free the memory of the buffers. Error %i", rc);
    memory_ = nullptr;
    // An image that wait had fetched lay in the freed memory and must not be handed out any more.
    pending_ = false;
}

// Applies the keys in the order of the text, each at once, so an error leaves the earlier ones in
// force. Keys not handled here, such as "card" or "port", are passed over. Callers hold the call
// lock and allocate the buffers afterwards.
void HalvRT5FrameGrabber::applyConfig(std::string_view text) {
    for (size_t cursor = 0; cursor < text.size(); cursor = ConfigString::next(text, cursor)) {
        const std::string key = ConfigString::keyAt(text, cursor);
        if (key == "width") {
            // Widths go up to a multiple of 4, so 2046 is set as 2048. The value is then read
            // back, and width_ follows what the runtime reports, not what was asked for.
            const int32_t w = static_cast<int32_t>(RoundUp(ConfigString::intAt(text, cursor), 4));
            if (const int rc = setParam(corvlib5::param::Width, w); rc != 0)
                throw Error(-18, "Cannot set the width to %i. Error %i", w, rc);
            if (const int rc = getParam(corvlib5::param::Width, &width_); rc != 0)
                throw Error(-18, "Cannot get the width. Error %i", rc);
        } else if (key == "height") {
            const int32_t h = ConfigString::intAt(text, cursor);
            if (const int rc = setParam(corvlib5::param::Height, h); rc != 0)
                throw Error(-18, "Cannot set the height to %i. Error %i", h, rc);
            if (const int rc = getParam(corvlib5::param::Height, &height_); rc != 0)
                throw Error(-18, "Cannot get the height. Error %i", rc);
        } else if (key == "nbuffers") {
            buffers_ = ConfigString::intAt(text, cursor);
        } else if (key == "format") {
            const std::string value = ConfigString::valueAt(text, cursor);
            int32_t format = 0;
            if (value == "gray8")
                format = corvlib5::format::Gray8;
            else if (value == "gray16")
                format = corvlib5::format::Gray16;
            else
                throw Error(-18, "Unknown format: %s", value.c_str());
            if (const int rc = setParam(corvlib5::param::Format, format); rc != 0)
                throw Error(-18, "Cannot set the format to %i. Error %i", format, rc);
            readFormat();
        } else if (key == "pixeldepth") {
            // The runtime's pixel type is the depth plus 100: "pixeldepth=12" sets 112, and an
            // error message shows the 112. The depth that frames carry is read back from a
            // different parameter.
            const int32_t type = ConfigString::intAt(text, cursor) + 100;
            if (const int rc = setParam(corvlib5::param::CameraPixelType, type); rc != 0)
                throw Error(-18, "Cannot set the pixeldepth to %i. Error %i", type, rc);
            if (getParam(corvlib5::param::PixelDepth, &depth_) != 0)
                depth_ = 8;
        }
    }
}

void HalvRT5FrameGrabber::readFormat() {
    if (const int rc = getParam(corvlib5::param::Format, &format_); rc != 0)
        throw Error(-18, "Cannot get the image format, returned %i", rc);
    // The colour formats below swap only the first and last entries, so the order is reset first;
    // otherwise a swap from an earlier format would remain.
    plane_order_[0] = 0;
    plane_order_[1] = 1;
    plane_order_[2] = 2;
    switch (format_) {
    case corvlib5::format::Gray16:
        bytes_per_pixel_ = 2;
        planes_ = 1;
        break;
    case corvlib5::format::Color24:
        bytes_per_pixel_ = 3;
        planes_ = 3;
        plane_step_ = 1;
        // With the order 2, 1, 0 the first plane is paired with the third component of a pixel,
        // and the last plane with the first.
        plane_order_[0] = 2;
        plane_order_[2] = 0;
        break;
    case corvlib5::format::Gray8:
        bytes_per_pixel_ = 1;
        planes_ = 1;
        break;
    case corvlib5::format::Color48:
        bytes_per_pixel_ = 6;
        planes_ = 3;
        plane_step_ = 2;
        plane_order_[0] = 2;
        plane_order_[2] = 0;
        break;
    default:
        throw Error(-18, "Unknown image format: %i", format_);
    }
}

void HalvRT5FrameGrabber::grab() {
    std::lock_guard<std::mutex> lock(board_->callLock());
    // Runs without a frame limit and in blocking mode: an image's buffer stays reserved until it
    // is unblocked, so every image taken has to be given back.
    const int rc = cv5_acquire(board_->runtime(), port_, corvlib5::Infinite,
                               corvlib5::AcquireBlocking, memory_);
    if (rc != 0)
        throw Error(-18, "Cannot start the acquisition. Error %i", rc);
    acquiring_ = true;
}

void HalvRT5FrameGrabber::freeze() {
    std::lock_guard<std::mutex> lock(board_->callLock());
    if (acquiring_) {
        // The stop comes before the draining below, as a running acquisition could keep supplying
        // images to the loop. If it fails, acquiring_ stays true and a later freeze tries again.
        const int rc = cv5_stop_acquire(board_->runtime(), port_, memory_, corvlib5::StopAsync);
        if (rc != 0)
            throw Error(-18, "Cannot stop the acquisition. Error %i", rc);
        acquiring_ = false;
    }
    // Unblock every image that is ready; these frames never leave the driver, so they hold no
    // grabber reference (the grabber may be in its destruction here).
    for (;;) {
        // The first round uses up an image that wait fetched but nobody collected. Later rounds
        // poll with a timeout of 0 until the runtime has no more.
        if (!pending_) {
            const int64_t image =
                cv5_get_image(board_->runtime(), corvlib5::ImageNext, 0, port_, 0, memory_);
            if (image < 0)
                break;
            image_ = image;
            pending_ = true;
        }
        orv3d_frame_release(takeImage(nullptr), nullptr);
    }
}

void HalvRT5FrameGrabber::wait(uint32_t timeout_ms) {
    // An image from an earlier wait is still uncollected. Fetching another would overwrite its
    // number, and it would never be unblocked.
    if (pending_)
        return;
    const int32_t ms = static_cast<int32_t>(timeout_ms);
    // The runtime counts in whole seconds, so the time is rounded up: 1 ms and 1000 ms both become
    // 1 s, 1001 ms becomes 2 s, and 0 stays a plain poll.
    const int seconds = static_cast<int>((int64_t{ms} + 999) / 1000);
    const int64_t image =
        cv5_get_image(board_->runtime(), corvlib5::ImageNext, 0, port_, seconds, memory_);
    if (image < 0)
        throw TimeOut();
    image_ = image;
    pending_ = true;
}

orv3d::core::Frame* HalvRT5FrameGrabber::getFrame() {
    std::lock_guard<std::mutex> lock(board_->callLock());
    // After a successful wait the image is already there. Without one, the loop polls every
    // millisecond until an image or an error comes, and gives up after a single try if the
    // acquisition is not running.
    if (!pending_) {
        int64_t image = corvlib5::ErrNoImageYet;
        for (;;) {
            image = cv5_get_image(board_->runtime(), corvlib5::ImageNext, 0, port_, 0, memory_);
            if (image != corvlib5::ErrNoImageYet || !acquiring_)
                break;
            platform::clock::sleep_ms(1);
        }
        if (image == corvlib5::ErrNoImageYet)
            throw Error(-18, "No image is ready: the acquisition is stopped");
        if (image < 0)
            throw Error(-18, "Cannot get the next image. Error %" PRId64, image);
        image_ = image;
        pending_ = true;
    }
    return takeImage(owner_);
}

orv3d::core::Frame* HalvRT5FrameGrabber::takeImage(orv3d::core::FrameGrabber* owner) {
    const int64_t image = image_;
    void* data = cv5_image_pointer(board_->runtime(), image, port_, memory_);
    // Cleared before anything below can fail, so that an image which could not be wrapped is not
    // taken a second time.
    pending_ = false;
    auto context = std::make_unique<ImageContext>(board_->runtime(), image, port_, memory_);
    if (data == nullptr) {
        // No frame will exist to release this image, so it is unblocked by hand before the error
        // leaves.
        context->giveBack(nullptr);
        throw Error(-18, "Cannot get the address of image %" PRId64, image);
    }
    BufferLayout layout;
    layout.data = data;
    layout.width = width_;
    layout.height = height_;
    layout.planes = planes_;
    layout.datatype = depth_;
    layout.column_step = bytes_per_pixel_;
    // Rows follow each other without padding: 2048 pixels take 2048 bytes in gray8 and 4096 in
    // gray16. The rounding in bufferBytes only enlarges the allocation.
    layout.row_step = int64_t{bytes_per_pixel_} * width_;
    layout.plane_step = plane_step_;
    layout.plane_order = plane_order_;
    try {
        return orv3d::driver::WrapGrabberBuffer(std::move(context), owner, layout);
    } catch (...) {
        // The context has been moved away by now, so the image is unblocked through the local
        // values instead.
        cv5_set_status(board_->runtime(), corvlib5::StatusUnblock, image, port_, memory_);
        throw;
    }
}

int32_t HalvRT5FrameGrabber::lostFrames() {
    std::lock_guard<std::mutex> lock(board_->callLock());
    const int64_t lost =
        cv5_get_status(board_->runtime(), corvlib5::StatusBlockLostImages, 0, port_, memory_);
    if (lost < 0)
        throw Error(-18, "Cannot get the NUMBER_OF_BLOCK_LOST_IMAGES. Error %i",
                    static_cast<int>(lost));
    return static_cast<int32_t>(lost);
}

void HalvRT5FrameGrabber::reconfig(std::string_view text) {
    if (acquiring_)
        return; // takes effect only while stopped
    std::lock_guard<std::mutex> lock(board_->callLock());
    // The new settings may change the image size, so the old buffers go first. If they cannot be
    // freed, the error leaves before any setting has changed.
    freeBuffers();
    try {
        applyConfig(text);
    } catch (...) {
        // For "width=1024|format=x" the width is already set when the format is refused. The
        // buffers are made for that width, so the handle stays usable, and the caller still gets
        // the format error.
        allocBuffers(); // with the settings reached so far
        throw;
    }
    allocBuffers();
}

} // namespace orv3d::core::driver
