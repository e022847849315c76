// The stream player's controller: owns the connected device, its stream, the display thread and
// the option objects; runs connect, disconnect, change of source and project load and save as
// tasks behind the main window's progress window; starts and stops streaming and acquisition and
// brings a connection back after its link returned. It talks to the main window only through
// IPlayerController and the two codec check boxes.
#pragma once

#include "tavrin/buffer_options.h"
#include "tavrin/device.h"
#include "tavrin/display_thread.h"
#include "tavrin/image_filtering.h"
#include "tavrin/image_saving.h"
#include "tavrin/log_buffer.h"
#include "tavrin/mutex.h"
#include "tavrin/player_controller.h"
#include "tavrin/setup.h"
#include "tavrin/stream.h"
#include "vazi/bridges.h"
#include "vazi/configuration.h"
#include "vazi/logger.h"
#include "vazi/system.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class Task;

class Player : public IPlayer {
public:
    // The check boxes are the main window's "Kroval" and "Tessoval" boxes (not owned; may be
    // null); the display window may be null (nothing is shown).
    Player(IPlayerController* controller, DisplaySink* display, ICheckBox* kroval_box,
           ICheckBox* tessoval_box);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    virtual const char* ClassName() const { return "Player"; }

    // Connection. A reader without device information connects to the project's device and
    // stream.
    PvResult Connect(const PvDeviceInfo* info, PvConfigurationReader* reader);
    PvResult ConnectTaskHandler(IProgress* progress, const PvDeviceInfo* info,
                                PvConfigurationReader* reader, PvStringList* errors);
    PvResult Disconnect();
    PvResult DisconnectTaskHandler(IProgress* progress);
    PvResult ChangeSource(std::int64_t source);
    PvResult ChangeSourceTaskHandler(IProgress* progress, std::int64_t source);
    void UpdateAttributes(const PvDeviceInfo* info);

    bool HasChanged();
    void ResetChanged();
    bool IsStreamOpen();
    bool IsStreaming();
    bool IsSetupDifferent(PvConfigurationReader& reader);

    // Project files.
    PvResult SaveConfig(PvConfigurationWriter& writer, PvStringList& errors, bool device_state);
    PvResult SaveConfigTaskHandler(IProgress* progress, PvConfigurationWriter& writer,
                                   PvStringList& errors, bool device_state);
    PvResult OpenConfig(PvConfigurationReader& reader, PvStringList& errors, bool show_progress);
    PvResult OpenConfigTaskHandler(IProgress* progress, PvConfigurationReader& reader,
                                   PvStringList* errors);
    PvResult LoadBridges(IProgress* progress, PvConfigurationReader& reader, PvStringList* errors);
    PvResult SaveBridges(IProgress* progress, PvConfigurationWriter& writer);

    // The status box's text while streaming; `recording` when it is the recording form.
    void PlayerStatusText(PvString& text, bool& recording);

    // Streaming, acquisition and link recovery.
    void StartStreaming();
    void StopStreaming();
    void Play();
    void StopIfApplicable();
    void ForceStop();
    PvCameraBridge* GetCameraBridge();
    void LinkDisconnected();
    void Recover();
    PvResult SetAcquisitionMode(std::int64_t mode);
    PvResult SaveDeviceXML(const PvString& file);
    // Saves the picture shown while streaming (ImageSaving::SaveCurrentImage); `where` gets the
    // file's path or why none was saved.
    bool SaveCurrentImage(std::string* where = nullptr);
    void ResetStreamingStatistics();
    void ClearSourceRefreshFlag();
    void ClearModeRefreshFlag();

    // Buffer options: 23 without an open stream.
    PvResult ApplyBufferOptions();
    bool BufferOptionsNeedApply();

    // Accessors: null, false or empty without a connected device (or open stream).
    PvDevice* GetDevice();
    PvGenParameterArray* GetDeviceParameters() override;
    PvGenParameterArray* GetCommunicationParameters();
    PvDeviceAdapter* GetSerialBridgeAdapter();
    PvGenParameterArray* GetStreamParameters();
    bool IsLinkRecoveryEnabled();
    PvString GetDefaultGenICamXMLFilename();
    void GetAcquisitionControls(bool controls[4]);
    std::vector<SourceEntry> GetSources();
    void GetAcquisitionModes(std::vector<SourceEntry>& modes, bool& writable);
    bool GetCurrentAcquisitionMode(SourceEntry& mode, bool& writable);

    // The player's own objects, for the main window's dialogs.
    Device* GetDeviceObject() { return device.get(); }
    Stream* GetStreamObject() { return stream.get(); }
    Setup& GetSetup() { return setup; }
    LogBuffer& GetLogBuffer() { return logBuffer; }
    DisplayThread& GetDisplayThread() { return *displayThread; }
    ImageSaving& GetImageSaving() { return *imageSaving; }
    ImageFiltering& GetImageFiltering() { return *imageFiltering; }
    BufferOptions& GetBufferOptions() { return bufferOptions; }
    PvCameraBridgeManagerWnd* GetCameraBridgeManager() { return cameraBridgeManager.get(); }
    PvSerialBridgeManagerWnd* GetSerialBridgeManager() { return serialBridgeManager.get(); }
    std::int32_t GetActiveSource() const { return activeSource; }
    bool IsSourceChangeBusy() const { return sourceChangeBusy; }

    const PvString& GetVendorName() const { return vendorName; }
    const PvString& GetModelName() const { return modelName; }
    const PvString& GetUserDefinedName() const { return userDefinedName; }
    const PvString& GetIPAddress() const { return ipAddress; }
    const PvString& GetMACAddress() const { return macAddress; }
    const PvString& GetDeviceGUID() const { return deviceGuid; }

    // IPlayer.
    bool HasKroval() const override;
    bool HasTessoval() const override;
    ICheckBox* KrovalCheckBox() override { return krovalCheckBox; }
    ICheckBox* TessovalCheckBox() override { return tessovalCheckBox; }

private:
    bool IsConnected() const { return device && device->IsConnected(); }
    // Runs the task in a new progress window of the controller, or directly without one.
    void RunTask(Task& task, const char* title);
    // Logs "Status: <text>" and shows it in the progress window when there is one.
    void Status(IProgress* progress, const char* operation, const std::string& text);
    void DetectFormats();
    void SendRefreshNotifications();
    PvResult RestoreDevice(PvConfigurationReader& reader);
    PvResult RestoreStream(PvConfigurationReader& reader);
    void RecoverGEV();
    void RecoverU3V();

    ICheckBox* krovalCheckBox;
    ICheckBox* tessovalCheckBox;
    IPlayerController* controller;
    std::unique_ptr<Device> device;
    std::unique_ptr<Stream> stream;
    Mutex streamLock;
    Setup setup;
    LogBuffer logBuffer;
    std::unique_ptr<DisplayThread> displayThread;
    std::unique_ptr<ImageSaving> imageSaving;
    std::unique_ptr<ImageFiltering> imageFiltering;
    BufferOptions bufferOptions;
    bool sourceChangeBusy = false;
    std::int32_t activeSource = -1;
    PvLogger logger{"VZ Tavrin"};
    std::unique_ptr<PvCameraBridgeManagerWnd> cameraBridgeManager;
    std::unique_ptr<PvSerialBridgeManagerWnd> serialBridgeManager;
    PvString vendorName, modelName, userDefinedName, ipAddress, macAddress, deviceGuid;
    std::vector<IChanged*> changeTracked;
};

} // namespace tavrin
