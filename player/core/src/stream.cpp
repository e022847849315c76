// The player's GigE and USB3 streams: opened for the setup, their pipeline reset and resized when
// buffers are too small, statistics, and project entries.
#include "tavrin/stream.h"

#include "tavrin/display_thread.h"
#include "tavrin/image_saving.h"

// Needs a logger_ in scope, so it works in members of Stream and its subclasses. As a macro it
// records the line and function of the place that logs.
#define TAVRIN_LOG(level, text) logger_.Log(level, "Stream.cpp", __LINE__, __func__, PvString(text))

namespace tavrin {

// The caller owns the returned stream. A null info or a device type other than GigE Vision and
// USB3 Vision gives nullptr, which callers have to check.
Stream* Stream::Create(const PvDeviceInfo* info, IPlayerController* controller) {
    if (info == nullptr)
        return nullptr;
    switch (info->GetType()) {
    case PvDeviceTypeGEV:
        return new StreamGEV(controller);
    case PvDeviceTypeU3V:
        return new StreamU3V(controller);
    default:
        return nullptr;
    }
}

// The pipeline works on a plain pointer to the stream, so stream_ must outlive it. Registering as
// a sink is what brings OnBufferTooSmall calls here.
Stream::Stream(std::unique_ptr<PvStream> stream, IPlayerController* controller)
    : stream_(std::move(stream)), controller_(controller) {
    pipeline_ = std::make_unique<PvPipeline>(stream_.get());
    pipeline_->RegisterEventSink(this);
}

// Close comes first, as it stops the display thread and the pipeline while both are still valid.
// The pipeline then goes before the stream it points to.
Stream::~Stream() {
    Close();
    pipeline_->UnregisterEventSink(this);
    pipeline_.reset();
    stream_.reset();
}

PvResult Stream::Save(PvConfigurationWriter& writer) {
    return writer.Store(stream_.get(), PvString(""));
}

// Restores by position, taking the stream entry at index 0 rather than looking for a name.
PvResult Stream::Load(PvConfigurationReader& reader) {
    return reader.Restore(0u, stream_.get());
}

// Stopping first ends the display thread and the pipeline before the stream under them is closed.
// Only the result of the close itself is returned.
PvResult Stream::Close() {
    Stop();
    return stream_->Close();
}

// The passed objects are borrowed: their pointers are kept until Stop clears them, so they must
// live that long. A display thread that already runs is not started again, nor is a started
// pipeline. Without a display thread the pipeline runs on its own.
void Stream::Start(DisplayThread* display_thread, ImageSaving* image_saving,
                   BufferOptions* buffer_options, PvGenParameterArray* device_parameters) {
    TAVRIN_LOG(PvLogLevelInfo, "Starting stream");
    display_thread_ = display_thread;
    image_saving_ = image_saving;
    buffer_options_ = buffer_options;
    pipeline_reallocated_ = false;
    if (display_thread_ != nullptr && !display_thread_->IsRunning()) {
        display_thread_->Start(pipeline_.get(), device_parameters);
        display_thread_->SetPriority(1);
    }
    if (!pipeline_->IsStarted())
        pipeline_->Start();
}

// May be called repeatedly: once the pointers are cleared and the pipeline is stopped, another
// call changes nothing. That lets Close and the destructor call it whatever the state.
void Stream::Stop() {
    TAVRIN_LOG(PvLogLevelInfo, "Stopping stream");
    if (display_thread_ != nullptr && display_thread_->IsRunning()) {
        // The thread is told to end without waiting, then the pipeline is stopped, and only then
        // is the thread awaited. Waiting first could block on a thread that is itself still
        // waiting for a buffer from the running pipeline.
        display_thread_->Stop(false);
        if (pipeline_->IsStarted())
            pipeline_->Stop();
        display_thread_->WaitComplete();
    } else if (pipeline_->IsStarted()) {
        pipeline_->Stop();
    }
    display_thread_ = nullptr;
    image_saving_ = nullptr;
    buffer_options_ = nullptr;
}

// Does nothing on a closed stream. A buffer_size of 0 keeps the present size; another value is set
// before the reset, so that the pipeline restarts with it.
void Stream::ResetPipeline(std::uint32_t buffer_size) {
    if (!IsOpen())
        return;
    if (display_thread_ != nullptr)
        display_thread_->ConfigureDecoding();
    if (buffer_size != 0)
        pipeline_->SetBufferSize(buffer_size);
    pipeline_->Reset();
    ResetStatistics();
}

// Also clears pipeline_reallocated_, so that flag tells whether a too small buffer was reported
// since the last start or reset. The stream's own counters are cleared by its "Reset" command,
// those of image saving separately.
void Stream::ResetStatistics() {
    if (!IsOpen())
        return;
    pipeline_reallocated_ = false;
    stream_->GetParameters()->ExecuteCommand("Reset");
    if (image_saving_ != nullptr)
        image_saving_->ResetStatistics();
    if (display_thread_ != nullptr)
        display_thread_->ConfigureDecoding();
}

bool Stream::IsOpen() const {
    return stream_ && stream_->IsOpen();
}

// Goes by the display thread, not the pipeline: a stream started without a display thread reports
// false although its pipeline runs.
bool Stream::IsStreaming() const {
    return display_thread_ != nullptr && display_thread_->IsRunning();
}

PvGenParameterArray* Stream::GetParameters() {
    return stream_ ? stream_->GetParameters() : nullptr;
}

// Answers for an open stream; closed or unreadable gives 0, which is also a valid channel, so 0
// alone does not tell the two apart.
std::uint16_t Stream::GetChannel() {
    std::int64_t channel = 0;
    if (!IsOpen() || !stream_->GetParameters()->GetIntegerValue("Channel", channel).IsOK())
        return 0;
    return static_cast<std::uint16_t>(channel);
}

// Leaves out the IsOpen check of GetChannel, so it can read the channel that Load restored into a
// stream not yet opened.
std::uint16_t Stream::GetStoredChannel() {
    std::int64_t channel = 0;
    if (!stream_ || !stream_->GetParameters()->GetIntegerValue("Channel", channel).IsOK())
        return 0;
    return static_cast<std::uint16_t>(channel);
}

// The two flags are answers to the pipeline, asking it to reallocate all buffers, not just the one
// that was too small, and to reset its statistics.
void Stream::OnBufferTooSmall(PvPipeline*, bool* reallocate_all, bool* reset_stats) {
    TAVRIN_LOG(PvLogLevelInfo, "Buffer too small notification received from PvPipeline");
    *reallocate_all = true;
    *reset_stats = true;
    pipeline_reallocated_ = true;
}

// GigE Vision.

StreamGEV::StreamGEV(IPlayerController* controller)
    : Stream(std::make_unique<PvStreamGEV>(), controller) {}

// Accepts only a GigE Vision device found through a network adapter. A null info passes through
// dynamic_cast as null and ends in the same error.
PvResult StreamGEV::Open(const Setup& setup, const PvDeviceInfo* info, std::uint16_t channel) {
    TAVRIN_LOG(PvLogLevelInfo, "Opening GigE Vision stream: " +
                                   (info != nullptr ? info->GetConnectionID().str() : "") +
                                   " channel " + std::to_string(channel));
    const auto* gev_info = dynamic_cast<const PvDeviceInfoGEV*>(info);
    if (gev_info == nullptr || gev_info->GetInterface() == nullptr ||
        gev_info->GetInterface()->GetType() != PvInterfaceTypeNetworkAdapter)
        return PvResult(PvResult::Code::NO_DEVICE_INFORMATION);
    return OpenFromAddress(setup, gev_info->GetIPAddress(), PvString(""), channel);
}

// Roles that receive no images return success without opening anything, so an OK result does not
// mean the stream is open; IsOpen tells that.
PvResult StreamGEV::OpenFromAddress(const Setup& setup, const PvString& device_ip,
                                    const PvString& local_ip, std::uint16_t channel) {
    if (setup.GetRole() != RoleCtrlData && setup.GetRole() != RoleData)
        return PvResult();
    switch (setup.GetDestination()) {
    case DestinationUnicastAuto:
        TAVRIN_LOG(PvLogLevelInfo,
                   "Opening from device " + device_ip.str() + " in DestinationUnicastAuto mode");
        // Local port 0 leaves the choice of the port to the library, whereas the next case passes
        // the port from the setup.
        return OpenUnicast(device_ip, 0, channel, local_ip);
    case DestinationUnicastSpecific:
        TAVRIN_LOG(PvLogLevelInfo, "Opening from device " + device_ip.str() +
                                       " in DestinationUnicastSpecific mode on local port " +
                                       std::to_string(setup.GetSpecificPort()));
        return OpenUnicast(device_ip, setup.GetSpecificPort(), channel, local_ip);
    case DestinationMulticast:
        TAVRIN_LOG(PvLogLevelInfo, "Opening from device " + device_ip.str() +
                                       " in DestinationMulticast mode on group " +
                                       setup.GetMulticastIP().str() + ":" +
                                       std::to_string(setup.GetMulticastPort()));
        return OpenMulticast(device_ip, setup.GetMulticastIP(), setup.GetMulticastPort(), channel,
                             local_ip);
    default:
        // The images go to another receiver.
        return PvResult();
    }
}

PvResult StreamGEV::OpenUnicast(const PvString& device_ip, std::uint16_t local_port,
                                std::uint16_t channel, const PvString& local_ip) {
    return gev()->Open(device_ip, local_port, channel, local_ip, 64);
}

PvResult StreamGEV::OpenMulticast(const PvString& device_ip, const PvString& group,
                                  std::uint16_t port, std::uint16_t channel,
                                  const PvString& local_ip) {
    return gev()->Open(device_ip, group, port, channel, local_ip, 64);
}

PvString StreamGEV::GetAddress() {
    std::int64_t address = 0;
    if (!IsOpen() || !GetParameters()->GetIntegerValue("DeviceIPAddress", address).IsOK())
        return PvString("0.0.0.0");
    return FormatIPAddress(static_cast<std::uint32_t>(address));
}

PvString StreamGEV::GetStoredAddress() {
    std::int64_t address = 0;
    if (!GetParameters()->GetIntegerValue("DeviceIPAddress", address).IsOK() || address == 0)
        return PvString();
    return FormatIPAddress(static_cast<std::uint32_t>(address));
}

PvString StreamGEV::GetLocalIPAddress() const {
    return IsOpen() ? gev()->GetLocalIPAddress() : PvString("0.0.0.0");
}

std::uint16_t StreamGEV::GetLocalPort() const {
    return IsOpen() ? gev()->GetLocalPort() : 0;
}

// USB3 Vision.

StreamU3V::StreamU3V(IPlayerController* controller)
    : Stream(std::make_unique<PvStreamU3V>(), controller) {}

// The setup is ignored, since a USB3 stream has no network destination to choose.
PvResult StreamU3V::Open(const Setup&, const PvDeviceInfo* info, std::uint16_t channel) {
    TAVRIN_LOG(PvLogLevelInfo, "Opening USB3 Vision stream " +
                                   (info != nullptr ? info->GetConnectionID().str() : "") +
                                   " channel " + std::to_string(channel));
    const auto* u3v_info = dynamic_cast<const PvDeviceInfoU3V*>(info);
    if (u3v_info == nullptr)
        return PvResult(PvResult::Code::NO_DEVICE_INFORMATION);
    // GUID and channel are remembered before the attempt, so Recover can repeat it even if this
    // open fails.
    guid_ = u3v_info->GetDeviceGUID().str();
    channel_ = channel;
    return OpenDevice(guid_, channel);
}

// Reopens with the GUID and channel of the last Open, so it needs one that got past the device
// check.
PvResult StreamU3V::Recover() {
    TAVRIN_LOG(PvLogLevelInfo, "Performing USB3 Vision stream recovery");
    return OpenDevice(guid_, static_cast<std::uint16_t>(channel_));
}

// The cast holds because the constructor gives the base class a PvStreamU3V.
PvResult StreamU3V::OpenDevice(const PvString& guid, std::uint16_t channel) {
    return static_cast<PvStreamU3V*>(stream_.get())->Open(guid, channel, 64, 512, 64);
}

PvString StreamU3V::GetAddress() {
    PvString guid;
    if (!IsOpen() || !GetParameters()->GetStringValue("DeviceGUID", guid).IsOK())
        return PvString("000000000000");
    return guid;
}

// Works on a closed stream too, and returns an empty string where GetAddress returns twelve zeros.
PvString StreamU3V::GetStoredAddress() {
    PvString guid;
    if (!GetParameters()->GetStringValue("DeviceGUID", guid).IsOK())
        return PvString();
    return guid;
}

} // namespace tavrin
