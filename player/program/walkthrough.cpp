// tavrin_walkthrough [--screenshot FILE.ppm] [--out DIR]: the stream player as a user runs it, on
// the simulated KR7 camera in a private network: splash, device finder, Kroval on, play, status,
// filtering, saving BMP and raw images and the current image, event monitor, a device control
// edit, a register read, an action command, device XML, HTML, project save, reopening it from the
// recent list, About, stop, disconnect, exit. With --screenshot the X screen is saved while the
// camera streams Mono8 with the filters off, checked (as written to the file) for the camera's
// ramp in the display area, and the display's place printed as "display: <x> <y> <w> <h>". Files
// go to DIR (without one, to a new folder in the temporary folder, named at the start); each
// saving step checks the files it saved now, not those an earlier run left, a save that fails
// fails its step, and the files are checked again at the end. Exit 77 without a private network,
// 1 when a step failed or did not happen.
#include "walkthrough/walkthrough.h"
#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"
#include "demo_environment.h"
#include "genbrowser/genbrowser.h"
#include "gigevision/coded_camera.h"
#include "guiscript/guiscript.h"
#include "platform/command_line.h"
#include "platform/gige/testing.h"
#include "tavrin/player.h"
#include "tavrin_app/action_command_dlg.h"
#include "tavrin_app/tavrin_app.h"
#include "tavrin_app/tavrin_dlg.h"
#include "tavrin_ui/event_monitor_dlg.h"
#include "tavrin_ui/filtering_dlg.h"
#include "tavrin_ui/image_save_dlg.h"
#include "vazi/display_wnd.h"
#include "vazi/tool_windows.h"
#include "vazi/windows.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace sim = platform::gige::testing;
using namespace tavrin;

namespace {

const char kCameraAddress[] = "127.0.0.2";
const char kCameraMac[] = "00:0a:bc:4b:52:37";
// The action command goes out on loopback; a responder cannot share the port with the camera.
const char kActionInterface[] = "127.0.0.1";
constexpr qint64 kStepTimeoutMs = 30000;

using walkthrough::AnswerFileDialog;
using walkthrough::Click;
using walkthrough::ClickText;
using walkthrough::Titled;
using walkthrough::TopLevel;

QWidget* OfClass(const char* class_name) {
    return TopLevel([&](QWidget* w) { return w->inherits(class_name); });
}

bool AnswerQuestion(QMessageBox::StandardButton answer) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() && Click(box->button(answer));
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Walkthrough {
public:
    Walkthrough(fs::path out, QString screenshot)
        : out_(std::move(out)), shot_(std::move(screenshot)),
          steps_(kStepTimeoutMs,
                 [this](std::size_t index, const char* name) { ShowWindowsAndEnd(index, name); }) {
        steps_.Start(Build());
    }
    int Done() const { return steps_.Done(); }
    bool Finished() const { return steps_.Finished(); }
    const char* FailedStep() const { return steps_.FailedStep(); }
    // The checks on what the steps left in the folder; false with the reason printed.
    bool CheckFiles() const;

private:
    TavrinDlg* Main() { return static_cast<TavrinDlg*>(OfClass("tavrin::TavrinDlg")); }
    // No dialog above the main one, which itself runs modally.
    bool NoModal() {
        QWidget* modal = QApplication::activeModalWidget();
        return modal == nullptr || modal == Main();
    }
    QWidget* Control(int id) { return Main() != nullptr ? Main()->GetDlgItem(id) : nullptr; }
    QString Text(int id) {
        auto* edit = qobject_cast<QLineEdit*>(Control(id));
        return edit != nullptr ? edit->text() : QString();
    }
    QString Status() {
        auto* status = qobject_cast<QPlainTextEdit*>(Control(IDC_STATUS));
        return status != nullptr ? status->toPlainText() : QString();
    }
    PvGenParameterArray* Parameters() {
        return Main() != nullptr ? Main()->player().GetDeviceParameters() : nullptr;
    }
    bool Command(int command) {
        QAction* action = Main() != nullptr ? Main()->Action(command) : nullptr;
        if (action == nullptr)
            return false;
        Main()->UpdateMenus();
        if (!action->isEnabled())
            return false;
        QMetaObject::invokeMethod(action, "trigger", Qt::QueuedConnection);
        return true;
    }
    // Saved files of their own names: the atomic writer's temporary file beside one (hidden,
    // ".NAME.XXXXXX.bin") is no saved image yet.
    int FilesEnding(const char* suffix) const {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(out_)) {
            const std::string name = e.path().filename().string();
            n += e.is_regular_file() && name[0] != '.' && name.size() > std::strlen(suffix) &&
                 name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
        }
        return n;
    }
    int ImageFiles() const { return FilesEnding(".bmp") + FilesEnding(".bin"); }
    // What the files of the folder are before a save, to tell the ones it saves now.
    void StampFiles() {
        stamps_.clear();
        for (const auto& e : fs::recursive_directory_iterator(out_))
            if (e.is_regular_file())
                stamps_[QString::fromStdString(e.path().string())] =
                    walkthrough::Stamp(QString::fromStdString(e.path().string()));
    }
    bool SavedNow(const fs::path& path) {
        const QString name = QString::fromStdString(path.string());
        return walkthrough::SavedSince(stamps_[name], name);
    }
    // Saved files of their own names ending in `suffix`, saved since StampFiles().
    int SavedNowEnding(const char* suffix) {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(out_)) {
            const std::string name = e.path().filename().string();
            n += e.is_regular_file() && name[0] != '.' && name.size() > std::strlen(suffix) &&
                 name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0 &&
                 SavedNow(e.path());
        }
        return n;
    }
    // The file dialog takes `name` in the folder (and replaces an earlier run's file of that
    // name); true once the file was saved since StampFiles().
    bool SavedThroughDialog(const char* name) {
        AnswerFileDialog(Path(name));
        walkthrough::ReplaceExistingFile();
        return SavedNow(out_ / name);
    }
    // The box of a failed command or save (an error, or a warning that asks nothing): no step of
    // the walk-through meets one otherwise.
    static QString ErrorBox() {
        auto* box = qobject_cast<QMessageBox*>(TopLevel([](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            return b != nullptr &&
                   (b->icon() == QMessageBox::Critical ||
                    (b->icon() == QMessageBox::Warning && b->button(QMessageBox::Yes) == nullptr));
        }));
        return box != nullptr ? box->text() : QString();
    }
    // Why the streamed images are not saved: a failed save, or a box.
    QString ImageSavingFailure() {
        if (Main() != nullptr && Main()->player().GetImageSaving().GetFailedCount() > 0)
            return QString::fromStdString(Main()->player().GetImageSaving().GetLastFailure());
        return ErrorBox();
    }
    QString Path(const char* name) const { return QString::fromStdString((out_ / name).string()); }

    // The image saving dialog, set to save (or not) in the given format into the folder.
    bool SetSaving(bool on, int format_index) {
        auto* dialog = dynamic_cast<ImageSaveDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return false;
        StampFiles();
        dialog->Item<QCheckBox>(ImageSaveDlg::IDC_ENABLED)->setChecked(on);
        dialog->EnableControls();
        dialog->Item<QLineEdit>(ImageSaveDlg::IDC_PATH)->setText(Path("images"));
        dialog->Item<QComboBox>(ImageSaveDlg::IDC_FORMAT)->setCurrentIndex(format_index);
        dialog->EnableControls();
        return Click(dialog->Item<QPushButton>(ImageSaveDlg::IDOK));
    }

    bool SelectCamera() {
        QWidget* finder = Titled("Device Selection");
        auto* tree = finder != nullptr ? finder->findChild<QTreeView*>() : nullptr;
        if (tree == nullptr)
            return false;
        QAbstractItemModel* model = tree->model();
        std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex i = model->index(r, 0, parent);
                if (i.data().toString().contains(kCameraMac))
                    return i;
                const QModelIndex below = find(i);
                if (below.isValid())
                    return below;
            }
            return QModelIndex();
        };
        const QModelIndex camera = find(QModelIndex());
        if (!camera.isValid())
            return false;
        tree->selectionModel()->select(camera, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        return ClickText(finder, "OK");
    }

    bool Screenshot() {
        if (shot_.isEmpty())
            return true;
        PvDisplayWnd& display = Main()->displayWindow();
        // A few frames shown since the filters are known off.
        if (display.GetRepaintCount() < repaintsAtStart_ + 10)
            return false;
        const QPoint at = display.mapToGlobal(QPoint(0, 0));
        const QRect area(at, display.size());
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (!RampShown(screen, area))
            return false;
        if (!screen.save(shot_, "PPM"))
            return false;
        // Read back from the file: the pixels that were written.
        QImage saved(shot_, "PPM");
        if (!RampShown(saved, area))
            return false;
        std::printf("display: %d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
        return true;
    }

    // The camera's ramp across the middle of the display area: grey pixels of many levels, the
    // window's own grey background nowhere on that line between the image's edges.
    static bool RampShown(const QImage& image, const QRect& area) {
        if (image.isNull() || !image.rect().contains(area))
            return false;
        const int y = area.center().y();
        std::set<int> levels;
        int grey = 0;
        for (int x = area.left() + area.width() / 8; x < area.right() - area.width() / 8; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) {
                ++grey;
                levels.insert(qRed(p));
            }
        }
        const int span = area.width() - 2 * (area.width() / 8);
        return grey >= span * 9 / 10 && levels.size() >= 32;
    }

    std::vector<walkthrough::Step> Build();

    // The windows that are up, the message boxes' texts and the status, and the end.
    void ShowWindowsAndEnd(std::size_t index, const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                std::printf("  window \"%s\" (%s)\n", w->windowTitle().toLocal8Bit().constData(),
                            w->metaObject()->className());
                if (auto* box = qobject_cast<QMessageBox*>(w))
                    std::printf("    \"%s\"\n", box->text().toLocal8Bit().constData());
            }
        std::printf("  status \"%s\"\n", Status().toLocal8Bit().constData());
        if (!steps_.FailureReason().isEmpty())
            std::printf("tavrin_walkthrough: step %zu (%s) failed: %s\n", index + 1, name,
                        steps_.FailureReason().toLocal8Bit().constData());
        else
            std::printf("tavrin_walkthrough: step %zu (%s) did not happen\n", index + 1, name);
        std::fflush(stdout);
        // Modal loops may be nested in any order here: end at once.
        std::_Exit(1);
    }

    fs::path out_;
    QString shot_;
    std::map<QString, walkthrough::FileStamp> stamps_;
    walkthrough::Steps steps_;
    std::uint64_t repaintsAtStart_ = 0;
    int imagesBefore_ = 0;
};

std::vector<walkthrough::Step> Walkthrough::Build() {
    std::vector<walkthrough::Step> steps = {
        {"splash", [] { return OfClass("tavrin::SplashDlg") != nullptr; }},
        {"main dialog",
         [this] {
             if (Main() == nullptr || OfClass("tavrin::SplashDlg") != nullptr ||
                 Main()->windowTitle() != "VZ Tavrin 2.50")
                 return false;
             // Sized to the screen as a user would; the display area follows.
             const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
             Main()->move(screen.topLeft());
             Main()->resize(std::min(Main()->width(), screen.width() - 40),
                            std::min(Main()->height(), screen.height() - 60));
             return true;
         }},
        {"select / connect",
         [this] { return Click(qobject_cast<QPushButton*>(Control(IDC_CONNECT))); }},
        {"finder: KR7 camera", [this] { return SelectCamera(); }},
        {"connected",
         [this] {
             // Without raw sockets the driver warning comes first.
             if (QWidget* warning = Titled("Warning"))
                 ClickText(warning, "OK");
             return Text(IDC_MODEL) == "VZ-KR7-2048M" && Text(IDC_IP) == kCameraAddress &&
                    Control(IDC_PLAY)->isEnabled();
         }},
        {"kroval on",
         [this] {
             auto* box = qobject_cast<QCheckBox*>(Control(IDC_KROVAL));
             return box != nullptr && !box->isChecked() && Click(box);
         }},
        {"kroval enabled",
         [this] {
             bool on = false;
             std::int64_t width = 0, interface_width = -1;
             PvGenParameterArray* p = Parameters();
             return p != nullptr && p->GetBooleanValue("Kroval_Enable", on).IsOK() && on &&
                    p->GetIntegerValue("Width", width).IsOK() &&
                    p->GetIntegerValue("WidthInterface", interface_width).IsOK() &&
                    width == interface_width;
         }},
        {"play", [this] { return Click(qobject_cast<QPushButton*>(Control(IDC_PLAY))); }},
        {"status", [this] { return Status().contains("Kroval: "); }},
        // The screenshot shows the plain Mono8 ramp: Kroval off again for it.
        {"stop for the screenshot",
         [this] { return Click(qobject_cast<QPushButton*>(Control(IDC_STOP))); }},
        {"kroval off",
         [this] {
             auto* box = qobject_cast<QCheckBox*>(Control(IDC_KROVAL));
             return box != nullptr && box->isChecked() &&
                    !Main()->player().GetDeviceObject()->IsAcquisitionLocked() && Click(box);
         }},
        {"kroval disabled",
         [this] {
             bool on = true;
             std::int64_t width = 0;
             PvGenParameterArray* p = Parameters();
             return p->GetBooleanValue("Kroval_Enable", on).IsOK() && !on &&
                    p->GetIntegerValue("Width", width).IsOK() && width == 640;
         }},
        {"play Mono8",
         [this] {
             repaintsAtStart_ = Main()->displayWindow().GetRepaintCount();
             return Click(qobject_cast<QPushButton*>(Control(IDC_PLAY)));
         }},
        {"screenshot", [this] { return Screenshot(); }},
        {"filtering", [this] { return Command(ID_IMAGE_FILTERING); }},
        {"filtering shown",
         [this] { return Main()->filteringDlg().isVisible() && Command(ID_IMAGE_FILTERING); }},
        {"filtering hidden", [this] { return !Main()->filteringDlg().isVisible(); }},
        {"saving dialog", [this] { return Command(ID_SAVE_IMAGES); }},
        {"saving BMP", [this] { return SetSaving(true, 0); }},
        {"BMP saved", [this] { return SavedNowEnding(".bmp") > 0; },
         [this] { return ImageSavingFailure(); }},
        {"saving dialog again", [this] { return Command(ID_SAVE_IMAGES); }},
        {"saving raw", [this] { return SetSaving(true, 2); }},
        {"raw saved", [this] { return SavedNowEnding(".bin") > 0; },
         [this] { return ImageSavingFailure(); }},
        {"saving dialog once more", [this] { return Command(ID_SAVE_IMAGES); }},
        {"saving off", [this] { return SetSaving(false, 0); }},
        {"current image",
         [this] {
             if (!NoModal() || Main()->player().GetImageSaving().IsEnabled())
                 return false;
             imagesBefore_ = ImageFiles();
             StampFiles();
             return Command(ID_SAVE_CURRENT_IMAGE);
         }},
        {"current image saved",
         [this] {
             // The file is there, and the box that says so is answered.
             auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             return ImageFiles() == imagesBefore_ + 1 && SavedNowEnding(".bmp") == 1 &&
                    box != nullptr &&
                    box->text().startsWith("The current image was saved to " + Path("images")) &&
                    AnswerQuestion(QMessageBox::Ok);
         },
         ErrorBox},
        {"event monitor", [this] { return Command(ID_EVENT_MONITOR); }},
        {"event monitor shown",
         [this] {
             return Main()->eventMonitor() != nullptr && Main()->eventMonitor()->isVisible() &&
                    Command(ID_EVENT_MONITOR);
         }},
        {"event monitor hidden", [this] { return !Main()->eventMonitor()->isVisible(); }},
        {"device control",
         [this] {
             guiscript::install("set:DeviceUserID=walkthrough;close");
             return Click(qobject_cast<QPushButton*>(Control(IDC_DEVICE)));
         }},
        {"device control edit",
         [this] {
             PvString name;
             return Parameters()->GetStringValue("DeviceUserID", name).IsOK() &&
                    name == "walkthrough" && Main()->deviceBrowser()->GetHandle() == nullptr;
         }},
        {"register interface",
         [this] {
             guiscript::install("");
             for (auto* shortcut : Main()->findChildren<QShortcut*>())
                 if (shortcut->key() == QKeySequence("Ctrl+Alt+R")) {
                     QMetaObject::invokeMethod(shortcut, "activated", Qt::QueuedConnection);
                     return true;
                 }
             return false;
         }},
        {"register read",
         [] {
             auto* dialog = dynamic_cast<TavrinDialog*>(QApplication::activeModalWidget());
             if (dialog == nullptr || !dialog->inherits("tavrin::RegisterInterfaceDlg"))
                 return false;
             // "Width": 640.
             dialog->Item<QLineEdit>(1139)->setText("100");
             dialog->Item<QPushButton>(1060)->click();
             if (dialog->Item<QLineEdit>(1143)->text() != "00000280")
                 return false;
             QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
             return true;
         }},
        {"action command", [this] { return NoModal() && Command(ID_ACTION_COMMAND); }},
        {"action command sent",
         [this] {
             TavrinDialog* dialog = Main()->actionCommandDlg();
             if (dialog == nullptr || !dialog->isVisible())
                 return false;
             auto* list = dialog->Item<QListWidget>(1192);
             bool any = false;
             for (int i = 0; i < list->count(); ++i) {
                 const bool mine = list->item(i)->text().endsWith(kActionInterface);
                 list->item(i)->setCheckState(mine ? Qt::Checked : Qt::Unchecked);
                 any = any || mine;
             }
             if (!any)
                 return false;
             dialog->Item<QLineEdit>(1178)->setText("0x10");
             dialog->Item<QLineEdit>(1183)->setText("0x20");
             dialog->Item<QLineEdit>(1182)->setText("1");
             dialog->Item<QCheckBox>(1110)->setChecked(false);
             dialog->Item<QPushButton>(1057)->click();
             return NoModal() && dialog->Item<QListWidget>(1190)->count() == 0;
         }},
        {"action command closed",
         [this] { return Command(ID_ACTION_COMMAND) || Main()->actionCommandDlg() == nullptr; }},
        {"file transfer greyed without file access",
         [this] {
             Main()->UpdateMenus();
             return Main()->actionCommandDlg() == nullptr &&
                    !Main()->Action(ID_FILE_TRANSFER)->isEnabled();
         }},
        {"device XML",
         [this] {
             StampFiles();
             return Command(ID_SAVE_XML);
         }},
        {"device XML saved", [this] { return SavedThroughDialog("kr7.xml"); }, ErrorBox},
        {"HTML",
         [this] {
             if (!NoModal())
                 return false;
             StampFiles();
             return Command(ID_SAVE_HTML);
         }},
        {"HTML saved", [this] { return SavedThroughDialog("kr7.html"); }, ErrorBox},
        // Projects are saved with the acquisition stopped.
        {"stop for the project",
         [this] { return NoModal() && Click(qobject_cast<QPushButton*>(Control(IDC_STOP))); }},
        {"project save",
         [this] {
             if (!NoModal())
                 return false;
             StampFiles();
             return Command(ID_FILE_SAVE_AS);
         }},
        {"project saved",
         [this] {
             return SavedThroughDialog("walkthrough.pvcfg") &&
                    Main()->windowTitle() == "walkthrough.pvcfg - VZ Tavrin 2.50";
         },
         ErrorBox},
        {"reopen from the recent list",
         [this] {
             QMenu* recent = Main()->RecentMenu();
             if (!NoModal() || recent == nullptr || recent->actions().isEmpty() ||
                 !recent->actions().at(0)->text().endsWith("walkthrough.pvcfg"))
                 return false;
             Main()->UpdateMenus();
             QMetaObject::invokeMethod(recent->actions().at(0), "trigger", Qt::QueuedConnection);
             return true;
         }},
        {"apply to the connected camera", [] { return AnswerQuestion(QMessageBox::Yes); }},
        {"reopened",
         [this] {
             return NoModal() && Text(IDC_MODEL) == "VZ-KR7-2048M" &&
                    Main()->player().IsStreaming();
         }},
        {"about", [this] { return Command(ID_ABOUT); }},
        {"about shown",
         [] {
             QWidget* about = OfClass("tavrin::AboutBox");
             if (about == nullptr || about->windowTitle() != "About VZ Tavrin 2.50")
                 return false;
             QMetaObject::invokeMethod(about, "accept", Qt::QueuedConnection);
             return true;
         }},
        {"stop",
         [this] {
             // Play, so that "Stop" has an acquisition to end.
             auto* play = qobject_cast<QPushButton*>(Control(IDC_PLAY));
             if (!NoModal() || play == nullptr)
                 return false;
             if (!Main()->player().GetDeviceObject()->IsAcquisitionLocked()) {
                 Click(play);
                 return false;
             }
             return Click(qobject_cast<QPushButton*>(Control(IDC_STOP)));
         }},
        {"stopped", [this] { return !Main()->player().GetDeviceObject()->IsAcquisitionLocked(); }},
        {"disconnect",
         [this] { return Click(qobject_cast<QPushButton*>(Control(IDC_DISCONNECT))); }},
        {"disconnected",
         [this] {
             if (QWidget* reminder = OfClass("tavrin::PersistenceInfoDlg"))
                 ClickText(reminder, "OK");
             return Text(IDC_MODEL).isEmpty() && Control(IDC_CONNECT)->isEnabled();
         }},
        {"exit", [this] { return Command(ID_FILE_EXIT); }},
    };
    // A box that tells of a failure fails the step it comes in.
    for (walkthrough::Step& step : steps)
        if (!step.failure)
            step.failure = ErrorBox;
    return steps;
}

bool Walkthrough::CheckFiles() const {
    const std::string html = ReadText(out_ / "kr7.html");
    const std::string project = ReadText(out_ / "walkthrough.pvcfg");
    const struct {
        bool ok;
        const char* what;
    } checks[] = {
        {html.find("(&lt;1 ms &amp; lossless)") != std::string::npos,
         "kr7.html documents the Kroval switch"},
        {ReadText(out_ / "kr7.xml").find("Kroval_Enable") != std::string::npos,
         "kr7.xml is the camera's description"},
        {project.find("name=\"tavrinconfig\"") != std::string::npos &&
             project.find("<device") != std::string::npos,
         "walkthrough.pvcfg holds the camera"},
        {FilesEnding(".bmp") > 0 && FilesEnding(".bin") > 0, "BMP and raw images"},
        {shot_.isEmpty() || fs::exists(shot_.toStdString()), "the screenshot"},
    };
    bool all = true;
    for (const auto& c : checks)
        if (!c.ok) {
            std::printf("tavrin_walkthrough: missing: %s\n", c.what);
            all = false;
        }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "Usage: tavrin_walkthrough [--out DIR] [--screenshot FILE]\n"
        "  Drives the player's main dialog through a whole session on a simulated camera, in a\n"
        "  private network namespace of its own (as root, or in a user namespace of its own as a\n"
        "  normal user). --out DIR keeps its files in DIR (made when missing, the files of an\n"
        "  earlier walk-through replaced; without it, a new folder in $TMPDIR or /tmp, named at\n"
        "  the start); --screenshot FILE saves the window on the display (without a screen, run\n"
        "  it under xvfb-run -a).\n";
    vz_option flags[] = {{"--out", nullptr, 1, nullptr},
                         {"--screenshot", nullptr, 1, nullptr},
                         {nullptr, nullptr, 0, nullptr}};
    if (const auto code =
            platform::parse_command_line(argc, argv, "tavrin_walkthrough", kUsage, flags, 0, 0))
        return *code;
    const QString shot = flags[1].value ? QString::fromLocal8Bit(flags[1].value) : QString();
    // The screenshot needs a real display.
    if (!shot.isEmpty() && std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    fs::path out = flags[0].value ? flags[0].value : "";
    if (flags[0].value != nullptr && out.empty()) {
        std::fprintf(stderr, "tavrin_walkthrough: --out needs a folder\n%s", kUsage);
        return 2;
    }
    if (const int early = tavrin_demo::Enter("tavrin_walkthrough"); early >= 0)
        return early;
    // Without a folder of the user's the files go to a new one of their own, never into the
    // folder the walk-through was started in.
    if (out.empty()) {
        out = tavrin_demo::MakeTemporaryFolder("tavrin_walkthrough");
        if (out.empty())
            return 1;
        std::printf("tavrin_walkthrough: no --out given, the files go to %s\n", out.c_str());
        std::fflush(stdout);
    }
    // What an earlier walk-through left is replaced; nothing else in the folder is touched.
    std::error_code ec;
    for (const char* own : {"images", "config", "data", "kr7.xml", "kr7.html", "walkthrough.pvcfg"})
        fs::remove_all(out / own, ec);
    if (!tavrin_demo::MakeOutFolder("tavrin_walkthrough", out / "images"))
        return 1;
    out = fs::absolute(out);
    setenv("XDG_CONFIG_HOME", (out / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (out / "data").c_str(), 1);

    if (!sim::add_loopback_address(kCameraAddress)) {
        std::printf("tavrin_walkthrough: no address %s\n", kCameraAddress);
        return 1;
    }
    simulators::gigevision::CodedCameraOptions options;
    options.address = kCameraAddress;
    options.window_w = 640;
    options.height = 480;
    options.frame_period_us = 50000;
    simulators::gigevision::CodedCamera camera(options);
    if (!camera.running()) {
        std::printf("tavrin_walkthrough: the simulated camera did not start\n");
        return 1;
    }

    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    int qt_argc = 1;
    char name[] = "VZ_Tavrin";
    char* qt_argv[] = {name, nullptr};
    TavrinApp app(qt_argc, qt_argv);
    genbrowser::install();
    InstallGevDeviceFinder();
    vazi::InstallToolWindows();
    Walkthrough walk(out, shot);
    app.InitInstance();
    if (!walk.Finished()) {
        std::printf("tavrin_walkthrough: step %d (%s) did not happen\n", walk.Done() + 1,
                    walk.FailedStep() != nullptr ? walk.FailedStep() : "?");
        return 1;
    }
    if (!walk.CheckFiles())
        return 1;
    std::printf("tavrin_walkthrough: files in %s\n", out.c_str());
    std::printf("tavrin_walkthrough: %d steps ok\n", walk.Done());
    return 0;
}
