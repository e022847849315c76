// vzviewer_walkthrough [--screenshot FILE.ppm] [--out DIR]: the viewer as a user runs it, on the
// fake GigE Vision camera in a private network: discover, force-IP dialog, connect, grab, zoom and
// pixel read-out, histogram, features, save image, stop, save configuration and XML, disconnect,
// exit. With --screenshot the X screen is saved while streaming at zoom level 0 and the image
// view's place in it printed as "image-view: <x> <y> <w> <h>". Files go to DIR (default: a new
// folder under the temporary directory); each saving step checks the file it saved now, not one
// an earlier run left, and a save that fails fails its step. Exit 77 when no private network can
// be made, 1 when a step failed or did not happen.
#include "walkthrough/walkthrough.h"
#include "VZDeviceManager/VZDeviceManager.h"
#include "VZViewerGUI/VZViewerGUI.h"
#include "guiscript/guiscript.h"
#include "platform/command_line.h"
#include "platform/gige/testing.h"
#include "platform/gui_command_line.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWheelEvent>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using walkthrough::AnswerFileDialog;
using walkthrough::ClickText;
using walkthrough::Titled;
using walkthrough::TopLevel;

// Runs during static initialisation, before main(), so the process moves into its private network
// while it still has one thread; Linux lets no process with several threads enter a new user
// namespace. main() reads only the result and leaves with 77 when it is false.
const bool g_private = platform::gige::testing::enter_private_network();

// The fake camera's frame size, and what the streaming, saved-image and screenshot checks compare
// against. The configuration step looks for the text "Width 320" written out by hand, so a change
// of kWidth has to be made there too.
constexpr int kWidth = 320, kHeight = 240;
// The grey value the camera gives pixel (x, y), shared by the frame fill and the checks. It wraps
// at 256: pattern(1, 2) is 3 + 10 = 13, while pattern(319, 239) is 957 + 1195 = 2152, which leaves
// 104.
int pattern(int x, int y) {
    return (x * 3 + y * 5) & 0xFF;
}

// Goes by the meta-object's class name, so the viewer's widget classes need not be included here.
// The name must carry its namespace, and an object of a derived class matches too.
bool isA(const QObject* o, const char* className) {
    return o != nullptr && o->inherits(className);
}
// The first descendant at any depth that matches the class name. Null when the parent is null,
// when nothing matches, or when the match is no T, since the search ends at the first match.
template <typename T = QWidget>
T* child(QWidget* parent, const char* className) {
    if (parent == nullptr)
        return nullptr;
    for (QWidget* w : parent->findChildren<QWidget*>())
        if (isA(w, className))
            return qobject_cast<T*>(w);
    return nullptr;
}
// Queued, so a modal dialog the command opens runs in the event loop, not inside the step.
bool trigger(QWidget* w, const QString& text) {
    if (w == nullptr)
        return false;
    // The text must be equal, "&" of the shortcut included. A disabled action counts as not found,
    // so a step cannot pass on a command the viewer does not offer at that moment.
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == text && a->isEnabled()) {
            // True therefore says only that the command is queued; what it did is checked by a
            // later step.
            QMetaObject::invokeMethod(a, "trigger", Qt::QueuedConnection);
            return true;
        }
    return false;
}
// Selects the first second-level row of the window's tree, where the cameras stand. False when the
// window, the tree or its model is not there, or when no camera is listed, so a caller can hand in
// a window that has not opened.
bool selectFirstCamera(QWidget* w) {
    auto* tree = w ? w->findChild<QTreeView*>() : nullptr;
    auto* model = tree ? qobject_cast<QStandardItemModel*>(tree->model()) : nullptr;
    if (model == nullptr)
        return false;
    // A top-level row without children has no camera under it and is passed over.
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r)->rowCount() > 0) {
            // Clearing first leaves exactly this row selected, however often a step selects again.
            tree->selectionModel()->select(model->item(r)->child(0)->index(),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
            return true;
        }
    return false;
}
// One wheel notch is a delta of 120 and a negative one turns towards the user. Both deliveries are
// direct calls, so the zoom level can be checked as soon as this returns.
void wheelOver(QWidget* imageWidget, QWidget* viewport, int delta) {
    QWheelEvent e(QPointF(2, 2), imageWidget->mapToGlobal(QPoint(2, 2)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(imageWidget, &e);
    // The first receiver may have left the event ignored; the viewport gets it with the flag set
    // back.
    e.accept();
    QApplication::sendEvent(viewport, &e); // where a real turn goes on
}

// The session as a list of steps, run from the event loop while the viewer is up. It is built
// before the viewer's windows and keeps no pointer to them: main(), pane(), imageWidget() and
// labelMatching() search again on each call and give null or an empty text while there is nothing
// to find.
class Walkthrough {
public:
    Walkthrough(QString out, QString screenshot)
        : out_(std::move(out)), shot_(std::move(screenshot)),
          steps_(30000, [this](std::size_t, const char*) {
              std::printf("  status \"%s\"\n", pane().toLocal8Bit().constData());
              ShowWindowsAndQuit();
          }) {
        // Started in the body, when all members exist. The steps and the callback hold `this`, so
        // the object must stay in place until the loop has ended.
        steps_.Start(build());
    }
    int done() const { return steps_.Done(); }
    bool finished() const { return steps_.Finished(); }
    const char* failedStep() const { return steps_.FailedStep(); }
    const QString& failureReason() const { return steps_.FailureReason(); }

private:
    QWidget* main() {
        // The " v." matters: the exit question has the title "VZViewer" alone and must not be
        // taken for the main window.
        return TopLevel([](QWidget* w) { return w->windowTitle().startsWith("VZViewer v."); });
    }
    QString pane() {
        // The whole status text so far, not its last line. Searches in it are case-sensitive, so
        // "Connected..." is not found inside "Disconnected...".
        auto* p = child<QPlainTextEdit>(main(), "vzviewer::StatusTextWidget");
        return p ? p->toPlainText() : QString();
    }
    QWidget* imageWidget() { return child(main(), "vzviewer::VZImageWidget"); }
    QLabel* labelMatching(const QString& prefix) {
        if (main() == nullptr)
            return nullptr;
        // A status-bar field cut to its width keeps its whole text as its tool tip.
        for (QLabel* l : main()->findChildren<QLabel*>())
            if (l->text().startsWith(prefix) || l->toolTip().startsWith(prefix))
                return l;
        return nullptr;
    }
    // What the files of the out folder are before a save, to tell the ones it saves now.
    void stampFiles() {
        // Text beyond this length counts as new in imageSaved() and imageSaveFailure(), which
        // holds as long as the pane is only added to in between.
        paneAt_ = pane().size();
        stamps_.clear();
        // The keys are full paths put together just as the checks do it; another spelling of the
        // same path would miss its stamp.
        for (const QString& f : QDir(out_).entryList(QDir::Files))
            stamps_[out_ + "/" + f] = walkthrough::Stamp(out_ + "/" + f);
    }
    // `name` in the out folder, saved since stampFiles(), holding `text`.
    bool savedWith(const QString& name, const QByteArray& text) {
        walkthrough::ReplaceExistingFile();
        const QString path = out_ + "/" + name;
        QFile f(path);
        // A file that was not there at stampFiles() has no entry, and operator[] gives it a
        // default stamp. The content is read only once the file counts as saved since then.
        return walkthrough::SavedSince(stamps_[path], path) && f.open(QIODevice::ReadOnly) &&
               f.readAll().contains(text);
    }
    // The image the status says was saved since stampFiles(): the camera's size, of this run.
    bool imageSaved() {
        const QString added = pane().mid(paneAt_);
        const int at = added.indexOf("Image saved: ");
        if (at < 0)
            return false;
        // 13 is the length of "Image saved: ", and the path runs to the end of that line: "Image
        // saved: /d/a.png" followed by more lines gives "/d/a.png".
        const QString path = added.mid(at + 13).section('\n', 0, 0);
        // The slash keeps a neighbour out: with /tmp/a as the folder, /tmp/ab/x.png does not pass.
        // An image that cannot be read has no size, so a file written only in part fails the
        // comparison.
        return path.startsWith(out_ + "/") && walkthrough::SavedSince(stamps_[path], path) &&
               QImage(path).size() == QSize(kWidth, kHeight);
    }
    // A status line since stampFiles() that is no saved image (the save's error), or an image
    // saved elsewhere than the folder.
    QString imageSaveFailure() {
        // An empty result means that no failure is known. Trimming keeps a bare line break from
        // being reported as an error.
        const QString added = pane().mid(paneAt_).trimmed();
        const int at = added.indexOf("Image saved: ");
        if (at < 0)
            return added;
        const QString path = added.mid(at + 13).section('\n', 0, 0);
        return path.startsWith(out_ + "/") ? QString() : "the image went to " + path;
    }
    // The box of a failed save.
    static QString saveFailureBox() {
        // The cast is repeated outside because TopLevel() hands back a plain widget. Being static,
        // the function can stand in the step list as it is, and the box's own text becomes the
        // reason of the failure.
        auto* box = qobject_cast<QMessageBox*>(TopLevel([](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            return b != nullptr && b->text().startsWith("Error on");
        }));
        return box != nullptr ? box->text() : QString();
    }

    // Each step has a name, a check that returns at once and, for saves, a function that tells why
    // it failed. A command and its effect are separate steps, since the effect comes only when the
    // event loop runs again. The order counts: later steps build on the connection, zoom level and
    // stamps that earlier ones left.
    std::vector<walkthrough::Step> build() {
        return {
            {"main window", [this] { return main() != nullptr; }},
            {"discover", [this] { return ClickText(main(), "Discovery"); }},
            {"camera listed", [this] { return selectFirstCamera(Titled("System Cameras")); }},
            {"connect",
             [this] {
                 // Connect is clicked only after a camera has been selected in the same window.
                 QWidget* w = Titled("System Cameras");
                 return selectFirstCamera(w) && ClickText(w, "Connect");
             }},
            {"connected", [this] { return pane().contains("Connected..."); }},
            {"grab", [this] { return trigger(main(), "&Grab Camera"); }},
            {"streaming",
             [this] {
                 QWidget* iw = imageWidget();
                 // A widget as wide as the frame shows one screen pixel per camera pixel, which
                 // the screenshot step needs for its comparison.
                 return iw && iw->width() == kWidth && pane().contains("Grabbing...") &&
                        labelMatching("1/1") != nullptr;
             }},
            {"screenshot", [this] { return screenshot(); }},
            {"zoom",
             [this] {
                 QWidget* iw = imageWidget();
                 auto* viewport = iw ? iw->parentWidget() : nullptr;
                 if (!viewport)
                     return false;
                 // Two notches take the view from 1/1 to 4/1, and the pixel read-out after it
                 // counts on that level.
                 wheelOver(iw, viewport, -120);
                 wheelOver(iw, viewport, -120);
                 return labelMatching("4/1") != nullptr;
             }},
            {"pixel read-out",
             [this] {
                 QWidget* iw = imageWidget();
                 // At 4/1 the widget position (6, 9) lies on camera pixel 6 / 4 = 1, 9 / 4 = 2, so
                 // the label has to begin with "X: 1 Y: 2 Value: 13".
                 QMouseEvent e(QEvent::MouseMove, QPointF(6, 9), Qt::NoButton, Qt::NoButton,
                               Qt::NoModifier);
                 QApplication::sendEvent(iw, &e);
                 return labelMatching(QString("X: 1 Y: 2 Value: %1").arg(pattern(1, 2))) != nullptr;
             }},
            {"full screen", [this] { return trigger(main(), "&Full Screen"); }},
            {"zoom reset", [this] { return labelMatching("1/1") != nullptr; }},
            {"histogram", [this] { return trigger(main(), "&Show Histogram"); }},
            {"histogram shown",
             [this] {
                 QWidget* h = Titled("Image Histogram");
                 if (h == nullptr)
                     return false;
                 h->close();
                 return true;
             }},
            {"features",
             [this] {
                 // The script has to be in place before the click, as it acts on the dialog that
                 // the click opens; the next step waits for its completion.
                 guiscript::install("level:3;set:GainRaw=5;close");
                 return ClickText(main(), "Features");
             }},
            {"features edited", [] { return guiscript::completed() >= 1; }},
            {"save image",
             [this] {
                 // Stamped before the command is queued. Taken afterwards, a quick save could land
                 // among the old files and never count as new.
                 stampFiles();
                 return trigger(main(), "&Save Current Image");
             }},
            {"image saved", [this] { return imageSaved(); }, [this] { return imageSaveFailure(); }},
            {"stop", [this] { return trigger(main(), "&Stop Grabbing"); }},
            {"stopped", [this] { return pane().contains("Freezed..."); }},
            {"save configuration",
             [this] {
                 // The stamp belongs here, before the file dialog is answered, because the answer
                 // is what lets the file be written.
                 stampFiles();
                 return trigger(main(), "&Save Current Configuration");
             }},
            {"configuration file",
             [this] { return AnswerFileDialog(out_ + "/configuration.txt"); }},
            {"configuration saved",
             [this] { return savedWith("configuration.txt", "\nWidth 320\n"); }, saveFailureBox},
            {"save XML",
             [this] {
                 stampFiles();
                 return trigger(main(), "&Save GenICam XML file");
             }},
            {"XML file", [this] { return AnswerFileDialog(out_ + "/camera.xml"); }},
            {"XML saved", [this] { return savedWith("camera.xml", "<RegisterDescription"); },
             saveFailureBox},
            {"disconnect", [this] { return ClickText(main(), "Disconnect"); }},
            {"disconnected", [this] { return pane().endsWith("Disconnected..."); }},
            {"discover again", [this] { return ClickText(main(), "Discovery"); }},
            {"camera listed again", [this] { return selectFirstCamera(Titled("System Cameras")); }},
            {"force-ip dialog", [this] { return ClickText(Titled("System Cameras"), "ForceIP"); }},
            {"force-ip cancelled",
             [this] {
                 // Found by class, since the camera window behind it has a "Cancel" button as
                 // well.
                 return ClickText(TopLevel([](QWidget* w) { return isA(w, "ForceIPDialog"); }),
                                  "Cancel");
             }},
            {"discovery closed", [this] { return ClickText(Titled("System Cameras"), "Cancel"); }},
            {"exit", [this] { return trigger(main(), "E&xit"); }},
            {"exit confirmed", [] { return ClickText(Titled("VZViewer"), "&Yes"); }},
        };
    }

    bool screenshot() {
        if (shot_.isEmpty())
            return true;
        QWidget* iw = imageWidget();
        const QPoint at = iw->mapToGlobal(QPoint(0, 0));
        // Window 0 stands for the whole screen, so anything lying over the image view ends up in
        // the picture and fails the comparison below.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (!screen.save(shot_, "PPM"))
            return false;
        // The camera's pattern where the image view is.
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 33), QPoint(kWidth - 1, kHeight - 1)})
            if (qRed(screen.pixel(at + p)) != pattern(p.x(), p.y()))
                return false;
        // Reached only when the three sample points hold the pattern's values 0, 216 and 104, so
        // the printed place is one where the image was really seen.
        std::printf("image-view: %d %d %d %d\n", at.x(), at.y(), kWidth, kHeight);
        return true;
    }

    // The windows that are up, with their buttons, and the end of the program's loop.
    static void ShowWindowsAndQuit() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                std::printf("  window \"%s\"\n", w->windowTitle().toLocal8Bit().constData());
                for (auto* b : w->findChildren<QPushButton*>())
                    std::printf("    button \"%s\"%s\n", b->text().toLocal8Bit().constData(),
                                b->isEnabled() ? "" : " (disabled)");
            }
        // This only ends the event loop. main() still shuts the device down and takes its exit
        // code from finished(), not from this 1.
        QCoreApplication::exit(1);
    }

    QString out_, shot_;
    std::map<QString, walkthrough::FileStamp> stamps_;
    int paneAt_ = 0;
    // Declared last, so it is built after the members its steps use and destroyed before them.
    walkthrough::Steps steps_;
};

} // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "Usage: vzviewer_walkthrough [--out DIR] [--screenshot FILE]\n"
        "  Drives the camera viewer through a session on Aravis's fake camera in a private\n"
        "  network namespace of its own (as root, or in a user namespace of its own as a normal\n"
        "  user). --out DIR keeps its images and settings in DIR (made when missing; default a\n"
        "  new folder under /tmp); --screenshot FILE saves the window. Needs a display: without\n"
        "  a screen, run it under xvfb-run -a.\n";
    // Read back by position below: 0 is --out, 1 is --screenshot. The null row ends the table.
    vz_option options[] = {{"--out", nullptr, 1, nullptr},
                           {"--screenshot", nullptr, 1, nullptr},
                           {nullptr, nullptr, 0, nullptr}};
    platform::GuiCommandLine line;
    line.program = "vzviewer_walkthrough";
    line.usage = kUsage;
    line.options = options;
    // Comes before the network check, so a wrong command line is reported as such even where no
    // private network can be made.
    if (const auto code = platform::check_gui_command_line(argc, argv, line))
        return *code;
    QString out = options[0].value ? QString::fromLocal8Bit(options[0].value) : QString();
    const QString shot = options[1].value ? QString::fromLocal8Bit(options[1].value) : QString();
    if (!g_private) {
        std::printf("vzviewer_walkthrough: %s\n",
                    platform::gige::testing::private_network_problem().c_str());
        // Test runners in the automake manner count 77 as skipped rather than failed.
        return 77;
    }
    if (out.isEmpty()) {
        // mkdtemp() writes the chosen name over the six X's, so this must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/vzviewer_walkthrough-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::printf("vzviewer_walkthrough: cannot make a folder in /tmp: %s\n",
                        std::strerror(errno));
            return 1;
        }
        out = tmpl;
    }
    std::error_code made;
    std::filesystem::create_directories(out.toStdString(), made);
    // Catches a path that exists but is no folder, where creating it need not give an error.
    if (!made && !std::filesystem::is_directory(out.toStdString(), made))
        made = std::make_error_code(std::errc::not_a_directory);
    if (made) {
        std::printf("vzviewer_walkthrough: cannot make the folder %s: %s\n",
                    out.toLocal8Bit().constData(), made.message().c_str());
        return 1;
    }
    // The paths in the status text are compared with this folder as strings, which a relative
    // --out would not match.
    out = QDir(out).absolutePath();
    // Settings of its own: saving on, PNG images into the out folder.
    const QString config = out + "/config";
    // Has to be set before the viewer looks up its settings, or it would use the user's own.
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    {
        QSettings s(config + "/vz/VZViewer.ini", QSettings::IniFormat);
        // Written where an earlier run did not leave them so: a folder it cannot write fails at
        // the step that saves into it.
        const std::pair<const char*, QVariant> wanted[] = {
            {"Enable_Saving", true}, {"Image_Directory", out}, {"File_Type", 3}};
        // Compared as strings because an INI file gives its values back as text: true is read as
        // "true" and 3 as "3".
        for (const auto& [key, value] : wanted)
            if (s.value(key).toString() != value.toString())
                s.setValue(key, value);
        // Writes the file now; status() tells of a failed write only after that.
        s.sync();
        // Else the viewer would go by what an earlier run left there.
        if (s.status() != QSettings::NoError) {
            std::printf("vzviewer_walkthrough: cannot write its settings %s\n",
                        s.fileName().toLocal8Bit().constData());
            return 1;
        }
    }

    // Declared before the viewer and the device manager, so it outlives both and still answers
    // while they disconnect.
    platform::gige::testing::FakeGigeCamera camera;
    if (!camera.running()) {
        std::printf("vzviewer_walkthrough: the fake camera did not start\n");
        return 1;
    }
    camera.set_mac({0x00, 0x0a, 0xbc, 0x00, 0x00, 0x01});
    camera.set_frame_size(kWidth, kHeight);
    // The value depends on the position alone, so all frames are alike and a check need not know
    // which one it sees. One byte per pixel, row after row: pixel (1, 2) is byte 2 * 320 + 1 = 641
    // and gets 13.
    camera.set_fill([](platform::gige::testing::FakeFrame& f) {
        for (std::uint32_t y = 0; y < f.height; ++y)
            for (std::uint32_t x = 0; x < f.width; ++x)
                if (y * f.width + x < f.size)
                    f.data[y * f.width + x] = static_cast<std::uint8_t>(pattern(int(x), int(y)));
    });

    // With Qt's own dialogs the file choosers are widgets that the steps can find and answer;
    // native ones would be out of reach.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Qt gets an argument list of its own, without this program's options. It keeps references to
    // both variables, so they must live as long as `app`.
    int qtArgc = 1;
    char name[] = "VZViewer";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    Walkthrough walk(out, shot);

    {
        VZViewerGUI gui;
        VZDeviceManager manager;
        ICameraDevice* device = manager.getCameraDevice();
        // The receiver is attached before the GUI starts, so that no event of the session is
        // missed.
        device->setReceiver(gui.getEventReceiver());
        gui.startGUI(device);
        // Also needed after a failed step, which can leave the camera streaming. The receiver is
        // detached last, so events from the stop and the disconnect still find it, and before
        // `gui`, which gave it out, is destroyed.
        device->stopGrab();
        device->disconnect();
        device->setReceiver(nullptr);
    }
    if (!walk.finished()) {
        // done() counts completed steps, so the one that held up the run is done() + 1. A reason
        // is there only when the step's failure function gave one; otherwise the step just never
        // came true.
        if (!walk.failureReason().isEmpty())
            std::printf("vzviewer_walkthrough: step %d (%s) failed: %s\n", walk.done() + 1,
                        walk.failedStep(), walk.failureReason().toLocal8Bit().constData());
        else
            std::printf("vzviewer_walkthrough: step %d (%s) did not happen\n", walk.done() + 1,
                        walk.failedStep() ? walk.failedStep() : "?");
        return 1;
    }
    std::printf("vzviewer_walkthrough: files in %s\n", out.toLocal8Bit().constData());
    std::printf("vzviewer_walkthrough: %d steps ok\n", walk.done());
    return 0;
}
