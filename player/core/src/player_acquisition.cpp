// Play and stop, link loss and its recovery for GigE and USB3 devices, acquisition modes, the
// device's XML file, the current image, and statistics resets.
#include "tavrin/player.h"

#include "player_log.h"

#include <mutex>

namespace tavrin {

// Starts and stops the flow of images and brings it back after a lost link. The stream and its
// pipeline receive images on this side, while the device and an optional camera bridge are told to
// send them. Play therefore readies the pipeline before it starts acquisition. LinkDisconnected
// closes the stream but leaves the device object, which Recover later uses to restore streaming
// and acquisition. Stream work is done under streamLock, which LinkDisconnected still holds when
// it calls StopStreaming.
void Player::StartStreaming() {
    PLAYER_LOG(PvLogLevelInfo, "Player::StartStreaming", "Start streaming");
    std::lock_guard lock(streamLock);
    if (!stream || !stream->IsOpen())
        return;
    stream->Start(displayThread.get(), imageSaving.get(), &bufferOptions, GetDeviceParameters());
    if (controller != nullptr)
        controller->StartStatusTimer();
}

void Player::StopStreaming() {
    PLAYER_LOG(PvLogLevelInfo, "Player::StopStreaming", "Stop streaming");
    std::lock_guard lock(streamLock);
    if (!stream || !stream->IsOpen())
        return;
    if (controller != nullptr)
        controller->StopStatusTimer();
    stream->Stop();
}

void Player::Play() {
    PLAYER_LOG(PvLogLevelInfo, "Player::Play", "Play invoked");
    // A device that is absent or reports no positive payload size falls back to the default buffer
    // size from the options.
    std::int64_t payload = IsConnected() ? device->GetDevice()->GetPayloadSize() : 0;
    if (payload <= 0)
        payload = bufferOptions.GetDefaultBufferSize();
    {
        // The block ends the lock before acquisition starts, so streamLock is not held during the
        // calls to the device and the bridge.
        std::lock_guard lock(streamLock);
        if (stream)
            stream->ResetPipeline(static_cast<std::uint32_t>(payload));
    }
    if (IsConnected()) {
        device->StartAcquisition();
        if (PvCameraBridge* bridge = GetCameraBridge())
            bridge->StartAcquisition();
    }
}

void Player::StopIfApplicable() {
    PLAYER_LOG(PvLogLevelInfo, "Player::StopIfApplicable", "StopIfApplicable invoked");
    if (!IsConnected())
        return;
    // The bridge is stopped before the device, the reverse of Play. With unconditional streaming
    // it is left running.
    if (!device->IsUnconditionalStreaming())
        if (PvCameraBridge* bridge = GetCameraBridge())
            bridge->StopAcquisition();
    device->StopAcquisitionIfApplicable();
}

// Unlike StopIfApplicable, this stops the bridge whatever the streaming mode and also ends a
// running recording.
void Player::ForceStop() {
    PLAYER_LOG(PvLogLevelInfo, "Player::ForceStop", "ForceStop invoked");
    if (!IsConnected())
        return;
    if (PvCameraBridge* bridge = GetCameraBridge())
        bridge->StopAcquisition();
    device->ForceStopAcquisition();
    imageSaving->StopRecording();
}

// Picks the bridge of the selected source. A negative selector value counts as source 0; with two
// bridges, index 2 is out of range and gives null, as does a bridge that is not connected.
PvCameraBridge* Player::GetCameraBridge() {
    if (!device || !cameraBridgeManager)
        return nullptr;
    std::int64_t index = device->GetSourceSelectorValue();
    if (index < 0)
        index = 0;
    if (index >= cameraBridgeManager->GetBridgeCount())
        return nullptr;
    PvCameraBridge* bridge = cameraBridgeManager->GetBridge(static_cast<std::uint32_t>(index));
    return bridge != nullptr && bridge->IsConnected() ? bridge : nullptr;
}

void Player::LinkDisconnected() {
    PLAYER_LOG(PvLogLevelInfo, "Player::LinkDisconnected", "Link disconnected notification");
    std::lock_guard lock(streamLock);
    if (!stream || !stream->IsOpen())
        return;
    // Must come before Close, because StopStreaming does nothing once the stream is no longer
    // open.
    StopStreaming();
    stream->Close();
}

// Recover has already checked the device's type, which the static_cast relies on.
void Player::RecoverGEV() {
    auto* gev = static_cast<DeviceGEV*>(device.get());
    const PvString device_ip = gev->GetAddress();
    const PvString link_ip = gev->GetIPAddress();
    const std::uint16_t channel = gev->GetSourceStreamChannel();
    // Only in this role is the stream reopened here; in other roles the work starts with the
    // stream destination below.
    if (setup.GetRole() == RoleCtrlData) {
        auto* gev_stream = dynamic_cast<StreamGEV*>(stream.get());
        const PvResult result =
            gev_stream != nullptr ? gev_stream->OpenFromAddress(setup, device_ip, link_ip, channel)
                                  : PvResult(PvResult::Code::NOT_CONNECTED);
        // The link-disconnected flag stays: the user can still disconnect.
        if (!result.IsOK())
            return;
        StartStreaming();
    }
    // Comes after the stream is reopened, as the destination is worked out from that stream.
    gev->ApplyStreamDestination(setup, stream.get(), channel);
    // A device still locked in acquisition is stopped and started afresh. ForceStop also ends a
    // recording, so a recording does not continue across such a recovery.
    if (gev->IsAcquisitionLocked() && !gev->IsUnconditionalStreaming()) {
        ForceStop();
        Play();
    }
    // Cleared last, so the flag stays set until all the steps above have run.
    gev->ClearLinkDisconnected();
}

// Serves every device that is not a DeviceGEV. Without a USB3 stream only the acquisition is
// restarted; with one, the stream runs again before the device starts to send.
void Player::RecoverU3V() {
    if (auto* u3v_stream = dynamic_cast<StreamU3V*>(stream.get())) {
        u3v_stream->Recover();
        StartStreaming();
    }
    ForceStop();
    Play();
    device->ClearLinkDisconnected();
}

void Player::Recover() {
    PLAYER_LOG(PvLogLevelInfo, "Player::Recover", "Recovering connection");
    if (!IsConnected())
        return;
    if (dynamic_cast<DeviceGEV*>(device.get()) != nullptr)
        RecoverGEV();
    else
        RecoverU3V();
    // The bridges are recovered after the device, and also when RecoverGEV gave up early because
    // its stream could not be opened.
    if (cameraBridgeManager)
        cameraBridgeManager->Recover();
    if (serialBridgeManager)
        serialBridgeManager->Recover();
}

PvResult Player::SetAcquisitionMode(std::int64_t mode) {
    PLAYER_LOG(PvLogLevelInfo, "Player::SetAcquisitionMode",
               "Setting acquisition mode to " + std::to_string(mode));
    if (!IsConnected())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    return device->SetAcquisitionMode(mode);
}

PvResult Player::SaveDeviceXML(const PvString& file) {
    PLAYER_LOG(PvLogLevelInfo, "Player::SaveDeviceXML",
               "Reading the GenICam XML file from the device and saving it");
    if (!IsConnected())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    return device->DumpGenICamXML(file);
}

// where may be null. If nothing is streaming it receives the reason; otherwise it is passed on to
// the saving code.
bool Player::SaveCurrentImage(std::string* where) {
    if (IsStreaming())
        return imageSaving->SaveCurrentImage(*displayThread, where);
    if (where != nullptr)
        *where = "nothing is streaming";
    return false;
}

// Needs only a stream object, not an open one.
void Player::ResetStreamingStatistics() {
    std::lock_guard lock(streamLock);
    if (stream)
        stream->ResetStatistics();
}

void Player::ClearSourceRefreshFlag() {
    if (IsConnected())
        device->ClearSourcesNotified();
}

void Player::ClearModeRefreshFlag() {
    if (IsConnected())
        device->ClearModeNotified();
}

} // namespace tavrin
