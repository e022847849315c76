// The channel back end: board and connector from the configuration, bytes per pixel from the
// data width, the surface callback's queue, and the channel idled and drained on stop.
#include "grablink_frame_grabber.h"

#include "config_parts.h"
#include "drivers/grablink_channel.h"

namespace vzfg {

namespace {

int32_t BytesPerPixel(int32_t data_width) {
    switch (data_width) {
    case multicam::DataWidth8:
        return 1;
    case multicam::DataWidth10:
    case multicam::DataWidth16:
        return 2;
    default:
        throw Failure("image datawidth not supported.");
    }
}

} // namespace

std::unique_ptr<GrablinkFrameGrabber> GrablinkFrameGrabber::Create(std::string_view configuration) {
    const ConfigParts parts = ConfigParts::Read(configuration);
    const std::string path =
        ConfigurationFile(parts.path, "Euresys Grablink Configuration Files (*.cam)", "*.cam");
    int32_t board = 0;
    if (parts.middle) {
        const auto index = PartNumber(*parts.middle);
        if (!index)
            throw Failure("bad board index");
        board = *index;
    }
    const std::string connector = parts.last.value_or("M");
    multicam::Check(multicam::McOpenDriver(nullptr), "McOpenDriver");
    try {
        multicam::Boards::Init(); // once per process
        return std::unique_ptr<GrablinkFrameGrabber>(
            new GrablinkFrameGrabber(board, connector, path));
    } catch (...) {
        multicam::McCloseDriver();
        throw;
    }
}

GrablinkFrameGrabber::GrablinkFrameGrabber(int32_t board, const std::string& connector,
                                           const std::string& path) {
    multicam::Configuration::SetParam(multicam::param::ErrorLog, "GrablinkError.log");
    channel_ = std::make_unique<multicam::Channel>(multicam::Boards::At(board), connector.c_str());
    channel_->SetParam(multicam::param::CamFile, path.c_str());
    orv3d::driver::PrepareGrablinkChannel(
        *channel_, [this](multicam::Channel& c, multicam::SignalInfo& i) { onSurface(c, i); });
}

GrablinkFrameGrabber::~GrablinkFrameGrabber() {
    try {
        if (active())
            idleAndDrain();
    } catch (...) {
        // The channel goes all the same.
    }
    // A callback waiting for room gets it, and later ones queue nothing, so that deleting the
    // channel (which waits for a callback in progress) cannot wait for ever.
    releasing_ = true;
    queue_.drain(0);
    channel_.reset();
    multicam::McCloseDriver();
}

bool GrablinkFrameGrabber::active() const {
    return orv3d::driver::GrablinkChannelActive(*channel_);
}

void GrablinkFrameGrabber::idleAndDrain() {
    if (active())
        channel_->SetParam(multicam::param::ChannelState, multicam::state::Idle);
    queue_.drain(kDrainMs);
}

void GrablinkFrameGrabber::startGrab() {
    if (!active())
        channel_->SetParam(multicam::param::ChannelState, multicam::state::Active);
}

void GrablinkFrameGrabber::stopGrab() {
    idleAndDrain();
}

void GrablinkFrameGrabber::wait(int32_t timeout_ms) {
    if (!queue_.waitNotEmpty(timeout_ms))
        throw TimeOut();
}

Image GrablinkFrameGrabber::takeImage() {
    const auto address = queue_.tryPop();
    if (!address)
        return {};
    return Image{*address, size_};
}

void GrablinkFrameGrabber::setSize(int32_t& width, int32_t& height) {
    if (active())
        idleAndDrain(); // the acquisition stays stopped
    channel_->SetParam(multicam::param::WindowX, width);
    channel_->SetParam(multicam::param::WindowY, height);
    channel_->GetParamInt(multicam::param::WindowX);
    channel_->GetParamInt(multicam::param::WindowY);
    // The board may have adjusted the window: the image is what it reads back.
    const int32_t x = channel_->GetParamInt(multicam::param::ImageSizeX);
    const int32_t y = channel_->GetParamInt(multicam::param::ImageSizeY);
    const int32_t bytes = BytesPerPixel(channel_->GetParamInt(multicam::param::DataWidth));
    size_ = ImageBytes(x, y, bytes);
    width = x;
    height = y;
}

void GrablinkFrameGrabber::onSurface(multicam::Channel&, multicam::SignalInfo& info) {
    if (releasing_)
        return;
    try {
        queue_.push(info.surf->GetParamPtr(multicam::param::SurfaceAddr));
    } catch (const multicam::Exception&) {
        // The frame is dropped.
    }
}

} // namespace vzfg
