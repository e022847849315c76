// The controller's tasks run behind the progress window, status lines, change tracking, buffer
// options, and what it tells of the device and its stream.
#include "tavrin/player.h"

#include "player_log.h"
#include "tavrin/player_tasks.h"

#include <mutex>

namespace tavrin {

// Builds the filtering, saving and display parts, ties them together by plain pointers, and
// answers questions about the device and the stream. Device queries go through IsConnected and
// fall back to null, empty or false without a device; stream queries take streamLock first. Parts
// listed in changeTracked are asked together whether their settings changed, against the snapshots
// ResetChanged takes. Functions here and in the acquisition code take streamLock and then call
// others that take it again, so it must be a mutex that one thread can lock repeatedly.
Player::Player(IPlayerController* controller_in, DisplaySink* display, ICheckBox* kroval_box,
               ICheckBox* tessoval_box)
    : krovalCheckBox(kroval_box), tessovalCheckBox(tessoval_box), controller(controller_in) {
    // The order matters: saving is given the filtering object, and the display thread is given
    // both.
    imageFiltering = std::make_unique<ImageFiltering>();
    imageSaving = std::make_unique<ImageSaving>(imageFiltering.get());
    displayThread = std::make_unique<DisplayThread>(display, imageFiltering.get(),
                                                    imageSaving.get(), &logBuffer);
    displayThread->SetPlayer(this);
    bufferOptions.CopyFrom(BufferOptions::Defaults());
    // These are plain pointers to members and owned parts, so replacing one of those parts later
    // would leave a stale entry here.
    changeTracked = {
        &setup,        &logBuffer, imageFiltering.get(), imageSaving.get(), displayThread.get(),
        &bufferOptions};
    // Takes the first snapshots, so that HasChanged compares with the settings as built.
    ResetChanged();
}

Player::~Player() {
    DisconnectTaskHandler(nullptr);
    // Reverse order of construction, because the display thread holds pointers to the other two
    // and saving holds one to filtering.
    displayThread.reset();
    imageSaving.reset();
    imageFiltering.reset();
}

// Without a controller, or when it gives no dialog, the task runs directly with a null progress.
// Code that reports progress must therefore accept null, as Status does.
void Player::RunTask(Task& task, const char* title) {
    std::unique_ptr<IProgress> dialog(controller != nullptr ? controller->CreateProgressDlg()
                                                            : nullptr);
    if (dialog == nullptr) {
        Task::Run(task, nullptr);
        return;
    }
    dialog->SetTitle(title);
    dialog->RunTask(task);
}

void Player::Status(IProgress* progress, const char* operation, const std::string& text) {
    PLAYER_LOG(PvLogLevelInfo, operation, "Status: " + text);
    if (progress != nullptr)
        progress->SetStatus(text);
}

// A null info leaves the previous attributes as they were. Otherwise fields that do not fit the
// kind of device become "N/A": a USB3 device gets a GUID but no IP or MAC address.
void Player::UpdateAttributes(const PvDeviceInfo* info) {
    if (info == nullptr) {
        PLAYER_LOG(PvLogLevelWarning, "Player::UpdateAttributes",
                   "No device info required to update attributes");
        return;
    }
    vendorName = info->GetVendorName();
    modelName = info->GetModelName();
    userDefinedName = info->GetUserDefinedName();
    if (const auto* gev = dynamic_cast<const PvDeviceInfoGEV*>(info)) {
        ipAddress = gev->GetIPAddress();
        macAddress = gev->GetMACAddress();
    } else {
        ipAddress = "N/A";
        macAddress = "N/A";
    }
    if (const auto* u3v = dynamic_cast<const PvDeviceInfoU3V*>(info))
        deviceGuid = u3v->GetDeviceGUID();
    else
        deviceGuid = "N/A";
}

bool Player::HasChanged() {
    bool changed = false;
    for (IChanged* part : changeTracked)
        changed = part->HasChanged() || changed;
    return changed;
}

void Player::ResetChanged() {
    for (IChanged* part : changeTracked)
        part->ResetChanged();
}

bool Player::IsStreamOpen() {
    std::lock_guard lock(streamLock);
    return stream && stream->IsOpen();
}

bool Player::IsStreaming() {
    std::lock_guard lock(streamLock);
    return stream && stream->IsOpen() && stream->IsStreaming();
}

bool Player::IsSetupDifferent(PvConfigurationReader& reader) {
    // With neither a device nor a stream open there is nothing in use that the stored setup could
    // differ from.
    if (!IsConnected() && !IsStreamOpen())
        return false;
    return !setup.IsSame(reader);
}

PvResult Player::ApplyBufferOptions() {
    std::lock_guard lock(streamLock);
    if (!stream || !stream->IsOpen())
        return PvResult(PvResult::Code::NOT_CONNECTED);
    // The display thread retrieves buffers while the pipeline runs; a buffer it is taking is
    // neither queued nor handed out for a moment, so the pipeline's buffers change with the
    // display thread stopped.
    const bool streaming = stream->IsStreaming();
    // The streaming state was read before the stop, since afterwards it could no longer tell
    // whether to start again.
    if (streaming)
        StopStreaming();
    const PvResult result = bufferOptions.ApplyTo(*stream->GetPipeline());
    // Streaming resumes even if the options could not be applied; the caller learns of that from
    // the result.
    if (streaming)
        StartStreaming();
    return result;
}

bool Player::BufferOptionsNeedApply() {
    std::lock_guard lock(streamLock);
    // No pipeline exists to compare with, so the options count as not applied.
    if (!stream || !stream->IsOpen())
        return true;
    return bufferOptions.NeedsApply(*stream->GetPipeline());
}

PvDevice* Player::GetDevice() {
    return IsConnected() ? device->GetDevice() : nullptr;
}

PvGenParameterArray* Player::GetDeviceParameters() {
    return IsConnected() ? device->GetParameters() : nullptr;
}

PvGenParameterArray* Player::GetCommunicationParameters() {
    return IsConnected() ? device->GetCommunicationParameters() : nullptr;
}

PvDeviceAdapter* Player::GetSerialBridgeAdapter() {
    return IsConnected() ? device->GetAdapter() : nullptr;
}

PvGenParameterArray* Player::GetStreamParameters() {
    std::lock_guard lock(streamLock);
    return stream && stream->IsOpen() ? stream->GetParameters() : nullptr;
}

// A missing device, a missing parameter and a failed read all count as disabled.
bool Player::IsLinkRecoveryEnabled() {
    PvGenParameterArray* link = GetCommunicationParameters();
    bool enabled = false;
    if (link == nullptr || !link->GetBooleanValue("LinkRecoveryEnabled", enabled).IsOK())
        return false;
    return enabled;
}

PvString Player::GetDefaultGenICamXMLFilename() {
    return IsConnected() ? device->GetDefaultXMLFilename() : PvString();
}

// All four entries are cleared first, so the caller gets defined values without a device too.
void Player::GetAcquisitionControls(bool controls[4]) {
    for (int i = 0; i < 4; ++i)
        controls[i] = false;
    if (IsConnected())
        device->GetAcquisitionControls(controls);
}

std::vector<SourceEntry> Player::GetSources() {
    if (!IsConnected())
        return {};
    return device->GetSources();
}

void Player::GetAcquisitionModes(std::vector<SourceEntry>& modes, bool& writable) {
    modes.clear();
    writable = false;
    if (IsConnected())
        device->GetAcquisitionModes(modes, writable);
}

// When false is returned for lack of a device, mode is left as the caller passed it.
bool Player::GetCurrentAcquisitionMode(SourceEntry& mode, bool& writable) {
    writable = false;
    return IsConnected() && device->GetCurrentAcquisitionMode(mode, writable);
}

bool Player::HasKroval() const {
    return displayThread->GetDecodeSettings().hasKroval;
}

bool Player::HasTessoval() const {
    return displayThread->GetDecodeSettings().hasTessoval;
}

} // namespace tavrin
