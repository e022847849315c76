// The main dialog's menus and the commands of its buttons, menus and accelerators.
#include "tavrin_app/tavrin_dlg.h"

#include "player_check_box.h"
#include "qtcall/owner.h"
#include "tavrin/player.h"
#include "tavrin_app/about.h"
#include "tavrin_app/action_command_dlg.h"
#include "tavrin_app/camera_control_dlg.h"
#include "tavrin_app/device_commands.h"
#include "tavrin_app/file_transfer_dlg.h"
#include "tavrin_app/prompts.h"
#include "tavrin_app/recent_projects.h"
#include "tavrin_app/register_interface_dlg.h"
#include "tavrin_app/warning_dlg.h"
#include "tavrin_ui/buffer_options_dlg.h"
#include "tavrin_ui/event_monitor_dlg.h"
#include "tavrin_ui/filtering_dlg.h"
#include "tavrin_ui/image_save_dlg.h"
#include "tavrin_ui/setup_dlg.h"
#include "vazi/bridges.h"
#include "vazi/display_wnd.h"
#include "vazi/windows.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <set>
#include <string>

namespace tavrin {

namespace {

// What the first connect through an interface without the driver says; on Linux the driver is the
// packet-socket receive path, and the user learns what it takes and what is lost without it.
const char kNoDriverWarning[] =
    "You have chosen to connect to a GigE Vision device through a network interface, which does "
    "not employ an vAZI driver. vAZI drivers are recommended for optimal streaming performance."
    "\n\nOn Linux, the vAZI driver is the packet-socket receive path, which needs the "
    "CAP_NET_RAW capability: give it to the program once with \"sudo setcap cap_net_raw+ep\" on "
    "the VZ_Tavrin file, or run the program as root. Without it, images arrive through an "
    "ordinary UDP socket, one system call per packet: more processor load, and packets lost "
    "when the stream is fast.";

// The device's first camera bridge as the camera control dialog uses it.
class BridgeAccess : public CameraBridgeAccess {
public:
    // Keeps a reference only: the bridge belongs to its manager and must outlive this object.
    explicit BridgeAccess(PvCameraBridge& bridge) : bridge_(bridge) {}
    // The PoCL functions work on a device rather than a bridge, so the bridge's device is asked
    // for at each call.
    bool IsPoCLEnabled() override { return PvCameraBridge::IsPoCLEnabled(bridge_.GetDevice()); }
    bool IsPoCLSupported() override { return PvCameraBridge::IsPoCLSupported(bridge_.GetDevice()); }
    PvResult SetPoCLEnabled(bool enabled) override {
        return PvCameraBridge::SetPoCLEnabled(bridge_.GetDevice(), enabled);
    }
    PvResult GetCLProtocolTemplates(PvStringList& templates) override {
        return bridge_.GetCLProtocolTemplates(templates);
    }
    PvResult ConnectCLProtocol(const PvString& protocol_template,
                               const PvString& parameters) override {
        return bridge_.ConnectCLProtocol(protocol_template, parameters);
    }
    PvResult ConnectGenCP(const PvString& parameters) override {
        return bridge_.ConnectGenCP(parameters);
    }
    PvResult ConnectDoziveCameraFile(const PvString& path) override {
        return bridge_.ConnectDoziveCameraFile(path);
    }

private:
    PvCameraBridge& bridge_;
};

// The device finder, noting which devices were found on a network adapter without the vAZI
// driver: the selected device comes back as a copy, which no longer knows its interface.
class DeviceFinder : public PvDeviceFinderWnd {
public:
    // Looks the device up by connection ID, since the copy the finder returns carries the ID but
    // not the interface.
    bool WithoutDriver(const PvDeviceInfo* info) const {
        return withoutDriver_.count(info->GetConnectionID().str()) > 0;
    }

protected:
    bool OnFound(const PvDeviceInfo* info) override {
        // Anything but a network adapter, a USB interface for example, gives null here and is not
        // noted, so it cannot cause the driver warning.
        const auto* adapter = dynamic_cast<const PvNetworkAdapter*>(info->GetInterface());
        if (adapter != nullptr && !adapter->IsDoziveDriverInstalled())
            withoutDriver_.insert(info->GetConnectionID().str());
        return true;
    }

private:
    std::set<std::string> withoutDriver_;
};

// Visits a menu's actions and those of its direct submenus, no deeper, which suffices for the
// Deinterlacing and Display menus. The action that opens a submenu is visited too, so callers have
// to sort it out themselves.
void VisitActions(QMenu* menu, const std::function<void(QAction*)>& visit) {
    for (QAction* action : menu->actions()) {
        visit(action);
        if (action->menu() != nullptr)
            for (QAction* sub : action->menu()->actions())
                visit(sub);
    }
}

// A modeless window's menu toggle: hidden when it is up, else shown on top.
void ToggleWindow(QWidget* window) {
    if (window->isVisible()) {
        window->hide();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Builds the menu bar and the keyboard shortcuts. Everything ends in OnCommand with a command id,
// so a new entry needs an id, a line here and a branch there.
void TavrinDlg::BuildMenus() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    layout->setMenuBar(menuBar_);

    auto entry = [this](QMenu* menu, int command, const char* text, bool checkable = false) {
        QAction* action = menu->addAction(text);
        // The id stored here is what Action and UpdateMenus later use to recognise the entry.
        action->setData(command);
        action->setCheckable(checkable);
        // triggered comes only from the user's choice, not from setChecked. UpdateMenus can
        // therefore set the check marks without running commands.
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    };
    fileMenu_ = menuBar_->addMenu("&File");
    entry(fileMenu_, ID_FILE_OPEN, "&Open...");
    entry(fileMenu_, ID_FILE_SAVE, "Save");
    entry(fileMenu_, ID_FILE_SAVE_AS, "Save As...");
    fileMenu_->addSeparator();
    entry(fileMenu_, ID_FILE_EXIT, "E&xit");

    QMenu* tools = menuBar_->addMenu("&Tools");
    entry(tools, ID_TOOLS_SETUP, "&Setup...");
    tools->addSeparator();
    entry(tools, ID_DEFAULT_GEV, "Default GigE Vision Communication Parameters...");
    entry(tools, ID_DEFAULT_U3V, "Default USB3 Vision Communication Parameters...");
    tools->addSeparator();
    // Qt flips the mark of a checkable entry on every click, whatever the command then does;
    // UpdateMenus puts it right when the menu is next opened.
    entry(tools, ID_EVENT_MONITOR, "&Event Monitor", true);
    entry(tools, ID_ACTION_COMMAND, "GigE Vision Action Command...", true);
    tools->addSeparator();
    entry(tools, ID_SERIAL_COMMUNICATION, "Device Serial &Communication...", true);
    entry(tools, ID_CAMERA_BRIDGE, "Frame Grabber Camera Bridge...", true);
    entry(tools, ID_SERIAL_BRIDGE, "Serial Communication Bridge...", true);
    tools->addSeparator();
    entry(tools, ID_IMAGE_FILTERING, "Image &Filtering...", true);
    QMenu* deinterlacing = tools->addMenu("Deinterlacing");
    entry(deinterlacing, ID_DEINTERLACING_OFF, "Off", true);
    entry(deinterlacing, ID_DEINTERLACING_WEAVE_HALF, "Weave Half Temporal Resolution", true);
    entry(deinterlacing, ID_DEINTERLACING_WEAVE_FULL, "Weave Full Temporal Resolution", true);
    entry(deinterlacing, ID_DEINTERLACING_BLENDING, "Blending", true);
    entry(deinterlacing, ID_DEINTERLACING_DOUBLING, "Line Doubling", true);
    tools->addSeparator();
    QMenu* display = tools->addMenu("Display");
    entry(display, ID_DISPLAY_DISABLED, "Disabled", true);
    entry(display, ID_DISPLAY_30, "30 FPS", true);
    entry(display, ID_DISPLAY_60, "60 FPS", true);
    entry(tools, ID_DISPLAY_CHUNK_DATA, "Display Chunk Data", true);
    entry(tools, ID_DISPLAY_PARTIAL, "Display Partial Images", true);
    tools->addSeparator();
    entry(tools, ID_BUFFER_OPTIONS, "Buffer Options...");
    entry(tools, ID_RESET_STATISTICS, "Reset Streaming Statistics");
    tools->addSeparator();
    entry(tools, ID_SAVE_IMAGES, "Save Images or Video");
    entry(tools, ID_SAVE_CURRENT_IMAGE, "Save Current Image");
    tools->addSeparator();
    entry(tools, ID_SAVE_PREFERENCES, "Save Preferences");
    entry(tools, ID_RESTORE_DEFAULTS, "Restore Default Preferences");
    tools->addSeparator();
    entry(tools, ID_FILE_TRANSFER, "File Transfer...");
    entry(tools, ID_SAVE_XML, "Save GenICam XML...");
    entry(tools, ID_SAVE_HTML, "Save Camera Features as HTML...");

    QMenu* help = menuBar_->addMenu("&Help");
    entry(help, ID_ABOUT, "&About VZ Tavrin...");

    // The states are worked out just before a menu appears, so changes made elsewhere need not
    // update the menus themselves.
    for (QMenu* menu : {fileMenu_, tools, help})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenus(); });

    // Open and Save have ids of their own here, which OnCommand treats like the menu's. The
    // register dialog has no menu entry and is reached by its shortcut.
    const struct {
        QKeySequence keys;
        int command;
    } accelerators[] = {{QKeySequence("Ctrl+O"), ID_ACCEL_OPEN},
                        {QKeySequence("Ctrl+S"), ID_ACCEL_SAVE},
                        {QKeySequence("Ctrl+Alt+R"), ID_REGISTER_INTERFACE}};
    for (const auto& a : accelerators) {
        auto* shortcut = new QShortcut(a.keys, this);
        // The id is copied into the lambda because the table is gone once this method returns.
        connect(shortcut, &QShortcut::activated, this,
                [this, command = a.command] { OnCommand(command); });
    }
}

// Returns the first entry with this id, or null if there is none.
QAction* TavrinDlg::Action(int command) const {
    QAction* found = nullptr;
    for (QAction* top : menuBar_->actions())
        if (top->menu() != nullptr && found == nullptr)
            VisitActions(top->menu(), [&](QAction* a) {
                // Actions without data read as 0, and a submenu's own action carries no command,
                // so it is left out even if the number matches.
                if (found == nullptr && a->data().toInt() == command && a->menu() == nullptr)
                    found = a;
            });
    return found;
}

void TavrinDlg::UpdateMenus() {
    // Taken once, so that all entries are judged by the same state.
    const UiState state = State();
    for (QAction* top : menuBar_->actions()) {
        if (top->menu() == nullptr)
            continue;
        VisitActions(top->menu(), [&](QAction* action) {
            if (action->menu() != nullptr || action->isSeparator())
                return;
            // An entry without a rule keeps its state, and a rule may leave out either function:
            // Qt's own check mark or the enabled state then stays as it was.
            const MenuRule* rule = FindMenuRule(action->data().toInt());
            if (rule == nullptr)
                return;
            if (rule->enabled != nullptr)
                action->setEnabled(rule->enabled(state));
            if (rule->checked != nullptr)
                action->setChecked(rule->checked(state));
        });
    }
}

// Runs a command from a menu, a button or a shortcut. The recent projects and the two value tables
// are handled first and return; everything else goes through the switch. Several branches check
// the player's state again, since a shortcut or button does not depend on a menu having been
// refreshed.
void TavrinDlg::OnCommand(int command) {
    // Dereferenced before the command is looked at, so the player must exist for every command.
    Player& p = *player_;
    DisplayThread& display = p.GetDisplayThread();
    if (command >= ID_RECENT_FIRST && command <= ID_RECENT_LAST) {
        // Turns the id into an index from 0: ID_RECENT_FIRST + 2 opens the entry at index 2.
        OnRecent(command - ID_RECENT_FIRST);
        return;
    }
    // Each table pairs a command with the value handed to the display thread. ID_DISPLAY_30, for
    // instance, calls SetTargetFPS(30), and the disabled entry passes 0.
    const struct {
        int command;
        std::uint32_t value;
    } deinterlacing[] = {{ID_DEINTERLACING_OFF, 0},
                         {ID_DEINTERLACING_WEAVE_HALF, 1},
                         {ID_DEINTERLACING_WEAVE_FULL, 2},
                         {ID_DEINTERLACING_BLENDING, 3},
                         {ID_DEINTERLACING_DOUBLING, 4}},
      rates[] = {{ID_DISPLAY_DISABLED, 0}, {ID_DISPLAY_30, 30}, {ID_DISPLAY_60, 60}};
    for (const auto& d : deinterlacing)
        if (d.command == command) {
            display.SetDeinterlacing(d.value);
            return;
        }
    for (const auto& r : rates)
        if (r.command == command) {
            display.SetTargetFPS(r.value);
            return;
        }
    switch (command) {
    case IDC_COMMUNICATION:
        ToggleBrowser(*communicationBrowser_, p.GetCommunicationParameters(),
                      "Communication Control");
        break;
    case IDC_DEVICE:
        OnDeviceControl();
        break;
    case IDC_STREAM:
        // Without an open stream the command does nothing, so no parameters are asked for.
        if (p.IsStreamOpen())
            ToggleBrowser(*streamBrowser_, p.GetStreamParameters(), "Image Stream Control");
        break;
    case IDC_CAMERA_LINK:
    case ID_CAMERA_BRIDGE:
        OnCameraBridge();
        break;
    case ID_FILE_OPEN:
    case ID_ACCEL_OPEN:
        OnFileOpen();
        break;
    case ID_FILE_SAVE:
    case ID_ACCEL_SAVE:
        OnFileSave();
        break;
    case ID_FILE_SAVE_AS:
        OnFileSaveAs();
        break;
    case ID_FILE_EXIT:
        // The device is disconnected before the dialog ends. The qualified call below goes
        // straight to QDialog's done and bypasses any override.
        Disconnect(false);
        QDialog::done(QDialog::Accepted);
        break;
    case ID_TOOLS_SETUP:
        OnSetup();
        break;
    case ID_DEFAULT_GEV:
    case ID_DEFAULT_U3V:
        OnDefaultParameters(command == ID_DEFAULT_GEV);
        break;
    case ID_EVENT_MONITOR:
        OnEventMonitor();
        break;
    case ID_ACTION_COMMAND:
        OnActionCommand();
        break;
    case ID_SERIAL_COMMUNICATION:
        OnSerialCommunication();
        break;
    case ID_SERIAL_BRIDGE:
        OnSerialBridge();
        break;
    case ID_IMAGE_FILTERING:
        OnImageFiltering();
        break;
    case ID_DISPLAY_CHUNK_DATA:
        display.SetDisplayChunkDataEnabled(!display.GetDisplayChunkDataEnabled());
        break;
    case ID_DISPLAY_PARTIAL:
        display.SetKeepPartialImagesEnabled(!display.GetKeepPartialImagesEnabled());
        break;
    case ID_BUFFER_OPTIONS: {
        // The dialog reaches the player only through these three functions. They hold p by
        // reference, which is sound because the dialog is local and runs modally within this
        // block.
        BufferOptionsPlayer bridge;
        bridge.needsApply = [&p] { return p.BufferOptionsNeedApply(); };
        bridge.isStreamOpen = [&p] { return p.IsStreamOpen(); };
        bridge.applyBufferOptions = [&p] { return p.ApplyBufferOptions(); };
        BufferOptionsDlg dialog(p.GetBufferOptions(), bridge, this, &prompts_);
        RunModal(dialog);
        break;
    }
    case ID_RESET_STATISTICS:
        p.ResetStreamingStatistics();
        break;
    case ID_SAVE_IMAGES:
        if (p.IsStreaming()) {
            ImageSaveDlg dialog(p.GetImageSaving(), this, &prompts_);
            RunModal(dialog);
        }
        break;
    case ID_SAVE_CURRENT_IMAGE:
        OnSaveCurrentImage();
        break;
    case ID_SAVE_PREFERENCES:
        SaveConfig(GetPreferencesPath(), false);
        break;
    case ID_RESTORE_DEFAULTS:
        // The defaults must be loaded before the save: what is written to the preferences is the
        // configuration in force at that moment.
        OpenConfig(GetDefaultsPath());
        SaveConfig(GetPreferencesPath(), false);
        break;
    case ID_FILE_TRANSFER:
        if (IsConnected()) {
            FileTransferDlg dialog(p.GetDevice(), this, &prompts_);
            RunModal(dialog);
        }
        break;
    case ID_SAVE_XML:
        OnSaveXml();
        break;
    case ID_SAVE_HTML:
        OnSaveHtml();
        break;
    case ID_ABOUT: {
        AboutBox about(this);
        RunModal(about);
        break;
    }
    case ID_REGISTER_INTERFACE:
        OnRegisterInterface();
        break;
    // Unknown ids are ignored.
    default:
        break;
    }
}

void TavrinDlg::ToggleBrowser(PvGenBrowserWnd& browser, PvGenParameterArray* parameters,
                              const char* title) {
    // Closing comes before the check of the parameters, so an open window can still be closed when
    // its parameters are no longer available.
    if (browser.GetHandle() != nullptr) {
        browser.Close();
        return;
    }
    if (parameters == nullptr)
        return;
    // Title and parameters are set at every opening, so the browser shows those of the present
    // device or stream.
    browser.SetTitle(title);
    browser.SetGenParameterArray(parameters);
    browser.ShowModeless(vzqt::ownerHandle(this));
}

// Lets the user pick a device, warns once if its adapter lacks the driver, connects, and for a
// frame grabber offers the camera bridge dialog. Each of the two extra dialogs can be turned off
// for good through a flag in the profile.
void TavrinDlg::OnSelectConnect() {
    DeviceFinder finder;
    finder.SetTitle("Device Selection");
    // Covers both a cancelled dialog and one closed without a selection.
    if (!finder.ShowModal(vzqt::ownerHandle(this)).IsOK() || finder.GetSelected() == nullptr)
        return;
    // The finder hands back a copy without its interface, which the stream needs: the device is
    // taken again from a search that lives through the connect.
    const PvDeviceInfo* info = finder.GetSelected();
    PvSystem system;
    const PvDeviceInfo* found = nullptr;
    // If the second search does not find the device, info still points to the finder's copy and
    // the connect goes on with that.
    if (system.FindDevice(info->GetConnectionID(), &found).IsOK() && found != nullptr)
        info = found;
    if (finder.WithoutDriver(info) && !ProfileFlag("DontShowNoDriverWarning")) {
        WarningDlg warning(this);
        warning.SetMessage(kNoDriverWarning);
        warning.SetCheckBoxText("Don't show me this again");
        RunModal(warning);
        // The flag is stored only if the box was ticked; otherwise the warning returns at the next
        // such connect.
        if (warning.DontShowAgain())
            SetProfileFlag("DontShowNoDriverWarning");
    }
    // Connect runs on this thread and holds up painting, so the window is redrawn first to remove
    // what the closed dialog left behind. The cursor override is undone straight afterwards, as Qt
    // keeps such overrides on a stack.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    repaint();
    Connect(info);
    QApplication::restoreOverrideCursor();

    PvCameraBridgeManagerWnd* bridges = player_->GetCameraBridgeManager();
    // Asked only after the connect, because whether the device is a frame grabber and which
    // bridges it has depend on the connected device. The dialog serves the first bridge, index 0.
    if (IsFrameGrabber() && !ProfileFlag("DontShowCameraBridge") && bridges != nullptr &&
        bridges->GetBridge(0) != nullptr) {
        // Declared before the dialog that uses it, so it is destroyed after it.
        BridgeAccess access(*bridges->GetBridge(0));
        CameraControlDlg dialog(access, this, ProfileFlag("DoziveCameraFiles"), &prompts_);
        RunModal(dialog);
        if (dialog.DontShowAgain())
            SetProfileFlag("DontShowCameraBridge");
    }
}

void TavrinDlg::OnDeviceControl() {
    // The browser may not exist, so the pointer is tested along with the connection before it is
    // used.
    if (!IsConnected() || !deviceBrowser_)
        return;
    if (deviceBrowser_->GetHandle() != nullptr) {
        deviceBrowser_->Close();
        return;
    }
    deviceBrowser_->SetTitle(IsFrameGrabber() ? "Frame Grabber Control" : "Device Control");
    // Fetched anew at each opening, since the parameters belong to the device connected now.
    deviceBrowser_->SetGenParameterArray(player_->GetDeviceParameters());
    deviceBrowser_->ShowModeless(vzqt::ownerHandle(this));
}

// Carries the state of one of the two check boxes over to the device; the argument picks the box,
// the test for support and the feature together. Nothing is written if the device lacks that
// feature or has no parameters.
void TavrinDlg::OnCompressedSwitch(bool kroval) {
    const bool has = kroval ? player_->HasKroval() : player_->HasTessoval();
    PvGenParameterArray* parameters = player_->GetDeviceParameters();
    if (!has || parameters == nullptr)
        return;
    const QCheckBox* box = kroval ? static_cast<QCheckBox*>(kroval_) : tessoval_;
    parameters->SetBooleanValue(kroval ? "Kroval_Enable" : "Tessoval_Enable", box->isChecked());
    std::int64_t width = 0;
    // Read after the switch has been set, so Width takes over the value that holds in the new
    // mode.
    parameters->GetIntegerValue("WidthInterface", width);
    parameters->SetIntegerValue("Width", width);
}

void TavrinDlg::OnSetup() {
    Setup& setup = player_->GetSetup();
    // Set before the dialog is built. Editing is allowed only with no device connected and no
    // stream open: either one alone is enough to forbid it.
    setup.SetEditingAllowed(!IsConnected() && !player_->IsStreamOpen());
    SetupDlg dialog(setup, this, &prompts_);
    RunModal(dialog);
    // Runs however the dialog was closed, so the controls match the setup as it now stands.
    EnableInterface();
}

void TavrinDlg::OnCameraBridge() {
    PvCameraBridgeManagerWnd* bridges = player_->GetCameraBridgeManager();
    if (!IsConnected() || bridges == nullptr)
        return;
    // The same command opens and closes the window, so an open one is closed and nothing else
    // happens.
    if (bridges->IsOpen()) {
        bridges->Close();
        return;
    }
    // Applied before every showing, so a changed profile flag takes effect the next time the
    // window opens.
    if (ProfileFlag("DoziveCameraFiles"))
        bridges->ShowPCF();
    else
        bridges->HidePCF();
    bridges->ShowModeless(vzqt::ownerHandle(this));
}

void TavrinDlg::OnSerialCommunication() {
    // The connection is tested first, and the short circuit keeps the device object from being
    // used without one.
    if (!IsConnected() || !player_->GetDeviceObject()->IsSerialSupported())
        return;
    if (serialTerminal_->IsOpen()) {
        serialTerminal_->Close();
        return;
    }
    // The terminal is given the present device's adapter each time it opens, as the device may
    // have changed since.
    serialTerminal_->SetDevice(player_->GetDeviceObject()->GetAdapter());
    serialTerminal_->ShowModeless(vzqt::ownerHandle(this));
}

void TavrinDlg::OnSerialBridge() {
    PvSerialBridgeManagerWnd* bridges = player_->GetSerialBridgeManager();
    if (!IsConnected() || bridges == nullptr)
        return;
    if (bridges->IsOpen())
        bridges->Close();
    else
        bridges->ShowModeless(vzqt::ownerHandle(this));
}

// Edits the communication parameters of the default device objects rather than a connected device,
// so no connection is needed. Unlike the other browsers these are modal and need no toggle.
void TavrinDlg::OnDefaultParameters(bool gev) {
    PvGenBrowserWnd& browser = gev ? *defaultGevBrowser_ : *defaultU3vBrowser_;
    // The two functions return different device types; the cast lets the conditional yield a
    // reference to their common base instead of a copy.
    PvDevice& device = gev ? static_cast<PvDevice&>(DefaultGevDevice()) : DefaultU3vDevice();
    browser.SetTitle(gev ? "Default GigE Vision Communication Parameters"
                         : "Default USB3 Vision Communication Parameters");
    browser.SetGenParameterArray(device.GetCommunicationParameters());
    browser.ShowModal(vzqt::ownerHandle(this));
}

void TavrinDlg::OnEventMonitor() {
    // The monitor is created on first use and kept, so hiding it later does not lose the object.
    if (!eventMonitor_)
        EnsureEventMonitor();
    ToggleWindow(eventMonitor_.get());
}

void TavrinDlg::OnActionCommand() {
    // Esc only hides the window and keeps the object; the toggle deletes both.
    if (actionCommandDlg_ && actionCommandDlg_->isVisible()) {
        actionCommandDlg_.reset();
        return;
    }
    if (!actionCommandDlg_)
        actionCommandDlg_ = std::make_unique<ActionCommandDlg>(this);
    // Reached with a new window or with one that Esc had hidden; both are initialised again before
    // they are shown.
    actionCommandDlg_->InitWindow();
    actionCommandDlg_->show();
}

void TavrinDlg::OnImageFiltering() {
    ToggleWindow(filteringDlg_.get());
}

void TavrinDlg::OnSaveCurrentImage() {
    if (!player_->IsStreaming())
        return;
    // Serves two purposes: after a success it holds the place of the saved image, after a failure
    // the text that explains it.
    std::string where;
    if (player_->SaveCurrentImage(&where))
        prompts_.message(this, GetAppTitle(),
                         "The current image was saved to " + QString::fromStdString(where) + ".",
                         MessageIcon::Information);
    else
        prompts_.message(this, GetAppTitle(),
                         "The current image was not saved: " + QString::fromStdString(where) + ".",
                         MessageIcon::Error);
}

void TavrinDlg::OnSaveXml() {
    if (!IsConnected())
        return;
    // The proposed name, the filter and the suffix all follow from the device's own file name.
    const XmlSaveChoice choice = DeviceXmlSaveChoice(player_->GetDefaultGenICamXMLFilename().str());
    const QString path =
        prompts_.saveFile(this, "Save Device XML", choice.name, choice.filter, choice.suffix);
    // An empty path means the user cancelled, which is no error and gets no message.
    if (path.isEmpty())
        return;
    if (!player_->SaveDeviceXML(path.toStdString()).IsOK())
        prompts_.message(this, GetAppTitle(), "Unable to retrieve the XML file from the device.",
                         MessageIcon::Error);
}

void TavrinDlg::OnSaveHtml() {
    if (!IsConnected())
        return;
    // The lambda is how the export obtains the device's file: it is called with a path and has the
    // player save there. The password from the profile serves devices whose description is an
    // encrypted archive.
    SaveCameraFeaturesAsHtml(
        this, prompts_, player_->GetDefaultGenICamXMLFilename().str(),
        [this](const std::string& path) { player_->SaveDeviceXML(path); },
        ArchivePassword(*profile_));
}

void TavrinDlg::OnRegisterInterface() {
    if (!IsConnected())
        return;
    // Direct register access can put the GenApi cache out of step, as the dialog's warning says,
    // so the feature browsers are closed first.
    communicationBrowser_->Close();
    if (deviceBrowser_)
        deviceBrowser_->Close();
    streamBrowser_->Close();
    // The dialog works on GigE Vision devices only; for another kind the cast gives null and no
    // dialog opens.
    auto* gev = dynamic_cast<PvDeviceGEV*>(player_->GetDevice());
    if (gev == nullptr)
        return;
    // The device must be set before the dialog runs, or its reads and writes would go to the one
    // set earlier or to none.
    registerDlg_->SetDevice(gev);
    RunModal(*registerDlg_);
}

} // namespace tavrin
