// Typed features, configuration, description and image files, stream channel settings and
// statistics.
#include "device_private.h"

#include "platform/clock.h"
#include "platform/gige/packet_socket.h"

#include <cstring>

using namespace vzdevice;

// Reads and writes camera features, saves configuration and images, and reports stream settings
// and statistics. The typed feature calls share this macro: the camera call runs on a thread of
// its own while the caller waits, and its code goes both to lastError and to the caller. Capturing
// by reference is sound because on_call_thread joins before it returns. The statistics run on the
// caller's thread instead, under streamMutex, since endRun deletes the stream under that lock.
#define VZ_FEATURE_TWIN(call)                                                                      \
    on_call_thread([&] {                                                                           \
        const int r = as_int(camera->call);                                                        \
        lastError = r;                                                                             \
        return r;                                                                                  \
    })

int VZCameraDevice::setFeatureInt(const char* name, std::int64_t value) {
    return VZ_FEATURE_TWIN(SetFeatureInt(name, value));
}
int VZCameraDevice::getFeatureInt(const char* name, std::int64_t& value) {
    return VZ_FEATURE_TWIN(GetFeatureInt(name, value));
}
int VZCameraDevice::setFeatureDouble(const char* name, double value) {
    return VZ_FEATURE_TWIN(SetFeatureFloat(name, value));
}
int VZCameraDevice::getFeatureDouble(const char* name, double& value) {
    return VZ_FEATURE_TWIN(GetFeatureFloat(name, value));
}
int VZCameraDevice::setFeatureString(const char* name, const char* value) {
    return VZ_FEATURE_TWIN(SetFeatureString(name, value));
}
int VZCameraDevice::getFeatureString(const char* name, char* value) {
    return VZ_FEATURE_TWIN(GetFeatureString(name, value));
}
int VZCameraDevice::setFeatureEnum(const char* name, const char* entry) {
    return VZ_FEATURE_TWIN(SetFeatureEnum(name, entry));
}
int VZCameraDevice::getFeatureEnum(const char* name, char* entry) {
    return VZ_FEATURE_TWIN(GetFeatureEnum(name, entry));
}
int VZCameraDevice::setFeatureBool(const char* name, bool value) {
    return VZ_FEATURE_TWIN(SetFeatureBool(name, value));
}
int VZCameraDevice::getFeatureBool(const char* name, bool& value) {
    return VZ_FEATURE_TWIN(GetFeatureBool(name, value));
}
int VZCameraDevice::saveCurrentConfigToFile(const char* path) {
    return VZ_FEATURE_TWIN(SaveCurrentConfigToFile(path));
}
int VZCameraDevice::loadConfigFromFile(const char* path) {
    return VZ_FEATURE_TWIN(LoadConfigFromFile(path));
}
int VZCameraDevice::saveXMLFile(const char* path) {
    return VZ_FEATURE_TWIN(GetXMLFile(path));
}
#undef VZ_FEATURE_TWIN

int VZCameraDevice::setFeatureCommand(const char* name, std::uint32_t value) {
    return on_call_thread([&] { return setFeatureCommandCamera(name, value); });
}

int VZCameraDevice::setFeatureCommandCamera(const char* name, std::uint32_t value) {
    VZCameraDLL::VZResult r = camera->SetFeatureCommand(name, value);
    // A reset camera that no longer answers is gone.
    if (name != nullptr && std::strcmp(name, "DeviceReset") == 0) {
        // The result of the reset itself is replaced by that of this read, so a reset that cuts
        // the connection returns the read's error and marks the camera disconnected.
        char model[256] = "";
        r = camera->GetFeatureString("DeviceModelName", model);
        if (r != 0)
            camera->SetDisconnected();
    }
    return as_int(r);
}

int VZCameraDevice::saveImageFile(const char* path, ImageFileType type) {
    // The worker takes imageMutex while the caller waits for it, so a caller that already holds
    // that mutex would never return.
    return on_call_thread([&] { return saveImageFileCamera(path, type); });
}

int VZCameraDevice::saveImageFileCamera(const char* path, ImageFileType type) {
    // getImage holds the same mutex while it deletes and refills lastImage, so a save waits for a
    // running fetch to finish.
    std::lock_guard lock(priv->imageMutex);
    // Null until a fetch has stored an image; Mono8 frames are stored only when startGrab was
    // called with keepCopy.
    if (lastImage == nullptr)
        return code::noImageToSave;
    const int r = as_int(lastImage->SaveToFile(path, type));
    lastError = r;
    return r;
}

int VZCameraDevice::getStreamChannelConfig(VZStreamChannelConfig& config) {
    VZCameraDLL::vzcamera_channel_t channel{};
    const int r = as_int(camera->GetChannelParameter(channel));
    lastError = r;
    // On failure config keeps what the caller had in it.
    if (r == 0) {
        config.channelValue1 = channel.packetSize;
        config.channelValue2 = channel.interPacketDelay;
        config.channelFlag1 = channel.packetResend;
        config.packetTimeoutMs = channel.packetTimeoutMs;
        // What the device's streams receive through: they ask for the packet socket.
        config.channelFlag2 = platform::gige::packet_sockets_allowed();
        config.imageTimeoutMs = channel.imageTimeoutMs;
    }
    return r;
}

int VZCameraDevice::setStreamChannelConfig(const VZStreamChannelConfig& config) {
    // Every setting below is sent at once, so to change one of them a caller should start from the
    // values of getStreamChannelConfig.
    VZCameraDLL::vzcamera_channel_t channel{};
    channel.packetSize = config.channelValue1;
    channel.interPacketDelay = config.channelValue2;
    channel.packetResend = config.channelFlag1;
    channel.packetTimeoutMs = config.packetTimeoutMs;
    // Sent as a request, while getStreamChannelConfig reports whether packet sockets are allowed,
    // so the value read back can differ from the one set.
    channel.packetSocket = config.channelFlag2;
    channel.imageTimeoutMs = config.imageTimeoutMs;
    const int r = as_int(camera->SetChannelParameter(channel));
    lastError = r;
    return r;
}

// Runs fn on the stream with streamMutex held, so fn must not take that mutex again. Outside a run
// there is no stream: fn is not called and notConnected comes back, which is why most callers
// clear their output first.
template <typename Fn>
int VZCameraDevice::statistic(Fn fn) {
    std::lock_guard lock(priv->streamMutex);
    if (stream == nullptr)
        return code::notConnected;
    fn(*stream);
    return 0;
}

bool VZCameraDevicePrivate::framesStopped(double fps) const {
    const std::uint64_t last = lastFrameMs.load();
    // Zero means the run has had no frame yet, which does not count as stopped.
    if (last == 0)
        return false;
    // A slow camera's rate holds between its frames: a frame later than twice the time between
    // frames that the rate says, and at least a second late, has stopped coming.
    const std::uint64_t silence = platform::clock::now_ms() - last;
    // At 0.5 frames per second the limit is 2000 / 0.5 = 4000 ms; at 30 it would be 67 ms, so the
    // full second decides. A rate of zero or less is tested first, which avoids the division.
    return silence >= 1000 && (fps <= 0.0 || static_cast<double>(silence) >= 2000.0 / fps);
}

// Gives 0 once frames have stopped, as the stream would go on reporting its last rate. Without a
// stream fps keeps the caller's value.
int VZCameraDevice::getFPS(double& fps) {
    return statistic([&](VZCameraDLL::VZStream& s) {
        fps = s.GetStreamStatistics().framesPerSecond;
        if (priv->framesStopped(fps))
            fps = 0.0;
    });
}

int VZCameraDevice::getNetworkUsageRate(double& rate) {
    rate = 0;
    return statistic([&](VZCameraDLL::VZStream& s) {
        // One snapshot serves both the test and the result, so the two rates belong to the same
        // moment.
        const VZCameraDLL::StreamStatistics st = s.GetStreamStatistics();
        rate = priv->framesStopped(st.framesPerSecond) ? 0.0 : st.megabitsPerSecond;
    });
}

// A count, unlike the rates, stays valid after frames stop, so framesStopped is not asked.
int VZCameraDevice::getLostFrames(std::uint64_t& frames) {
    frames = 0;
    return statistic(
        [&](VZCameraDLL::VZStream& s) { frames = s.GetStreamStatistics().lostFrames; });
}

int VZCameraDevice::getTotalFrames(std::uint64_t& frames) {
    frames = 0;
    return statistic(
        [&](VZCameraDLL::VZStream& s) { frames = s.GetStreamStatistics().totalFrames; });
}

int VZCameraDevice::getAcquisitionFrameCount(std::uint64_t& frames) {
    frames = 0;
    return statistic([&](VZCameraDLL::VZStream& s) { frames = s.GetAcquisitionFrameCount(); });
}

int VZCameraDevice::getQueueLength() {
    // Image lock before queue lock, the order getImage uses; the reverse could deadlock with it.
    // The call therefore waits for a running fetch, conversion included.
    std::lock_guard image(priv->imageMutex);
    std::lock_guard queue(priv->queueMutex);
    // A delivered frame still counts until removeImageFromQueue takes it out.
    return static_cast<int>(priv->imageQueue.size());
}

bool VZCameraDevice::checkGrabbing() {
    std::lock_guard lock(priv->streamMutex);
    if (stream == nullptr)
        return false;
    const std::uint64_t n = stream->GetAcquisitionFrameCount();
    // A frame count of 0 means no limit. With 5, this is true while the total is 0 to 4 and false
    // from 5 on, the point at which grabCamera leaves its loop.
    return n == 0 || stream->GetStreamStatistics().totalFrames < n;
}
