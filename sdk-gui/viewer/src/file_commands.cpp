// The main window's file, preference and help commands.
#include "about_dialog.h"
#include "browser_controllers.h"
#include "camera_worker.h"
#include "device_text.h"
#include "image_names.h"
#include "main_window.h"
#include "preference_dialogs.h"
#include "viewer_prompts.h"

#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSplitter>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/stat.h>

namespace vzviewer {

namespace {
// Filter shared by the dialogs that open and save configuration files.
const char* kTextFiles = "Text files (*.txt)";
// The device's answer for a file that cannot be made or written; errno then holds the reason.
constexpr std::uint32_t kOpenFileFailed = 0x800B0000u;
} // namespace

// Builds the message for a failed save: the given headline, then the path in native form and the
// reason. The caller passes the errno it copied right after the device call, so nothing done here
// can change it.
QString MainWindow::saveFailure(const char* text, const QString& path, int code, int err) {
    // The system's reason where the file itself failed, else the device's text for its result.
    // "not a regular file" only where one stands at the path: a file system that refuses a
    // name fails the write with the same EINVAL.
    QString reason = describeError(*device_, code).description;
    // The upper 16 bits are compared, so 0x800B0005 matches while 0x800C0005 keeps the device's
    // text. The cast lets a negative int compare as the same bit pattern. With errno at 0 there is
    // no system reason to show.
    if ((static_cast<std::uint32_t>(code) & 0xFFFF0000u) == kOpenFileFailed && err != 0) {
        struct stat st {};
        const bool notRegular =
            ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
        reason = QString::fromLocal8Bit(notRegular ? platform::read_failure_reason(err).c_str()
                                                   : std::generic_category().message(err).c_str());
    }
    // The three-argument arg() fills all places in one pass, so a path that itself contains "%3"
    // is shown as it is.
    return QString("%1\n%2: %3").arg(text, QDir::toNativeSeparators(path), reason);
}

void MainWindow::loadConfigurationFile() {
    const QString path =
        prompts_->openFile(this, "Select a file...", QDir::currentPath(), kTextFiles);
    // An empty path means the dialog was cancelled; the other file commands here treat it the same
    // way.
    if (path.isEmpty())
        return;
    if (device_->loadConfigFromFile(path.toLocal8Bit().constData()) != 0) {
        prompts_->information(this, "Info", "Configuration File Loading Failed!");
        return;
    }
    prompts_->information(this, "Info", "Configuration File Loaded!");
    // The feature browser is loaded again only once the device has taken the file. A failure here
    // goes to the status text, as the configuration itself is loaded.
    if (propertyBrowserController_->loadFeatureBrowser() != 0)
        appendStatusText("Error loading Browser");
}

void MainWindow::connectWithConfigurationFile() {
    const QString path =
        prompts_->openFile(this, "Open configuration file", QDir::currentPath(), kTextFiles);
    // Connecting blocks, so a worker makes the call. The index 0 is a filler: the worker reads the
    // path and not the index for this operation.
    if (!path.isEmpty())
        startCameraWorker(ConnectWithFile, 0, path);
}

void MainWindow::saveCurrentConfiguration() {
    const QString path = prompts_->saveFile(this, "Save configuration file", QDir::currentPath(),
                                            kTextFiles, safeFileStem(modelName_) + ".txt");
    if (path.isEmpty())
        return;
    const int result = device_->saveCurrentConfigToFile(path.toLocal8Bit().constData());
    // Copied at once, because building the message and showing the box make calls that may
    // overwrite errno.
    const int err = errno;
    if (result != 0)
        prompts_->information(this, "Info", saveFailure("Error on Save file", path, result, err));
}

void MainWindow::saveGenICam() {
    // Titled by what it saves, as its menu command is.
    const QString path = prompts_->saveFile(this, "Save GenICam XML file", QDir::currentPath(),
                                            "XML files (*.xml)", safeFileStem(modelName_) + ".xml");
    if (path.isEmpty())
        return;
    const int result = device_->saveXMLFile(path.toLocal8Bit().constData());
    const int err = errno;
    if (result != 0)
        prompts_->information(this, "Info",
                              saveFailure("Error on Get XML file", path, result, err));
}

// Names the file and hands the blocking save to a worker; the outcome arrives later through the
// worker's signals. With directory "shots", model "Cam/1", counter 7 and file type 2 the name is
// shots/Cam_1_image_7.bmp.
void MainWindow::onSaveImage() {
    {
        std::lock_guard lock(saveMutex_);
        startCameraWorker(SaveImage, 0,
                          imageFileName(settings_.Image_Directory, modelName_, imageCounter_,
                                        settings_.File_Type));
    }
    // Counts requests, not written files: a save that fails leaves a gap in the numbers.
    ++imageCounter_;
}

void MainWindow::onImageSaved(QString file) {
    // The worker returns the path as it was built, which may be relative; it is resolved against
    // the current folder at this moment.
    appendStatusText("Image saved: " + QFileInfo(file).absoluteFilePath());
}

void MainWindow::onConfigStream() {
    VZStreamChannelConfig config;
    if (device_->getStreamChannelConfig(config) != 0) {
        appendStatusText(deviceErrorText());
        return;
    }
    streamPreferencesDialog_->setStreamChannelConfig(&config);
    // The configuration goes to the device only after the dialog was accepted; otherwise && skips
    // the write and the device keeps its settings.
    if (prompts_->run(*streamPreferencesDialog_) == QDialog::Accepted &&
        device_->setStreamChannelConfig(config) != 0)
        appendStatusText(deviceErrorText());
}

void MainWindow::saveImagePreferences() {
    prompts_->run(*imagePreferencesDialog_);
}

void MainWindow::about() {
    AboutDialog dialog(this);
    prompts_->run(dialog);
}

void MainWindow::onExitCommand() {
    if (prompts_->question(this, "VZViewer", "Exit VZViewer?"))
        exitApplication();
}

void MainWindow::exitApplication() {
    // A second call while the first is still under way returns here, so settings are written and
    // the process is ended once.
    if (exiting_)
        return;
    exiting_ = true;
    const QList<int> sizes = splitter_->sizes();
    // value() gives 0 instead of failing when the splitter has fewer than two panes.
    settings_.Height_Viewer = sizes.value(0);
    settings_.Height_StatusText = sizes.value(1);
    // A failed write is logged and does not hold up the exit.
    if (const QString failed = settings_.writeAtExit(); !failed.isEmpty())
        qWarning("%s", qPrintable(failed));
    // Relies on the order of the state values: those above Connecting are the ones that need a
    // disconnect before the process ends.
    if (device_ != nullptr && state_ > Connecting)
        onDisconnectClicked();
    options_.exitProcess(0);
}

} // namespace vzviewer
