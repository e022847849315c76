// Connecting (device and stream restored from a project when given), formats detected,
// disconnecting, and changing the source, each as a task with its steps.
#include "tavrin/player.h"

#include "player_log.h"
#include "tavrin/player_tasks.h"

#include <mutex>

namespace tavrin {

namespace {
constexpr const char* kConnect = "Player::ConnectTaskHandler";

// RoleCtrlData passes both this test and has_data, so such a player connects the device and opens
// the stream. RoleCtrl passes just this one, RoleData just the other, and a role named in neither
// skips both steps of connecting.
bool has_control(std::int32_t role) {
    return role == RoleCtrlData || role == RoleCtrl;
}
bool has_data(std::int32_t role) {
    return role == RoleCtrlData || role == RoleData;
}
} // namespace

// Connect and OpenConfig call this once their task is over, whether it succeeded or not, so the
// controller also hears of a connection that was lost. The sources message carries activeSource,
// which is -1 after a plain connect and the project's number when OpenConfigTaskHandler could read
// one.
void Player::SendRefreshNotifications() {
    if (controller == nullptr)
        return;
    controller->SendNotification(WM_REFRESH_ACQ_MODES, 0, 0);
    controller->SendNotification(WM_REFRESH_SOURCES, 0, activeSource);
    controller->SendNotification(WM_REFRESH_ACQ_MODE, 0, 0);
}

// When both arguments are given, info wins here and in ConnectTaskHandler. Success does not imply
// a device: a player in the RoleData role ends with an open stream only, so callers must still ask
// IsConnected() before using the device.
PvResult Player::Connect(const PvDeviceInfo* info, PvConfigurationReader* reader) {
    if (info != nullptr)
        PLAYER_LOG(PvLogLevelInfo, "Player::Connect",
                   "Connecting from device info: " + info->GetConnectionID().str());
    else if (reader != nullptr)
        PLAYER_LOG(PvLogLevelInfo, "Player::Connect", "Connecting from PvConfigurationReader");
    ConnectTask task(this, info, reader);
    RunTask(task, "Connection Progress");
    SendRefreshNotifications();
    if (task.result.IsOK() && IsConnected())
        DetectFormats();
    return task.result;
}

// Needs a connected device, since device is used without a test. Codecs are detected first because
// the decode settings read next supply the presence flags for the check boxes.
void Player::DetectFormats() {
    PvGenParameterArray* parameters = device->GetParameters();
    displayThread->DetectCodecs(parameters);
    const DecodeSettings detected = displayThread->GetDecodeSettings();
    // Ticks a box only if the codec is present, its feature can be read and the value is true. A
    // camera with hasKroval set but Kroval_Enable false therefore gets a clear box, and a player
    // without the box skips the read.
    auto reflect = [&](ICheckBox* box, bool present, const char* feature) {
        if (box == nullptr)
            return;
        box->SetCheck(false);
        bool on = false;
        if (present && parameters->GetBooleanValue(feature, on).IsOK() && on)
            box->SetCheck(true);
    };
    reflect(krovalCheckBox, detected.hasKroval, "Kroval_Enable");
    reflect(tessovalCheckBox, detected.hasTessoval, "Tessoval_Enable");
    // Longer than the layer's defaults: a camera busy with a large change may answer late.
    PvGenParameterArray* link = device->GetCommunicationParameters();
    // Keep the interval well below the timeout: at 2000 against 5000, beats at 2000 and 4000 both
    // fall inside it, so one lost beat does not end the link. The results are ignored, so a link
    // that refuses a value still counts as connected.
    link->SetIntegerValue("DefaultHeartbeatTimeout", 5000);
    link->SetIntegerValue("HeartbeatInterval", 2000);
    link->SetIntegerValue("AnswerTimeout", 2000);
}

// Finds the kind of device by trying: GigE Vision first, then USB3 Vision. A load that reports
// success is not enough, the device must also be connected. After a failure the unconnected second
// attempt stays in device, and the caller has to clear it, which ConnectTaskHandler does through
// its fail helper.
PvResult Player::RestoreDevice(PvConfigurationReader& reader) {
    device = std::make_unique<DeviceGEV>(controller, &logBuffer);
    const PvResult gev = device->Load(reader);
    if (gev.IsOK() && device->IsConnected())
        return gev;
    device = std::make_unique<DeviceU3V>(controller, &logBuffer);
    const PvResult u3v = device->Load(reader);
    if (u3v.IsOK() && device->IsConnected())
        return u3v;
    // An entry of the other kind restores only link settings and connects nothing: the
    // GigE Vision attempt's result then tells why.
    if (!u3v.IsOK())
        return u3v;
    // Reached when the second load succeeded without connecting. If the first did the same,
    // NOT_CONNECTED is returned in place of its OK, so that an OK from this method always comes
    // with a connected device.
    return gev.IsOK() ? PvResult(PvResult::Code::NOT_CONNECTED) : gev;
}

// Here the load result alone picks the kind, as the stream need not be open yet.
// ConnectTaskHandler later compares the kind with the device found and may replace the stream.
PvResult Player::RestoreStream(PvConfigurationReader& reader) {
    std::unique_ptr<Stream> restored = std::make_unique<StreamGEV>(controller);
    PvResult result = restored->Load(reader);
    if (!result.IsOK()) {
        restored = std::make_unique<StreamU3V>(controller);
        result = restored->Load(reader);
    }
    // The lock covers only the handover, so status readers do not wait for a load. The stream is
    // stored even when both loads failed; the caller's clean-up then removes it.
    std::lock_guard lock(streamLock);
    stream = std::move(restored);
    return result;
}

// Connects in one of two ways that join at the device class step. With info, the device and then
// the stream are opened for it, as the role asks. With a project, both are restored first, then
// FindDevice fills info, so from there on a non-null info means a device was found. Once the old
// connection is gone, failing steps leave through fail, so a caller gets either a finished
// connection or none.
PvResult Player::ConnectTaskHandler(IProgress* progress, const PvDeviceInfo* info,
                                    PvConfigurationReader* reader, PvStringList* errors) {
    PLAYER_LOG(PvLogLevelInfo, kConnect, "Player::ConnectTaskHandler begin");
    // Tested before anything is torn down, so a call with neither argument leaves an existing
    // connection as it was.
    if (info == nullptr && reader == nullptr) {
        PLAYER_LOG(PvLogLevelError, kConnect,
                   "Player::ConnectTaskHandler cannot connect with null device info or null "
                   "configuration reader");
        return PvResult(PvResult::Code::NO_DEVICE_INFORMATION);
    }
    // Clears the previous device, stream and bridge managers. The later tests for null managers
    // rely on this: a manager that exists further down was made during this connect.
    DisconnectTaskHandler(progress);
    // Must happen before a project's source is read: OpenConfigTaskHandler sets activeSource after
    // this method returns, and a later reset would lose it.
    activeSource = -1;
    // Starts as the setup's default and, for a project, is replaced by the stream's own channel.
    // The final value goes to ApplyStreamDestination, so the device sends to the channel the
    // stream listens on.
    std::uint16_t channel = setup.GetDefaultChannel();
    const std::int32_t role = setup.GetRole();
    // Logs, takes down whatever was already built and hands the error back. A stream that fails to
    // open thus also disconnects the device connected just before it.
    auto fail = [&](const char* line, const PvResult& result) {
        PLAYER_LOG(PvLogLevelError, kConnect, line + result.GetCodeString().str());
        DisconnectTaskHandler(progress);
        return result;
    };
    // Lives as long as the information found in it is used.
    PvSystem system;
    PvResult result;
    if (info != nullptr) {
        if (has_control(role)) {
            PLAYER_LOG(PvLogLevelInfo, kConnect, "Player::ConnectTaskHandler Connecting device...");
            Status(progress, kConnect, "Connecting device...");
            const PvString communication = Device::DefaultCommunicationText(info->GetType());
            device.reset(Device::Create(info, controller, &logBuffer));
            // Create can return null for a device it has no class for, which is reported as
            // WRONG_TYPE instead of being dereferenced.
            result = device ? device->Connect(progress, setup, info, channel, communication)
                            : PvResult(PvResult::Code::WRONG_TYPE);
            if (!result.IsOK())
                return fail("Player::ConnectTaskHandler device connect failed ", result);
            device->SetPlayer(this);
        }
        if (has_data(role)) {
            PLAYER_LOG(PvLogLevelInfo, kConnect, "Player::ConnectTaskHandler Opening stream...");
            Status(progress, kConnect, "Opening stream...");
            std::unique_ptr<Stream> opened(Stream::Create(info, controller));
            result =
                opened ? opened->Open(setup, info, channel) : PvResult(PvResult::Code::WRONG_TYPE);
            {
                // Opening is done outside the lock, so status readers do not wait for it. The
                // stream is stored before the result is tested, which lets fail close a
                // half-opened one along with the rest.
                std::lock_guard lock(streamLock);
                stream = std::move(opened);
            }
            if (!result.IsOK())
                return fail("Player::ConnectTaskHandler stream open failed ", result);
        }
    } else {
        if (has_control(role)) {
            // Both managers must exist before LoadBridges, which skips a null one. A project
            // opened in a role without control makes no managers and so restores no bridges.
            if (!cameraBridgeManager)
                cameraBridgeManager = std::make_unique<PvCameraBridgeManagerWnd>();
            if (!serialBridgeManager)
                serialBridgeManager = std::make_unique<PvSerialBridgeManagerWnd>();
            PLAYER_LOG(PvLogLevelInfo, kConnect,
                       "Player::ConnectTaskHandler Connecting and restoring device "
                       "configuration...");
            Status(progress, kConnect, "Connecting and restoring device configuration...");
            result = RestoreDevice(*reader);
            if (!result.IsOK())
                return fail("Player::ConnectTaskHandler U3V device restore failed ", result);
            // The codec check boxes follow a project's device as they follow a found one.
            device->SetPlayer(this);
        }
        if (!result.IsOK())
            PLAYER_LOG(PvLogLevelError, kConnect,
                       "Player::ConnectTaskHandler Loading serial bridge failed " +
                           result.GetCodeString().str());
        if (has_data(role)) {
            PLAYER_LOG(PvLogLevelInfo, kConnect,
                       "Player::ConnectTaskHandler Opening and restoring stream configuration...");
            Status(progress, kConnect, "Opening and restoring stream configuration...");
            result = RestoreStream(*reader);
            if (!result.IsOK())
                return fail("Player::ConnectTaskHandler U3V stream restore failed ", result);
            // A restored stream is normally still closed here, so its channel comes from the
            // stored entry rather than from a live connection.
            channel = stream->IsOpen() ? stream->GetChannel() : stream->GetStoredChannel();
        }
        // Comes after the device and stream are restored because the managers are handed both
        // before they load. Problems are collected in errors and do not stop the connect.
        LoadBridges(progress, *reader, errors);
        PLAYER_LOG(PvLogLevelInfo, kConnect,
                   "Player::ConnectTaskHandler Retrieving device information...");
        Status(progress, kConnect, "Retrieving device information...");
        // The address to look up, from the best source available: the connected device, then an
        // open stream, then the address stored with a closed stream. A RoleData project has no
        // device, so it normally depends on the last one.
        PvString id;
        if (IsConnected())
            id = device->GetAddress();
        else if (IsStreamOpen())
            id = stream->GetAddress();
        else if (stream)
            id = stream->GetStoredAddress();
        // A receiver's project without a device to receive from cannot open its stream.
        if (id.IsEmpty() && stream && !IsConnected())
            return fail("Player::ConnectTaskHandler system find device failed ",
                        PvResult(PvResult::Code::NOT_FOUND,
                                 "the project names no device to receive the stream from"));
        if (!id.IsEmpty()) {
            result = system.FindDevice(id, &info);
            if (!result.IsOK())
                return fail("Player::ConnectTaskHandler system find device failed ", result);
        }
        // The layer's restore sets a stream's parameters but does not open it: open it for
        // the device found, then restore the entry into the open stream.
        if (stream && !stream->IsOpen() && info != nullptr) {
            // Either kind of stream takes the entry; the device found decides which one opens.
            if (stream->GetStream()->GetType() != info->GetType()) {
                // The restored stream is replaced only if one of the right kind can be created and
                // accepts the entry. Otherwise the old one stays and the open below reports the
                // failure.
                std::unique_ptr<Stream> fitting(Stream::Create(info, controller));
                if (fitting && fitting->Load(*reader).IsOK()) {
                    std::lock_guard lock(streamLock);
                    stream = std::move(fitting);
                }
            }
            PLAYER_LOG(PvLogLevelInfo, kConnect, "Player::ConnectTaskHandler Opening stream...");
            Status(progress, kConnect, "Opening stream...");
            result = stream->Open(setup, info, channel);
            if (!result.IsOK())
                return fail("Player::ConnectTaskHandler stream open failed ", result);
            stream->Load(*reader);
            // Read back from the open stream, so that the destination set below names the channel
            // it has and not the one asked for.
            channel = stream->GetChannel();
        }
    }
    // The class has to be set before the next test, which reads it back to decide whether the
    // device sends a stream at all.
    if (IsConnected() && info != nullptr)
        device->SetDeviceClass(info->GetClass());
    if (IsConnected() && (device->GetDeviceClass() == PvDeviceClassTransmitter ||
                          device->GetDeviceClass() == PvDeviceClassTransceiver)) {
        PLAYER_LOG(PvLogLevelInfo, kConnect,
                   "Player::ConnectTaskHandler Setting stream destination...");
        Status(progress, kConnect, "Setting stream destination...");
        // The stream is null when the role is control only, so this call has to work from the
        // setup and channel in that case.
        result = device->ApplyStreamDestination(setup, stream.get(), channel);
        if (!result.IsOK())
            return fail("Player::ConnectTaskHandler device set stream destination failed ", result);
    }
    UpdateAttributes(info);
    if (IsConnected()) {
        PvStream* pv_stream = stream ? stream->GetStream() : nullptr;
        // With a project the managers already exist and hold the bridges just loaded; making new
        // ones here would drop them.
        if (!cameraBridgeManager) {
            cameraBridgeManager = std::make_unique<PvCameraBridgeManagerWnd>();
            cameraBridgeManager->SetDevice(device->GetDevice());
            if (pv_stream != nullptr)
                cameraBridgeManager->SetStream(pv_stream);
        }
        if (!serialBridgeManager) {
            serialBridgeManager = std::make_unique<PvSerialBridgeManagerWnd>();
            serialBridgeManager->SetDevice(device->GetAdapter());
        }
        device->CompleteConnect(IsStreamOpen() ? pv_stream : nullptr);
    }
    // With a project, streaming is left to OpenConfigTaskHandler, which starts it after restoring
    // the display and buffer options. Here the buffer options are applied first, so the stream
    // starts with them.
    if (IsStreamOpen() && reader == nullptr) {
        PLAYER_LOG(PvLogLevelInfo, kConnect,
                   "Player::ConnectTaskHandler Configuring streaming buffers...");
        Status(progress, kConnect, "Configuring streaming buffers...");
        bufferOptions.ApplyTo(*stream->GetPipeline());
        PLAYER_LOG(PvLogLevelInfo, kConnect,
                   "Player::ConnectTaskHandler Starting display thread...");
        Status(progress, kConnect, "Starting display thread...");
        StartStreaming();
    }
    PLAYER_LOG(PvLogLevelInfo, kConnect, "Player successful completion of connecting task handler");
    return PvResult();
}

// The check boxes are cleared before the task, because its handler resets codec detection.
// Recording is stopped while the stream still exists.
PvResult Player::Disconnect() {
    PLAYER_LOG(PvLogLevelInfo, "Player::Disconnect", "Disconnecting");
    if (HasKroval() && krovalCheckBox != nullptr)
        krovalCheckBox->SetCheck(false);
    if (HasTessoval() && tessovalCheckBox != nullptr)
        tessovalCheckBox->SetCheck(false);
    imageSaving->StopRecording();
    DisconnectTask task(this);
    RunTask(task, "Disconnect Progress");
    return task.result;
}

// Each step tests for what it takes down, so this also serves a half-built connection and a player
// with none. The order matters: acquisition stops while the device can still be told, and whatever
// was built on the device goes before the device itself.
PvResult Player::DisconnectTaskHandler(IProgress* progress) {
    constexpr const char* op = "Player::DisconnectTaskHandler";
    if (IsConnected() && device->IsAcquisitionLocked())
        StopIfApplicable();
    // Released while both stream and device exist, since the manager is built on them, as
    // ChangeSourceTaskHandler does when it recreates it.
    if (device)
        device->ReleaseAcquisitionStateManager(true);
    {
        // PlayerStatusText holds this lock for its whole run, so it finds either a complete stream
        // or none.
        std::lock_guard lock(streamLock);
        if (stream) {
            Status(progress, op, "Closing stream...");
            stream.reset();
            // The status tick serves the stream only: nothing ticks while nothing streams.
            if (controller != nullptr)
                controller->StopStatusTimer();
        }
    }
    // Both managers hold pointers obtained from the device, so they must be gone before it is
    // destroyed.
    if (cameraBridgeManager) {
        Status(progress, op, "Closing camera bridge manager...");
        cameraBridgeManager.reset();
    }
    if (serialBridgeManager) {
        Status(progress, op, "Closing serial bridge manager...");
        serialBridgeManager.reset();
    }
    if (device) {
        if (device->IsConnected()) {
            Status(progress, op, "Disconnecting device...");
            device->Disconnect();
        }
        // Also removes a device that never connected, such as the one a failed RestoreDevice
        // leaves behind.
        device.reset();
    }
    // The codecs were the camera's: a stream opened next without a device (the data receiver's)
    // must not be decoded, nor its status given a codec line, by what this one had.
    displayThread->DetectCodecs(nullptr);
    vendorName = modelName = userDefinedName = ipAddress = macAddress = deviceGuid = PvString();
    return PvResult();
}

PvResult Player::ChangeSource(std::int64_t source) {
    PLAYER_LOG(PvLogLevelInfo, "Player::ChangeSource",
               "Changing to source " + std::to_string(source));
    if (!IsConnected())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    // Asking for the source already selected, say 1 when GetSource() gives 1, returns NOTHING_DONE
    // without interrupting the stream. The flag turns away a second request made while the task is
    // still running.
    if (sourceChangeBusy || source == device->GetSource())
        return PvResult(PvResult::Code::NOTHING_DONE);
    sourceChangeBusy = true;
    ChangeSourceTask task(this, source);
    RunTask(task, "Source Change Progress");
    sourceChangeBusy = false;
    return task.result;
}

// Moves the stream from one source's channel to another's in a fixed order: stop the camera,
// withdraw the old destination, close the stream, switch, reopen, set the new destination and
// restart.
PvResult Player::ChangeSourceTaskHandler(IProgress* progress, std::int64_t source) {
    constexpr const char* op = "Player::ChangeSourceTaskHandler";
    if (!IsConnected())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    // Belongs to the old source and must be read before the switch, as the old destination is
    // reset on it. The channel is read again after the switch for the new source.
    const std::uint16_t channel = device->GetSourceStreamChannel();
    Status(progress, op, "Stopping acquisition...");
    device->StopAcquisitionIfApplicable();
    auto* gev = dynamic_cast<DeviceGEV*>(device.get());
    if (gev != nullptr) {
        Status(progress, op, "Resetting stream destination...");
        gev->ResetStreamDestination(channel);
    }
    // The address the stream received on, read while it is still open.
    auto* gev_stream = dynamic_cast<StreamGEV*>(stream.get());
    const PvString local_ip = gev_stream != nullptr ? gev_stream->GetLocalIPAddress() : PvString();
    Status(progress, op, "Closing stream...");
    {
        // The GUI thread's status ticks read the stream's state under the same lock.
        std::lock_guard lock(streamLock);
        if (stream && stream->IsOpen())
            stream->Close();
    }
    if (gev == nullptr)
        return PvResult();
    const PvString device_ip = gev->GetAddress();
    Status(progress, op, "Selecting new source...");
    gev->ChangeSource(source);
    const std::uint16_t new_channel = gev->GetSourceStreamChannel();
    Status(progress, op, "Re-opening stream...");
    if (gev_stream != nullptr) {
        // The same stream object is reopened with the same two addresses and only the channel
        // changed, so gev_stream stays valid and matches what stream holds.
        std::lock_guard lock(streamLock);
        const PvResult result =
            gev_stream->OpenFromAddress(setup, device_ip, local_ip, new_channel);
        if (!result.IsOK())
            return result;
    }
    Status(progress, op, "Setting stream destination...");
    gev->ApplyStreamDestination(setup, stream.get(), new_channel);
    // Comes after the reopening, because the new state manager is given the stream and the source
    // it is to work with.
    gev->RecreateAcquisitionStateManager(stream ? stream->GetStream() : nullptr,
                                         static_cast<std::uint32_t>(source));
    if (IsStreamOpen()) {
        Status(progress, op, "Restarting display thread...");
        StartStreaming();
    }
    return PvResult();
}

} // namespace tavrin
