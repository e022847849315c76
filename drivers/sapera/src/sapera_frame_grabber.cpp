// The acquisition's driver handle: server and buffer count from the configuration, the buffer
// ring and its transfer, the transfer callback, and frames over ring buffers by pixel format.
#include "sapera_frame_grabber.h"

#include <algorithm>

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "drivers/file_chooser.h"
#include "drivers/grabber_buffer.h"

namespace orv3d::core::driver {

using orv3d::Error;
using orv3d::driver::BufferLayout;
using orv3d::driver::BufferReleaseContext;
using orv3d::driver::ConfigString;

namespace {

// Travels with a frame and returns its ring buffer to Sapera when the frame is released. It holds
// a plain pointer to the buffers, so the grabber must outlive the frame; the reference set in
// getFrame ensures that for frames handed out.
class SaperaBufferContext : public BufferReleaseContext {
public:
    SaperaBufferContext(void* address, sapera::SapBuffer* buffers)
        : address_(address), buffers_(buffers) {}
    void giveBack(void*) override { buffers_->ReleaseAddress(address_); }

private:
    void* address_;
    sapera::SapBuffer* buffers_;
};

// How the samples of one Sapera pixel format lie in memory. Both steps are in bytes.
struct FormatLayout {
    int format;
    // Bits per sample, with 0x100 added for the Int formats: Int16 is 0x100 + 0x10 = 0x110.
    int datatype;
    int planes;
    // Distance from one pixel to the next, which can exceed the sample size: Mono24 samples take 4
    // bytes each.
    int column_step;
    // Distance between the samples of one pixel. In Rgb161616, plane 2 of pixel 1 starts at 6 + 2
    // x 2 = 10.
    int plane_step;
};

// Formats not listed here are refused in buildFrame, so a new one needs only a row.
constexpr FormatLayout kFormats[] = {
    {sapera::fmt::Mono8, 8, 1, 1, 1},      {sapera::fmt::Mono16, 16, 1, 2, 1},
    {sapera::fmt::Mono24, 24, 1, 4, 1},    {sapera::fmt::Mono32, 32, 1, 4, 1},
    {sapera::fmt::Mono64, 64, 1, 8, 1},    {sapera::fmt::Rgb888, 8, 3, 3, 1},
    {sapera::fmt::Rgb161616, 16, 3, 6, 2}, {sapera::fmt::Int8, 0x108, 1, 1, 1},
    {sapera::fmt::Int16, 0x110, 1, 2, 1},  {sapera::fmt::Int24, 0x118, 1, 4, 1},
    {sapera::fmt::Int32, 0x120, 1, 4, 1},  {sapera::fmt::Int64, 0x140, 1, 8, 1},
};

// Turns a missing key into an empty string; callers cannot tell it from a key with an empty value.
std::string Optional(std::string_view text, std::string_view key) {
    try {
        return ConfigString::get(text, key);
    } catch (const Error&) {
        return {};
    }
}

} // namespace

// A server named in the text wins and is not checked here. Otherwise the server is looked up by
// index.
std::string SaperaFrameGrabber::chooseServer(std::string_view text) {
    std::string server = Optional(text, "server");
    if (!server.empty())
        return server;
    // Without serveridx the search starts at server 1, so index 0 is never the default.
    int64_t index = 1;
    try {
        // serveridx counts from 0 behind server 0: serveridx=0 means server 1. The sum is made in
        // 64 bits because the largest int plus 1 would overflow.
        index = int64_t{ConfigString::getInt(text, "serveridx")} + 1;
    } catch (const Error&) {
    }
    if (index >= sapera::SapManager::GetServerCount())
        throw Error(-18, "No server name provided");
    const int i = static_cast<int>(index);
    char name[260] = {0};
    // A server without acquisition resources leaves the name empty and ends in the same error as a
    // missing one.
    if (sapera::SapManager::GetResourceCount(i, sapera::SapManager::ResourceAcq) > 0 &&
        sapera::SapManager::GetServerName(i, name, sizeof name))
        server = name;
    if (server.empty())
        throw Error(-18, "No server name provided");
    return server;
}

// A missing or unreadable nbuffers falls back to the default without an error.
int32_t SaperaFrameGrabber::bufferCount(std::string_view text) {
    return ConfigString::toIntStrict(Optional(text, "nbuffers")).value_or(kDefaultBuffers);
}

std::unique_ptr<SaperaFrameGrabber> SaperaFrameGrabber::Open(orv3d::core::FrameGrabber* owner,
                                                             std::string_view text) {
    // Runs before the file dialog, so a machine without a usable server fails without asking the
    // user for a file.
    const std::string server = chooseServer(text);
    int device = 0;
    try {
        device = ConfigString::getInt(text, "device");
    } catch (const Error&) {
    }
    const int32_t buffers = bufferCount(text);

    if (text.empty()) {
        orv3d::driver::OpenFileRequest request;
        request.title = "Select the Configuration File";
        request.filters = {{"Sapera Configuration Files (*.ccf)", "*.ccf"},
                           {"All Files (*.*)", "*.*"}};
        request.buffer_chars = 260;
        const auto chosen = orv3d::driver::ChooseOneFile(request);
        if (!chosen)
            throw Error(-18, "No config file provided");
        std::unique_ptr<SaperaFrameGrabber> g(
            new SaperaFrameGrabber(owner, server, device, buffers, chosen->c_str()));
        // The acquisition is created before the ring, because the buffers and the transfer are
        // both built on it. If either step throws, the unique_ptr destroys the half-open grabber.
        if (!g->Create())
            throw Error(-18, "Failed to create the SapAcquisition");
        g->createRing();
        return g;
    }

    std::unique_ptr<SaperaFrameGrabber> g(
        new SaperaFrameGrabber(owner, server, device, buffers, nullptr));
    // The file is loaded before Create and the keys of the text are applied after it, so they
    // override the file's values.
    const std::string config_file = Optional(text, "configfile");
    if (!config_file.empty())
        g->LoadConfigFile(config_file.c_str()); // a file Sapera refuses leaves the defaults
    if (!g->Create())
        throw Error(-18, "Failed to create the SapAcquisition");
    if (!g->SetParameter(sapera::prm::Video, 1, false))
        throw Error(-18, "Failed to set the acquisition parameter "
                         "CORACQ_PRM_VIDEO,CORACQ_VAL_VIDEO_MONO,false");
    if (!g->SetParameter(sapera::prm::Scan, 1, false))
        throw Error(-18, "Failed to set the acquisition parameter CORACQ_PRM_SCAN, "
                         "CORACQ_VAL_SCAN_AREA, false");
    // Width, height and pixel format must be settled before the ring is created, since the buffers
    // take their size and format from the acquisition.
    g->applyParameters(text);
    g->createRing();
    return g;
}

// The transfer receives the raw buffer pointer, so buffers_ must be initialised before transfer_.
// The last argument, this, comes back as the callback's context. The queue gets room for at least
// one frame even when the count is 0 or negative.
SaperaFrameGrabber::SaperaFrameGrabber(orv3d::core::FrameGrabber* owner, const std::string& server,
                                       int device, int32_t buffers, const char* config_file)
    : sapera::SapAcquisition(sapera::SapLocation(server.c_str(), device),
                             config_file != nullptr ? config_file : ""),
      owner_(owner),
      buffers_(std::make_unique<sapera::SapBufferWithTrash>(
          buffers, this, sapera::BufferTypeScatterGather, sapera::SapLocation(0, 0))),
      queue_(static_cast<uint64_t>(std::max(buffers, 1))),
      transfer_(std::make_unique<sapera::SapAcqToBuf>(this, buffers_.get(),
                                                      &SaperaFrameGrabber::onTransfer, this)) {
    transfer_->SetAutoEmpty(true);
}

// The order matters: the callback pushes into the queue and queued frames point into the buffers,
// so the transfer goes first, then the queue, the buffers, and the acquisition last.
SaperaFrameGrabber::~SaperaFrameGrabber() {
    transfer_->Destroy(); // waits for the transfer's callbacks
    queue_.drain(0);      // frames queued after the last freeze go back to the ring
    buffers_->Destroy();
    Destroy();
}

// Buffers come first because the transfer writes into them. Open and reconfig both end here.
void SaperaFrameGrabber::createRing() {
    if (!buffers_->Create())
        throw Error(-18, "Failed to create the SapBuffer");
    if (!transfer_->Create())
        throw Error(-18, "Failed to create the SapTransfer");
}

void SaperaFrameGrabber::grab() {
    // Frames left from an earlier run are dropped and the counter is cleared before the transfer
    // starts; done afterwards, this could discard new frames.
    queue_.drain(0);
    lost_.store(0, std::memory_order_relaxed);
    if (!transfer_->Grab())
        throw Error(-18, "Failed to Grab the SapTransfer");
}

// Freeze only asks the transfer to stop, so the code then waits up to 10 seconds for it to end.
// The queue is emptied after that, when no running transfer can refill it. The lost count goes
// back to 0, so it must be read before the stop.
void SaperaFrameGrabber::freeze() {
    if (!transfer_->Freeze())
        throw Error(-18, "Failed to Freeze the SapTransfer");
    if (!transfer_->Wait(10000))
        throw Error(-18, "Failed on transfer.Wait(10000) after transfer.Freeze()");
    queue_.drain(1000);
    lost_.store(0, std::memory_order_relaxed);
}

void SaperaFrameGrabber::wait(uint32_t timeout_ms) {
    // The cast turns 0xFFFFFFFF into -1; values up to 0x7FFFFFFF keep their meaning.
    if (!queue_.waitNotEmpty(static_cast<int32_t>(timeout_ms)))
        throw TimeOutException();
}

orv3d::core::Frame* SaperaFrameGrabber::getFrame() {
    // release gives up the queue's ownership, so from here on the caller has to release the frame.
    orv3d::core::Frame* frame = queue_.pop().release();
    // Queued frames hold no grabber reference, so that a client who lets the grabber go with
    // frames still queued does not keep it (and the board) alive.
    orv3d_frame_set_fg_reference(frame, owner_, nullptr);
    return frame;
}

void SaperaFrameGrabber::reconfig(std::string_view text) {
    // Remembered now, because freeze ends the grabbing and the state is needed again at the end.
    const bool was_grabbing = transfer_->IsGrabbing();
    if (was_grabbing)
        freeze();
    // A new size or format needs new buffers, so the ring is torn down, transfer first, and
    // rebuilt after the parameters are set.
    transfer_->Destroy();
    buffers_->Destroy();
    applyParameters(text);
    createRing();
    if (was_grabbing)
        grab();
}

// Applies the keys in the order of the text: a repeated key is set again and the last value stays,
// and keys not handled here are skipped. With update false a value is held back until a later call
// with true sends the group to the card.
void SaperaFrameGrabber::applyParameters(std::string_view text) {
    auto set = [this](int id, int value, bool update) { return SetParameter(id, value, update); };
    for (size_t cursor = 0; cursor < text.size(); cursor = ConfigString::next(text, cursor)) {
        const std::string key = ConfigString::keyAt(text, cursor);
        if (key == "pixeldepth") {
            const int d = ConfigString::intAt(text, cursor);
            if (!set(sapera::prm::PixelDepth, d, true))
                throw Error(-18, "Failed to set the Pixel Depth to %i", d);
            // The output format follows from the depth: 8 gives Mono8, 10 or 16 gives Mono16, and
            // 24 gives Mono32.
            const int format = d > 16  ? sapera::fmt::Mono32
                               : d < 9 ? sapera::fmt::Mono8
                                       : sapera::fmt::Mono16;
            if (!set(sapera::prm::OutputFormat, format, true))
                throw Error(-18, "Failed to set the Output Format to %i", format);
        } else if (key == "ntaps") {
            const int t = ConfigString::intAt(text, cursor);
            if (!set(sapera::prm::Taps, t, false))
                throw Error(-18, "Failed to set the TAPS to %i", t);
            // All four directions are set whatever the number of taps; the tap output call below
            // then sends the whole group.
            for (int i = 1; i <= 4; ++i)
                if (!set(sapera::prm::TapDirection1 + (i - 1), 1, false))
                    throw Error(-18, "Failed to set the tap %i direction to LR", i);
            if (!set(sapera::prm::TapOutput, 1, true))
                throw Error(-18, "Failed to set the tap output to alternate");
        } else if (key == "width") {
            const int w = ConfigString::intAt(text, cursor);
            // At least 128 and rounded up to a multiple of 16: 100 becomes 128 and 1001 becomes
            // 1008. The 64-bit maximum keeps the added 15 from overflowing.
            const int a = static_cast<int>((std::max<int64_t>(w, 128) + 15) / 16 * 16);
            // The active width and the crop width get the same value and take effect together with
            // the second call.
            if (!set(sapera::prm::Hactive, a, false))
                throw Error(-18, "Failed to set hactive to %i (adapted from %i)", a, w);
            if (!set(sapera::prm::CropWidth, a, true))
                throw Error(-18, "Failed to set crop_width to %i (adapted from %i)", a, w);
        } else if (key == "height") {
            // Unlike the width, the height is used as given, so both numbers in the messages are
            // the same.
            const int h = ConfigString::intAt(text, cursor);
            if (!set(sapera::prm::Vactive, h, false))
                throw Error(-18, "Failed to set vactive to %i (adapted from %i)", h, h);
            if (!set(sapera::prm::CropHeight, h, true))
                throw Error(-18, "Failed to set crop_height to %i (adapted from %i)", h, h);
        }
    }
}

// Runs on Sapera's thread and feeds the queue that wait and getFrame read from the client's side.
void SaperaFrameGrabber::onTransfer(sapera::SapXferCallbackInfo* info) {
    auto* self = static_cast<SaperaFrameGrabber*>(info->GetContext());
    // An image in the trash buffer found no free ring buffer. It is only counted; there is nothing
    // to hand out.
    if (info->IsTrash()) {
        // Relaxed order is enough, because no other data is published through this counter.
        self->lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (info->GetEventType() != sapera::EventEndOfFrame)
        return;
    try {
        const int index = self->buffers_->GetIndex();
        uint32_t status = 0;
        self->buffers_->GetStatus(index, &status);
        // An image that was only partly transferred is dropped without being counted as lost.
        if (status & sapera::StatusIncomplete)
            return;
        // Once the transfer is stopping, no buffer is reserved and nothing new enters the queue.
        if (self->transfer_->IsGrabbing())
            self->queue_.push(orv3d::driver::FrameRef(self->buildFrame(index)));
    } catch (...) {
        // The frame is lost; Sapera's thread must not see the failure.
    }
}

// Wraps a ring buffer as a frame without copying. GetAddress reserves the buffer, so each later
// way out has to return it: through the context when the frame is released, or by hand on the two
// failure paths.
orv3d::core::Frame* SaperaFrameGrabber::buildFrame(int index) {
    void* address = nullptr;
    if (!buffers_->GetAddress(index, &address))
        throw Error(-18, "Failed in GetAddress from the SapBuffer, trying to get a frame");
    auto context = std::make_unique<SaperaBufferContext>(address, buffers_.get());
    BufferLayout layout;
    layout.data = address;
    layout.width = buffers_->GetWidth();
    layout.height = buffers_->GetHeight();
    // Rows are one pitch apart, which may be more than width times pixel size.
    layout.row_step = buffers_->GetPitch();
    const int format = buffers_->GetFormat();
    const auto* found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                     [&](const FormatLayout& f) { return f.format == format; });
    if (found == std::end(kFormats)) {
        context->giveBack(address); // no frame will give the reserved buffer back
        throw Error(-18, "Unsupported data type %d trying to get a frame", format);
    }
    layout.datatype = found->datatype;
    layout.planes = found->planes;
    layout.column_step = found->column_step;
    layout.plane_step = found->plane_step;
    try {
        // The owner stays null here and is set in getFrame, when the frame leaves the queue.
        return orv3d::driver::WrapGrabberBuffer(std::move(context), nullptr, layout);
    } catch (...) {
        // The context has already been moved into the call, so the buffer is returned through the
        // saved address.
        buffers_->ReleaseAddress(address);
        throw;
    }
}

} // namespace orv3d::core::driver
