// The main dialog's projects: saving and opening ".pvcfg" files, the preference files and the
// recent list.
#include "tavrin_app/tavrin_dlg.h"

#include "platform/atomic_file.h"
#include "tavrin/player.h"
#include "tavrin_app/prompts.h"
#include "tavrin_app/recent_projects.h"
#include "tavrin_ui/event_monitor_dlg.h"
#include "tavrin_ui/filtering_dlg.h"
#include "vazi/bridges.h"
#include "vazi/configuration.h"
#include "vazi/windows.h"

#include <QMenuBar>
#include <QStandardPaths>

namespace tavrin {

namespace {

// Saves the dialog's state to a project file and restores it from one. SaveConfig and OpenConfig
// mirror each other: both go through the browsers, the two sets of default communication
// parameters and the player under the same keys, and on success end by resetting the change marks
// and taking a snapshot. The menu handlers set currentProject_ before they call these two, and
// SetCurrentProject then brings the window title and the recent list into line with it.
const char kProjectFilter[] = "Tavrin Configuration Files (*.pvcfg)|*.pvcfg|All files (*.*)|*.*||";

// The folders are made when a file is saved there (SaveConfig), so that one that cannot be made
// is told with its reason.
QString DataFile(const char* name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Dozive/" +
           name;
}

} // namespace

QString TavrinDlg::GetPreferencesPath() {
    return DataFile("Tavrin.pvcfg");
}

QString TavrinDlg::GetDefaultsPath() {
    return DataFile("TavrinDefaults.pvcfg");
}

// The five browsers under their keys, in the order they are written.
struct BrowserKey {
    PvGenBrowserWnd* browser; // null for a device browser that does not exist
    const char* key;
};

// Built anew on each call, so the pointers show the browsers as they are now; they stay owned by
// the dialog. The strings are keys in the saved file: after a key is changed, the entry that an
// existing file holds under the former key is no longer found.
std::array<BrowserKey, 5> TavrinDlg::BrowserKeys() {
    return {{{communicationBrowser_.get(), "communicationbrowser"},
             {deviceBrowser_.get(), "devicebrowser"},
             {streamBrowser_.get(), "streambrowser"},
             {defaultU3vBrowser_.get(), "defaultcommu3vbrowser"},
             {defaultGevBrowser_.get(), "defaultcommgevbrowser"}}};
}

// A browser that does not exist leaves no entry in the file. LoadBrowsers copes with that: Restore
// fails for the missing key and that browser keeps its settings.
void TavrinDlg::SaveBrowsers(PvConfigurationWriter& writer) {
    for (const BrowserKey& b : BrowserKeys()) {
        if (b.browser == nullptr)
            continue;
        PvPropertyList list;
        b.browser->Save(list);
        writer.Store(&list, b.key);
    }
}

void TavrinDlg::LoadBrowsers(PvConfigurationReader& reader) {
    for (const BrowserKey& b : BrowserKeys()) {
        PvPropertyList list;
        // The null test comes first, so nothing is restored for a missing browser, and Load runs
        // only with a list that was really read.
        if (b.browser != nullptr && reader.Restore(PvString(b.key), list).IsOK())
            b.browser->Load(list);
    }
}

// Returns true only when the file was written. Errors the player collects are shown but do not
// change the result, so a file can be written, and true returned, after the errors dialog has
// appeared.
bool TavrinDlg::SaveConfig(const QString& path, bool with_device) {
    PvConfigurationWriter writer;
    writer.Store(PvString("1"), PvString("tavrinconfig"));
    SaveBrowsers(writer);
    writer.Store(DefaultGevDevice().GetCommunicationParameters(), PvString("gevcommunication"));
    writer.Store(DefaultU3vDevice().GetCommunicationParameters(), PvString("u3vcommunication"));
    PvStringList errors;
    player_->SaveConfig(writer, errors, with_device);
    PvResult written;
    try {
        // Must come before Save, which needs the folder to exist. An exception here skips Save and
        // becomes a PvResult, so both kinds of failure reach the same message below.
        platform::create_folders_for(path.toStdString());
        written = writer.Save(path.toStdString());
    } catch (const std::system_error& e) {
        // The folder that could not be made, not the file that then had nowhere to go.
        written = PvResult(PvResult::Code::CANNOT_OPEN_FILE, e.what());
    }
    if (errors.GetSize() > 0) {
        ErrorsDlg dialog(errors, this);
        RunModal(dialog);
    }
    if (!written.IsOK()) {
        // What was changed is still unsaved: the change marks stay.
        prompts_.message(this, GetAppTitle(),
                         "Unable to write the file " + path + ".\r\n\r\n" +
                             QString::fromStdString(written.GetDescription().str()),
                         MessageIcon::Error);
        return false;
    }
    ResetBrowsersChanged();
    TakeSnapshot();
    return true;
}

void TavrinDlg::OpenConfig(const QString& path) {
    // All four conditions are worked out when the array is built, not in the loop, so each needs
    // its own null test where the object may be missing. The loop reports only the first window
    // found open.
    const struct {
        bool open;
        const char* text;
    } refusals[] = {
        {communicationBrowser_->GetHandle() != nullptr,
         "Please close the communication control window before loading a new configuration."},
        {streamBrowser_->GetHandle() != nullptr,
         "Please close the image stream control window before loading a new configuration."},
        {deviceBrowser_ && deviceBrowser_->GetHandle() != nullptr,
         "Please close the Device control window before loading a new configuration."},
        {player_->GetCameraBridgeManager() != nullptr &&
             player_->GetCameraBridgeManager()->IsOpen(),
         "Please close the Camera control window before loading a new configuration."},
    };
    for (const auto& r : refusals)
        if (r.open) {
            prompts_.message(this, GetAppTitle(), r.text, MessageIcon::Warning);
            return;
        }

    PvConfigurationReader reader;
    const PvResult loaded = reader.Load(path.toStdString());
    if (!loaded.IsOK()) {
        ShowErrorBox(prompts_, this, loaded);
        return;
    }
    // Reached only once the file has loaded, so an unreadable file does not enter the recent list.
    // A path other than the current project leaves title and list alone.
    if (!currentProject_.isEmpty() && currentProject_ == path)
        SetCurrentProject(path);
    const std::string title = GetAppTitle().toStdString();
    auto ask = [&](const char* text) {
        return prompts_.MessageBox(this, text, title, IPrompt::Warning, IPrompt::YesNo) ==
               IPrompt::AnswerYes;
    };
    if (player_->IsSetupDifferent(reader)) {
        if (!ask("Setup of this configuration file does not match the current connection.\r\n\r\n"
                 "In order to proceed with the operation, the device will be disconnected.\r\n\r\n"
                 "Continue restoring configuration?"))
            return;
        // Done before the IsConnected test below, so that the second question is decided on the
        // state after disconnecting.
        Disconnect(false);
    }
    // One device or one stream in the file is enough: 0 devices and 1 stream give true. With 0 and
    // 0 the file holds no connection settings, and the question about the connected device is
    // skipped.
    const bool with_device = reader.GetDeviceCount() > 0 || reader.GetStreamCount() > 0;
    if (with_device && IsConnected() &&
        !ask("Opening a file now will apply the settings to the currently connected device. "
             "\r\n\r\nIf you wish to connect to a different device associated with the file, "
             "disconnect first, then open the file. \r\n\r\nContinue opening file?"))
        return;
    PvStringList errors;
    const PvResult opened = player_->OpenConfig(reader, errors, with_device);
    if (errors.GetSize() > 0) {
        ErrorsDlg dialog(errors, this);
        RunModal(dialog);
    }
    // A project whose connection failed says so rather than leaving the player idle.
    if (!opened.IsOK())
        ShowErrorBox(prompts_, this, opened);
    // Runs even when the player reported a failure, so the browser and communication settings in
    // the file are still taken over.
    LoadBrowsers(reader);
    reader.Restore(PvString("gevcommunication"), DefaultGevDevice().GetCommunicationParameters());
    reader.Restore(PvString("u3vcommunication"), DefaultU3vDevice().GetCommunicationParameters());
    EnsureEventMonitor();
    ShowAttributes();
    filteringDlg_->LoadControls();
    EnableInterface();
    // Kept last, so that the settings just loaded do not count as unsaved changes.
    ResetBrowsersChanged();
    TakeSnapshot();
}

void TavrinDlg::SetCurrentProject(const QString& path) {
    // Splits at both kinds of slash: "C:\a/b.pvcfg" gives "C:", "a" and "b.pvcfg", and the last
    // piece goes into the title. A path of slashes alone gives no pieces and is used whole.
    const QStringList pieces = path.split(QRegExp("[/\\\\]"), Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? path : pieces.last();
    setWindowTitle(name + " - " + GetAppTitle());
    recent_->Add(path);
    SaveRecentFiles();
    BuildRecentMenu();
}

void TavrinDlg::LoadRecentFiles() {
    recent_->Load();
}

void TavrinDlg::SaveRecentFiles() {
    ReportProfileFailure(recent_->Save());
}

void TavrinDlg::BuildRecentMenu() {
    // The callback holds this, so the menu must not call it after the dialog is gone.
    recent_->BuildMenu(*fileMenu_, [this](int index) { OnRecent(index); });
}

QMenu* TavrinDlg::RecentMenu() const {
    return recent_->Menu();
}

const QStringList& TavrinDlg::RecentFiles() const {
    return recent_->Paths();
}

void TavrinDlg::OnFileOpen() {
    if (IsAcquisitionLocked())
        return;
    const QString path =
        prompts_.openFile(this, "Open vAZI SDK Project", QtFileFilter(kProjectFilter));
    if (path.isEmpty())
        return;
    // Set before the call because OpenConfig compares its path with currentProject_ to decide
    // whether to update title and recent list. The argument is a reference to the member itself,
    // so assigning currentProject_ inside OpenConfig would change its path too.
    currentProject_ = path;
    OpenConfig(currentProject_);
}

void TavrinDlg::OnFileSave() {
    if (IsAcquisitionLocked())
        return;
    if (currentProject_.isEmpty()) {
        // OnFileSaveAs calls back into OnFileSave, but only after storing a non-empty path, so the
        // second pass goes on to SaveConfig. Cancelling the dialog leaves currentProject_ empty
        // and writes nothing.
        OnFileSaveAs();
        return;
    }
    if (SaveConfig(currentProject_, true))
        SetCurrentProject(currentProject_);
}

void TavrinDlg::OnFileSaveAs() {
    if (IsAcquisitionLocked())
        return;
    const QString path = prompts_.saveFile(this, "Save vAZI SDK Project", QString(),
                                           QtFileFilter(kProjectFilter), "pvcfg");
    if (path.isEmpty())
        return;
    currentProject_ = path;
    OnFileSave();
}

// The index comes from the callback that BuildRecentMenu hands over.
void TavrinDlg::OnRecent(int index) {
    const QString path = recent_->PathAt(index);
    if (!path.isEmpty())
        currentProject_ = path;
    OpenConfig(currentProject_);
}

} // namespace tavrin
