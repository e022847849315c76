// The channel's driver handle: board and connector from the configuration's tail, the channel
// set up from the camera file, and filled surfaces queued as frames (counted as lost when full).
#include "grablink_frame_grabber.h"

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "drivers/grabber_buffer.h"
#include "drivers/grablink_channel.h"

namespace orv3d::driver {

namespace {

// MultiCam reuses its surfaces by itself: nothing to give back.
class SurfaceContext : public BufferReleaseContext {
public:
    explicit SurfaceContext(void* address) : address_(address) {}
    void giveBack(void*) override {}

private:
    [[maybe_unused]] void* address_;
};

// Channel set-up values, in the order they are set.
constexpr std::pair<uint32_t, int32_t> kSetup[] = {
    {0x22C0000, 7}, {0x3510000, 2}, {0x800000, 6}, {0xA5C000, 1}, {0x353C000, -1}};

} // namespace

GrablinkTail ParseGrablinkTail(std::string_view text) {
    GrablinkTail tail;
    const size_t last = text.rfind('|');
    if (last == std::string_view::npos)
        return tail;
    if (last + 2 == text.size())
        tail.connector = std::string(text.substr(last + 1));
    if (last >= 3) {
        const size_t before = text.rfind('|', last - 1);
        const size_t start = before == std::string_view::npos ? 0 : before + 1;
        const std::string_view token = text.substr(start, last - start);
        if (token.size() == 1 || token.size() == 2) {
            const auto board = ConfigString::toIntStrict(token);
            if (!board)
                throw Error(-18, "Unknown error in the framer grabber");
            tail.board = *board;
        }
    }
    return tail;
}

std::string CameraFileName(std::string_view path) {
    // Both folder separators count: configuration texts carry paths of either form.
    const size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t ext = name.find(".cam");
    if (ext != std::string_view::npos)
        name = name.substr(0, ext);
    return std::string(name);
}

std::unique_ptr<GrablinkFrameGrabber> GrablinkFrameGrabber::Open(orv3d::core::FrameGrabber* owner,
                                                                 std::string_view text) {
    const std::string configfile = ConfigString::get(text, "configfile");
    const GrablinkTail tail = ParseGrablinkTail(text);
    multicam::Check(multicam::McOpenDriver(nullptr), "McOpenDriver");
    try {
        multicam::Boards::Init();
        return std::unique_ptr<GrablinkFrameGrabber>(new GrablinkFrameGrabber(
            owner, tail.board, tail.connector, CameraFileName(configfile)));
    } catch (...) {
        // A handle that was never made must not keep MultiCam open.
        multicam::McCloseDriver();
        throw;
    }
}

GrablinkFrameGrabber::GrablinkFrameGrabber(orv3d::core::FrameGrabber* owner, int32_t board,
                                           const std::string& connector,
                                           const std::string& camera_file)
    : owner_(owner) {
    multicam::Configuration::SetParam(multicam::param::ErrorLog, "GrablinkError.log");
    channel_ = std::make_unique<multicam::Channel>(multicam::Boards::At(board), connector.c_str());
    channel_->SetParam(multicam::param::CamFile, camera_file.c_str());
    for (const auto& [id, value] : kSetup)
        channel_->SetParam(id, value);
    orv3d::driver::PrepareGrablinkChannel(
        *channel_, [this](multicam::Channel& c, multicam::SignalInfo& i) { onSurface(c, i); });
}

GrablinkFrameGrabber::~GrablinkFrameGrabber() {
    // Deleting the channel waits for a callback in progress; frames it queued after the last
    // drain are released here, while the driver is still loaded.
    channel_.reset();
    queue_.drain(0);
    multicam::McCloseDriver();
}

bool GrablinkFrameGrabber::active() const {
    return orv3d::driver::GrablinkChannelActive(*channel_);
}

void GrablinkFrameGrabber::grab() {
    lost_.store(0, std::memory_order_relaxed);
    if (!active())
        channel_->SetParam(multicam::param::ChannelState, multicam::state::Active);
}

void GrablinkFrameGrabber::freeze() {
    if (active())
        channel_->SetParam(multicam::param::ChannelState, multicam::state::Idle);
    queue_.drain(kDrainMs);
}

void GrablinkFrameGrabber::wait(uint32_t timeout_ms) {
    if (!queue_.waitNotEmpty(static_cast<int32_t>(timeout_ms)))
        throw Error(-16, "Timeout");
}

orv3d::core::Frame* GrablinkFrameGrabber::getFrame() {
    orv3d::core::Frame* frame = queue_.pop().release();
    // The frame ties the grabber only from the moment the client holds it: frames left in the
    // queue must not keep a released grabber (and its board) alive.
    orv3d_frame_set_fg_reference(frame, owner_, nullptr);
    return frame;
}

void GrablinkFrameGrabber::reconfig(std::string_view text) {
    const bool was_active = active();
    if (was_active) {
        channel_->SetParam(multicam::param::ChannelState, multicam::state::Idle);
        queue_.drain(kDrainMs);
    }
    applyConfig(text);
    if (was_active)
        grab();
}

void GrablinkFrameGrabber::applyConfig(std::string_view text) {
    for (size_t cursor = 0; cursor < text.size(); cursor = ConfigString::next(text, cursor)) {
        const std::string key = ConfigString::keyAt(text, cursor);
        if (key == "width")
            channel_->SetParam(multicam::param::WindowX, ConfigString::intAt(text, cursor));
        else if (key == "height")
            channel_->SetParam(multicam::param::WindowY, ConfigString::intAt(text, cursor));
        // pixeldepth, ntaps and every other key: nothing to set on this board.
    }
}

void GrablinkFrameGrabber::onSurface(multicam::Channel& channel, multicam::SignalInfo& info) {
    FrameRef frame;
    try {
        frame.reset(buildFrame(channel, info));
    } catch (...) {
        return; // the surface is dropped; MultiCam must not see the failure
    }
    if (!queue_.pushFor(frame, kPushTimeoutMs))
        lost_.fetch_add(1, std::memory_order_relaxed); // the frame goes with `frame`
}

orv3d::core::Frame* GrablinkFrameGrabber::buildFrame(multicam::Channel& channel,
                                                     multicam::SignalInfo& info) {
    BufferLayout layout;
    layout.width = channel.GetParamInt(multicam::param::ImageSizeX);
    layout.height = channel.GetParamInt(multicam::param::ImageSizeY);
    layout.row_step = info.surf->GetParamInt64(multicam::param::SurfacePitch);
    surface_address_ = info.surf->GetParamPtr(multicam::param::SurfaceAddr);
    switch (channel.GetParamInt(multicam::param::ColorFormat)) {
    case multicam::ColorFormatY8:
        layout.datatype = 8;
        layout.column_step = 1;
        break;
    case multicam::ColorFormatY10:
    case multicam::ColorFormatY16:
        layout.datatype = 16;
        layout.column_step = 2;
        break;
    default:
        throw Error(-18, "Image datawidth not supported.");
    }
    layout.data = surface_address_;
    layout.planes = 1;
    layout.plane_step = 1;
    try {
        return WrapGrabberBuffer(std::make_unique<SurfaceContext>(surface_address_), nullptr,
                                 layout);
    } catch (const Error&) {
        throw Error(-18, "Error: orv3d_frame_new_from_pointer");
    }
}

} // namespace orv3d::driver
