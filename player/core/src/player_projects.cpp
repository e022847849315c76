// Project files: the device, stream, options and camera bridges saved and opened as tasks, with
// parameter-update logging paused while the device is read.
#include "tavrin/player.h"

#include "player_log.h"
#include "tavrin/player_tasks.h"

#include <charconv>
#include <mutex>

namespace tavrin {

namespace {
constexpr const char* kSave = "Player::SaveConfigTaskHandler";
constexpr const char* kOpen = "Player::OpenConfigTaskHandler";

// Parameter-update lines stay off while the device is read for a save, whichever way it ends.
class ParameterLoggingPause {
public:
    // Tied to scope so that the early return after a failed SaveBridges also turns logging on
    // again. The log is held by reference and must outlive the pause.
    explicit ParameterLoggingPause(LogBuffer& log) : log_(log) { log_.SetParameterLogging(false); }
    ~ParameterLoggingPause() { log_.SetParameterLogging(true); }
    // Copying is ruled out because the copy's destructor would turn logging on while the original
    // pause is still meant to last.
    ParameterLoggingPause(const ParameterLoggingPause&) = delete;
    ParameterLoggingPause& operator=(const ParameterLoggingPause&) = delete;

private:
    LogBuffer& log_;
};
} // namespace

// Without device state only the player's own options are written, so the handler is called
// directly with no progress to report to. With it, the device has to be read, and the work runs as
// a task with a progress display.
PvResult Player::SaveConfig(PvConfigurationWriter& writer, PvStringList& errors,
                            bool device_state) {
    PLAYER_LOG(PvLogLevelInfo, "Player::SaveConfig",
               "Saving configuration to a PvConfigurationWriter");
    if (!device_state)
        return SaveConfigTaskHandler(nullptr, writer, errors, false);
    SaveTask task(this, &writer, &errors);
    RunTask(task, "Configuration Saving Progress");
    return task.result;
}

// The application's options come first and need no connection. The device, source, bridges and
// stream follow only when device_state is set, and a failed bridge save returns before the stream
// is written.
PvResult Player::SaveConfigTaskHandler(IProgress* progress, PvConfigurationWriter& writer,
                                       PvStringList& errors, bool device_state) {
    Status(progress, kSave, "Saving application setup...");
    setup.Save(writer);
    Status(progress, kSave, "Saving imaging filtering configuration...");
    imageFiltering->Save(writer);
    Status(progress, kSave, "Saving imaging saving configuration...");
    imageSaving->Save(writer);
    Status(progress, kSave, "Saving event monitor configuration...");
    logBuffer.Save(writer);
    Status(progress, kSave, "Saving buffer options...");
    bufferOptions.Save(writer);
    Status(progress, kSave, "Saving display options...");
    PvPropertyList display_options;
    displayThread->Save(display_options);
    writer.Store(&display_options, "displayoptions");
    if (!device_state)
        return PvResult();
    ParameterLoggingPause pause(logBuffer);
    if (IsConnected()) {
        Status(progress, kSave, "Saving device configuration...");
        // The list and its prefix stay with the writer until replaced, which is why they are set
        // again before the stream is saved. Otherwise stream problems would be reported as device
        // ones.
        writer.SetErrorList(&errors, "Device state save error. ");
        device->Save(writer);
        // Stored as decimal text under "activesource", which OpenConfigTaskHandler parses back;
        // the name and format must change in both places together.
        if (device->HasSourceSelector()) {
            Status(progress, kSave, "Saving selected source...");
            writer.Store(PvString(std::to_string(device->GetSourceSelectorValue())),
                         "activesource");
        }
        const PvResult result = SaveBridges(progress, writer);
        if (!result.IsOK())
            return result;
    }
    // Held while the stream is tested and saved, so a disconnect cannot destroy it in between. A
    // closed stream is left out of the project.
    std::lock_guard lock(streamLock);
    if (stream && stream->IsOpen()) {
        Status(progress, kSave, "Saving stream configuration...");
        writer.SetErrorList(&errors, "Stream state save error. ");
        stream->Save(writer);
    }
    return PvResult();
}

// A missing manager counts as success with nothing to save. The camera bridges write to the writer
// themselves, while the serial bridges fill a property list that is stored under the name
// LoadBridges looks for.
PvResult Player::SaveBridges(IProgress* progress, PvConfigurationWriter& writer) {
    constexpr const char* op = "Player::SaveBridges";
    PLAYER_LOG(PvLogLevelInfo, op,
               "Saving camera bridges configuration to a PvConfigurationWriter");
    if (cameraBridgeManager) {
        Status(progress, op, "Saving camera bridges configuration...");
        const PvResult result = cameraBridgeManager->Save(writer);
        if (!result.IsOK())
            return result;
    }
    PLAYER_LOG(PvLogLevelInfo, op,
               "Saving serial bridges configuration to a PvConfigurationWriter");
    if (serialBridgeManager) {
        Status(progress, op, "Saving serial communication bridges configuration...");
        PvPropertyList list;
        const PvResult result = serialBridgeManager->Save(list);
        if (!result.IsOK())
            return result;
        writer.Store(&list, "SerialBridgeManager");
    }
    return PvResult();
}

PvResult Player::OpenConfig(PvConfigurationReader& reader, PvStringList& errors,
                            bool show_progress) {
    PLAYER_LOG(PvLogLevelInfo, "Player::OpenConfig",
               "Opening configuration from a PvConfigurationReader");
    // Has to be read before the task: afterwards a device the project connected could not be told
    // from one that was there already, and only the former needs its formats detected.
    const bool was_connected = IsConnected();
    PvResult result;
    if (!show_progress) {
        result = OpenConfigTaskHandler(nullptr, reader, &errors);
    } else {
        LoadTask task(this, &reader, &errors);
        RunTask(task, "Configuration Restore Progress");
        SendRefreshNotifications();
        result = task.result;
    }
    // A device the project connected gets its codec check boxes as one connected from the
    // finder does.
    if (result.IsOK() && !was_connected && IsConnected())
        DetectFormats();
    return result;
}

// The setup is loaded first because its role and default channel steer what follows. With a device
// connected, the project is restored into it; without one, ConnectTaskHandler builds the
// connection from the project. Streaming starts last, when display and buffer options are in
// place.
PvResult Player::OpenConfigTaskHandler(IProgress* progress, PvConfigurationReader& reader,
                                       PvStringList* errors) {
    Status(progress, kOpen, "Restoring application setup...");
    setup.Load(reader);
    Status(progress, kOpen, "Restoring imaging filtering configuration...");
    imageFiltering->Load(reader);
    Status(progress, kOpen, "Restoring event monitor configuration...");
    logBuffer.Load(reader);
    // A project that holds only options leaves the current connection alone and goes straight on
    // to the display settings.
    if (reader.GetDeviceCount() > 0 || reader.GetStreamCount() > 0) {
        if (IsConnected()) {
            const std::int32_t device_class = device->GetDeviceClass();
            if (device_class == PvDeviceClassTransmitter ||
                device_class == PvDeviceClassTransceiver) {
                Status(progress, kOpen, "Restoring device configuration...");
                reader.SetErrorList(errors, "Device restore error. ");
                device->Load(reader);
                LoadBridges(progress, reader, errors);
            }
            const std::int32_t role = setup.GetRole();
            std::uint16_t channel = setup.GetDefaultChannel();
            // The control and monitor roles take no stream data, so for them the channel stays at
            // the setup's default.
            if (role != RoleCtrl && role != RoleMonitor) {
                Status(progress, kOpen, "Restoring streaming configuration...");
                reader.SetErrorList(errors, "Stream restore error. ");
                std::lock_guard lock(streamLock);
                if (stream) {
                    stream->Load(reader);
                    channel = stream->GetChannel();
                } else if (errors != nullptr) {
                    // A lost or never opened stream has nothing to restore into.
                    errors->Add("Stream restore error. No stream to restore the configuration "
                                "into");
                }
            }
            // Done after the stream's load, since that can change the channel the device must send
            // to.
            if ((role == RoleCtrlData || role == RoleCtrl) && stream) {
                Status(progress, kOpen, "Setting stream destination...");
                device->ApplyStreamDestination(setup, stream.get(), channel);
            }
        } else if (!ConnectTaskHandler(progress, nullptr, &reader, errors).IsOK()) {
            // The caller gets this general result in place of the specific one, which
            // ConnectTaskHandler has already logged. The display, saving and buffer options of the
            // project are then not restored.
            return PvResult(PvResult::Code::NOT_FOUND,
                            "Unable to connect the device. It is either absent or already in use.");
        } else if (IsConnected()) {
            // The project's stream starts below: it decodes what the camera sends.
            displayThread->DetectCodecs(device->GetParameters());
        }
        std::string text;
        std::int32_t value = 0;
        if (IsConnected() && device->HasSourceSelector() &&
            RestoreText(reader, "activesource", text)) {
            // The whole text must be one number that fits 32 bits. "2" gives 2, while "2x" stops
            // before the end and an empty or too large text sets ec; in those cases activeSource
            // keeps its value.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc() && end == text.data() + text.size())
                activeSource = value;
        }
    }
    Status(progress, kOpen, "Restoring display configuration...");
    PvPropertyList display_options;
    if (reader.Restore(PvString("displayoptions"), display_options).IsOK())
        displayThread->Load(display_options);
    Status(progress, kOpen, "Restoring image saving configuration...");
    imageSaving->Load(reader);
    Status(progress, kOpen, "Restoring buffer options...");
    bufferOptions.Load(reader);
    std::lock_guard lock(streamLock);
    // Both ways of restoring meet here. This is also where a stream opened by ConnectTaskHandler
    // from a project gets started, since that method leaves it idle. The buffer options just
    // loaded are applied before the start.
    if (stream && stream->IsOpen()) {
        ApplyBufferOptions();
        StartStreaming();
    }
    return PvResult();
}

// Returns OK in every case; what went wrong is found in the error list only. A null manager is
// skipped, so callers must create the managers beforehand.
PvResult Player::LoadBridges(IProgress* progress, PvConfigurationReader& reader,
                             PvStringList* errors) {
    constexpr const char* op = "Player::LoadBridges";
    // Takes the messages when the caller passed no list, because the managers' Load needs one to
    // write to.
    PvStringList ignored;
    PvStringList& problems = errors != nullptr ? *errors : ignored;
    PLAYER_LOG(PvLogLevelInfo, op,
               "Loading camera bridges configuration from a PvConfigurationReader");
    if (cameraBridgeManager) {
        Status(progress, op, "Restoring camera bridges configuration...");
        // The device and stream are set before the load, so the bridges are restored against the
        // current connection and not an earlier one.
        cameraBridgeManager->SetDevice(device ? device->GetDevice() : nullptr);
        if (stream)
            cameraBridgeManager->SetStream(stream->GetStream());
        cameraBridgeManager->Load(reader, problems);
    }
    PLAYER_LOG(PvLogLevelInfo, op,
               "Loading serial bridges configuration from a PvConfigurationReader");
    if (serialBridgeManager) {
        Status(progress, op, "Restoring serial communication bridges configuration...");
        PvPropertyList list;
        // The result is ignored: a project without this entry leaves the list empty, and the
        // manager loads that.
        reader.Restore(PvString("SerialBridgeManager"), list);
        serialBridgeManager->SetDevice(device ? device->GetAdapter() : nullptr);
        serialBridgeManager->Load(list, problems);
    }
    return PvResult();
}

} // namespace tavrin
