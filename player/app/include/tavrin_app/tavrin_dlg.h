// The stream player's main dialog: every control of the player, the owner of the Player and its
// IPlayerController. The player's messages arrive as events of their own; a message sent from
// another thread waits until the dialog's thread has handled it, which it does from any event
// loop it runs (its own, a progress window's, a modal dialog's). Projects, preferences and the
// recent list are kept here too.
//
// GUI thread only, except the IPlayerController calls.
#pragma once

#include "tavrin/player_controller.h"
#include "tavrin_app/about.h"
#include "tavrin_app/tavrin_rules.h"
#include "tavrin_ui/dialog.h"

#include <QString>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class PvConfigurationReader;
class PvConfigurationWriter;
class PvDeviceGEV;
class PvResult;
class PvDeviceInfo;
class PvDeviceU3V;
class PvDisplayWnd;
class PvGenBrowserWnd;
class PvSerialTerminalWnd;
class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QPlainTextEdit;

namespace tavrin {

class ActionCommandDlg;
class AppPrompts;
class DisplaySink;
class EventMonitorDlg;
class FilteringDlg;
class Player;
class Profile;
class PlayerCheckBox;
class RecentProjects;
class RegisterInterfaceDlg;
class TavrinFactory;
struct BrowserKey;

// The status box's refresh; the other player messages are in player_controller.h.
inline constexpr std::uint32_t WM_UPDATE_STATUS = 0x4831;

class TavrinDlg : public TavrinDialog, public IPlayerController, public AppTitleSource {
    Q_OBJECT
public:
    enum StatusColor { StatusNormal = 0, StatusRecording = 1, StatusLinkLost = 2 };
    static constexpr int kStatusPeriodMs = 200;
    static constexpr int kMinWidth = 800, kMinHeight = 547, kMinHeightFrameGrabber = 578;

    // `file_name`: the project to open at start, may be empty.
    explicit TavrinDlg(const QString& file_name, AppPrompts* prompts = nullptr);
    ~TavrinDlg() override;

    QString GetAppTitle() const override;
    virtual void Connect(const PvDeviceInfo* info);
    virtual void Disconnect(bool no_warning);
    // What a failed connect shows: a device that did not answer the connection gets the hint
    // about its power supply.
    static PvResult ConnectFailure(const PvResult& result);

    // IPlayerController.
    void PostNotification(std::uint32_t message, std::intptr_t wparam,
                          std::intptr_t lparam) override;
    void SendNotification(std::uint32_t message, std::intptr_t wparam,
                          std::intptr_t lparam) override;
    void DeliverNotification(std::uint32_t message, std::intptr_t wparam,
                             std::intptr_t lparam) override;
    IProgress* CreateProgressDlg() override;
    void StartStatusTimer() override;
    void StopStatusTimer() override;

    // The dialog's initialisation: runs once, before it is first shown.
    void OnInitDialog();
    int exec() override;
    // Enter and Esc leave the dialog open.
    void accept() override {}
    void reject() override {}

    // One player message, as its event delivers it.
    void HandleMessage(std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam);
    // A menu entry, button or accelerator command.
    void OnCommand(int command);

    void EnableInterface();
    void EnableParameterButtons(bool flag);
    void EnableAcquisitionControls(bool flag);
    void ShowAttributes();
    void EnsureEventMonitor();
    void SetStatusColor(int state);
    void TakeSnapshot();
    bool HaveBrowsersChanged();
    void ResetBrowsersChanged();
    void WarnPersistence();
    // The states the rules read, now.
    UiState State() const;
    // Applies the menu rules to every entry of the menu bar.
    void UpdateMenus();

    // Projects.
    bool SaveConfig(const QString& path, bool with_device);
    void OpenConfig(const QString& path);
    void SetCurrentProject(const QString& path);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void BuildRecentMenu();
    static QString GetPreferencesPath();
    static QString GetDefaultsPath();

    // Modal dialogs the commands open run through this; exec() by default.
    std::function<int(QDialog& dialog)> runModal;

    Player& player() { return *player_; }
    PvDisplayWnd& displayWindow() { return *display_; }
    PvGenBrowserWnd& communicationBrowser() { return *communicationBrowser_; }
    PvGenBrowserWnd& streamBrowser() { return *streamBrowser_; }
    PvGenBrowserWnd* deviceBrowser() { return deviceBrowser_.get(); }
    EventMonitorDlg* eventMonitor() { return eventMonitor_.get(); }
    FilteringDlg& filteringDlg() { return *filteringDlg_; }
    ActionCommandDlg* actionCommandDlg() { return actionCommandDlg_.get(); }
    QMenuBar* menuBar() const { return menuBar_; }
    // The menu entry of a command (the first one), null when none.
    QAction* Action(int command) const;
    QMenu* RecentMenu() const;
    const QStringList& RecentFiles() const;
    const QString& CurrentProject() const { return currentProject_; }
    int GetStatusColor() const { return statusColor_; }
    bool IsStatusTimerRunning() const { return timerId_ != 0; }
    tavrin::Profile& UserProfile() { return *profile_; }
    // The client area below the menu bar, where the controls are.
    QWidget* Client() const { return client_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void OnClientResized(const QSize& size);
    void ServeSends();
    int RunModal(QDialog& dialog);
    bool ProfileFlag(const char* key) const;
    void SetProfileFlag(const char* key);
    // Tells the user, once a run, that the profile could not be written (`failure`, when set).
    void ReportProfileFailure(const QString& failure);
    bool IsConnected() const;
    bool IsLinkLost() const;
    bool IsAcquisitionLocked() const;
    bool IsFrameGrabber() const;
    bool HasSuitableDevice() const;
    void UpdateMinimumSize();
    // "Kroval" and "Tessoval" in their rows, below the Camera Link button or in its place.
    void PlaceCodecRows(bool below_camera_link);
    void ClearStatus();

    // Commands.
    void OnSelectConnect();
    void OnDeviceControl();
    void ToggleBrowser(PvGenBrowserWnd& browser, PvGenParameterArray* parameters,
                       const char* title);
    void OnCompressedSwitch(bool kroval);
    void OnModeSelected(int index);
    void OnSetup();
    void OnCameraBridge();
    void OnSerialCommunication();
    void OnSerialBridge();
    void OnDefaultParameters(bool gev);
    void OnEventMonitor();
    void OnActionCommand();
    void OnImageFiltering();
    // Saves the picture shown and tells where it went (or why it did not).
    void OnSaveCurrentImage();
    void OnSaveXml();
    void OnSaveHtml();
    void OnRegisterInterface();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnRecent(int index);
    void OnLinkLost();
    void OnLinkRestored();
    void OnRefreshSources(std::intptr_t lparam);
    void OnApplySource();
    void OnRefreshModes();
    void OnRefreshMode(std::intptr_t wparam);
    void OnUpdateStatus();
    void SaveBrowsers(PvConfigurationWriter& writer);
    void LoadBrowsers(PvConfigurationReader& reader);
    std::array<BrowserKey, 5> BrowserKeys();
    QString BrowserText();

    AppPrompts& prompts_;
    std::unique_ptr<tavrin::Profile> profile_;
    bool profileFailureShown_ = false; // a profile that cannot be written is told once a run
    std::unique_ptr<RecentProjects> recent_;
    QString currentProject_;
    bool initialised_ = false;
    QSize clientSize_;
    QSize controlsExtent_; // the controls' client area before any resize
    bool sizingDisabled_ = true;
    bool codecRowsMoved_ = false; // below the Camera Link button
    // The codec boxes' rows in dialog units, and the Camera Link button's row above them.
    static constexpr int kCodecRowTop = 291, kCodecRowHeight = 12, kCodecRowPitch = 13,
                         kCameraLinkRow = 19;
    int statusColor_ = StatusNormal;
    int timerId_ = 0;
    QString browserSnapshot_;

    QMenuBar* menuBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QWidget* client_ = nullptr;
    QComboBox *source_ = nullptr, *mode_ = nullptr;
    QPlainTextEdit* status_ = nullptr;
    PlayerCheckBox *kroval_ = nullptr, *tessoval_ = nullptr;
    PvDisplayWnd* display_ = nullptr;
    std::unique_ptr<DisplaySink> displaySink_; // the display window as the player shows on it

    std::unique_ptr<TavrinFactory> factory_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<PvGenBrowserWnd> deviceBrowser_;
    std::unique_ptr<PvGenBrowserWnd> communicationBrowser_, streamBrowser_, defaultU3vBrowser_,
        defaultGevBrowser_;
    std::unique_ptr<PvSerialTerminalWnd> serialTerminal_;
    std::unique_ptr<ActionCommandDlg> actionCommandDlg_;
    std::unique_ptr<EventMonitorDlg> eventMonitor_;
    std::unique_ptr<FilteringDlg> filteringDlg_;
    std::unique_ptr<RegisterInterfaceDlg> registerDlg_;

    // Sends from other threads, answered on this one.
    struct PendingSend {
        std::uint32_t message;
        std::intptr_t wparam, lparam;
        bool handled = false;
    };
    std::mutex sendLock_;
    std::condition_variable sendDone_;
    std::deque<std::shared_ptr<PendingSend>> sends_;
    bool closing_ = false;
};

// The process-wide default devices whose communication parameters new connections start from
// in the dialog's default-parameter windows and projects.
PvDeviceGEV& DefaultGevDevice();
PvDeviceU3V& DefaultU3vDevice();

} // namespace tavrin
