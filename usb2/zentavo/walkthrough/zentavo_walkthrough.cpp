// Drives the viewer on a simulated board as a user would: binds the colour library, grabs port
// A, opens the histogram and a magnifier, takes a snapshot, records and plays a sequence, saves
// it as a BMP series and loads it again; binds the black-and-white library, records an AVI file,
// switches ports, saves a configuration and closes. --out DIR keeps the files there;
// --screenshot FILE.ppm saves the window while it grabs and prints where the display lies.
#include "avi_writer.h"
#include "camera_selection.h"
#include "control_display.h"
#include "display.h"
#include "histogram.h"
#include "main_window.h"
#include "prompt.h"
#include "simulated.h"

#include "platform/atomic_file.h"
#include "platform/gui_command_line.h"
#include "usb2cli/cli.h"
#include "usb2cli/removed_on_signal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// Answers the viewer's dialogs without a user. File dialogs take their names from files in order,
// so each step queues its answer just before the call that asks. Messages are kept and also
// printed to stderr, where they explain a step that fails.
class ScriptedPrompt : public Prompt {
public:
    std::deque<QString> files;
    QStringList messages;
    void information(QWidget*, const QString&, const QString& text) override {
        messages << text;
        std::fprintf(stderr, "zentavo_walkthrough: message: %s\n", qPrintable(text));
    }
    void critical(QWidget* p, const QString& c, const QString& text) override {
        information(p, c, text);
    }
    int question(QWidget*, const QString&, const QString&, const QString&,
                 const QString&) override {
        // Each question gets the answer 0, so no step can hang waiting for a click.
        return 0;
    }
    // Shared by the three file dialogs, so one queue serves them in the order they are asked. An
    // empty queue gives an empty name, as a cancelled dialog does.
    QString next() {
        if (files.empty())
            return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return next();
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return next();
    }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return next(); }
    int exec(QDialog*) override { return 0; }
};

int steps = 0;

// Reports one step and returns its result, which main keeps in ok. Only successes are counted, and
// the output is flushed so that the last line shows how far a run got if it hangs or crashes.
bool step(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "zentavo_walkthrough: failed: %s\n", what);
        return false;
    }
    ++steps;
    std::printf("zentavo_walkthrough: %s\n", what);
    std::fflush(stdout);
    return true;
}

// Processes events until `done` holds or `ms` of real time have passed.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    // The condition is tested before the time, so one that already holds returns at once, even
    // with no events pending.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Reads the picture number from the window title: from a title ending in "# 12 x" it takes the
// text after "# " up to the next space and gives 12. A missing display, a title without "# " or
// text that is no number gives 0.
unsigned long shownPicture(NewDisplayWidget* d) {
    const QString t = d ? d->windowTitle() : QString();
    const int at = t.indexOf("# ");
    return at < 0 ? 0 : t.mid(at + 2).section(' ', 0, 0).toULong();
}

// Looks the type up before choosing it, so a missing library ends as a failed step and not as a
// binding of whatever was selected before.
bool bind(MyWindow& w, const QString& type) {
    DialogKameraAuswahl* sel = w.cameraSelection();
    if (!sel)
        return false;
    sel->setCBoxCBoxKammeraTyp("Velzora");
    const int at = sel->types()->findText(type);
    if (at < 0)
        return false;
    sel->types()->setCurrentIndex(at);
    sel->OK();
    return w.fgStruct() != nullptr;
}

// Saved as every file is: whole, through a link, under a long name.
bool writePpm(const QImage& image, const QString& file) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::string bytes =
        "P6\n" + std::to_string(rgb.width()) + " " + std::to_string(rgb.height()) + "\n255\n";
    // Rows are copied one by one because QImage pads each to a multiple of 4 bytes, while PPM has
    // no padding. A row of 5 pixels is 15 bytes here but takes 16 in the image.
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), size_t(rgb.width()) * 3);
    try {
        platform::write_file_atomically(QFile::encodeName(file).toStdString(), bytes);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "zentavo_walkthrough: %s\n", e.what());
        return false;
    }
    return true;
}

// A file as it is at one moment. A save puts a new file in its place (renamed over it) or writes
// it anew in place, so a file this run saved is told from one an earlier run left in --out.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
};

FileStamp stampOf(const QString& file) {
    struct stat st {};
    // A file that cannot be examined gives a stamp with exists false, so a missing file is an
    // ordinary state and not an error.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_mtim};
}

// `file` was saved since `before` was taken.
bool savedSince(const FileStamp& before, const QString& file) {
    // A file that was missing before counts as saved once it exists. Otherwise the inode shows a
    // replacement by rename and the modification time a rewrite in place, down to the nanosecond,
    // since two saves can fall into one second.
    const FileStamp now = stampOf(file);
    return now.exists &&
           (!before.exists || now.device != before.device || now.inode != before.inode ||
            now.modified.tv_sec != before.modified.tv_sec ||
            now.modified.tv_nsec != before.modified.tv_nsec);
}

} // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "Usage: zentavo_walkthrough [--out DIR] [--screenshot FILE.ppm]\n"
        "  Drives the USB2 viewer through a whole session on a simulated board "
        "(VZ_USB2_SIMULATED,\n"
        "  default 1): grabbing, histogram, magnifier, snapshot, sequence, BMP series, AVI file "
        "and\n"
        "  configuration. --out DIR keeps its files in DIR (made when missing); --screenshot\n"
        "  FILE.ppm saves the window while it grabs. Needs a display: without a screen, run it\n"
        "  under xvfb-run -a.\n";
    vz_option options[] = {{"--out", nullptr, 1, nullptr},
                           {"--screenshot", nullptr, 1, nullptr},
                           {nullptr, nullptr, 0, nullptr}};
    // A value means that the run ends here with that exit code; an empty result means go on. Both
    // checks come before any folder is made, so returning leaves nothing behind.
    if (const auto rc =
            usb2cli::check_command_line(argc, argv, "zentavo_walkthrough", kUsage, options))
        return *rc;
    if (const auto rc =
            platform::check_gui_display("zentavo_walkthrough", platform::GuiToolkit::qt))
        return *rc;
    QString out = options[0].value ? QString::fromLocal8Bit(options[0].value) : QString();
    // Both paths as the user gave them, relative to the folder the walkthrough was started in,
    // which it leaves for a start folder of its own.
    const QString screenshot =
        options[1].value ? QFileInfo(QString::fromLocal8Bit(options[1].value)).absoluteFilePath()
                         : QString();
    // A board number set by the user is kept; 1 is only the default.
    if (!std::getenv("VZ_USB2_SIMULATED"))
        ::setenv("VZ_USB2_SIMULATED", "1", 1);
    // The run's folders go also when the walkthrough is stopped (Ctrl+C, kill).
    usb2cli::RemovedOnSignal removed;
    const std::string sim = removed.add_made(prepareSimulatedMachine);
    std::error_code no_temp;
    std::string folder =
        (std::filesystem::temp_directory_path(no_temp) / "zentavo_walkthrough-XXXXXX").string();
    // add_made is given the function that makes the folder and returns its path, or an empty
    // string on failure. mkdtemp writes the final name over the X's in folder itself, which is why
    // the string must be writable.
    if (removed.add_made([&] { return ::mkdtemp(folder.data()) ? folder : std::string(); })
            .empty()) {
        std::fprintf(stderr, "zentavo_walkthrough: cannot make %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Points into folder, so that string must not change from here on.
    const char* const temp = folder.c_str();
    if (out.isEmpty())
        out = temp;
    std::error_code made;
    std::filesystem::create_directories(out.toStdString(), made);
    // Catches a path that exists but is no folder, so that made holds an error whenever out cannot
    // be used.
    if (!made && !std::filesystem::is_directory(out.toStdString(), made))
        made = std::make_error_code(std::errc::not_a_directory);
    if (made) {
        std::fprintf(stderr, "zentavo_walkthrough: cannot make the folder %s: %s\n",
                     out.toLocal8Bit().constData(), made.message().c_str());
        std::filesystem::remove_all(temp, made);
        return 1;
    }
    // Made absolute before the current folder changes below, or a relative --out would end up
    // inside the start folder, which is deleted at the end.
    out = QDir(out).absolutePath();
    // The settings file lives in the start folder.
    QDir::setCurrent(temp);
    // QApplication keeps references to argc and argv, so both have to live as long as app and
    // cannot be temporaries.
    int qtArgc = 1;
    char name[] = "zentavo.exe";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    ScriptedPrompt prompt;
    setPrompt(&prompt);
    // Each step runs only if the ones before it succeeded. After a failure the rest is skipped,
    // but the window is still destroyed and the folders removed before the exit code 1.
    bool ok = true;
    {
        char* args[] = {name, nullptr};
        MyWindow w(1, args);
        w.resize(1100, 800);
        w.show();
        ControlDisplay* c = w.controlDisplay();
        // Queued before the call below because it can only run once events are processed. The
        // start picture can thus meet the space key while showStartPicture is still running.
        QTimer::singleShot(0, &w, [&] { w.eventDisplayKeypressed(Qt::Key_Space); });
        ok = step(w.showStartPicture(1), "start picture and board test");
        ok = ok && step(bind(w, "Norrel-B3Q-g12-Y"), "colour library bound");
        w.state().framebuffers = 8;
        c->setNumberOfFramebuffers(8);
        if (ok) {
            w.DisplayGrab();
            ok = step(c->isGrabbing(0) && waitFor([&] { return shownPicture(c->display(0)) >= 3; }),
                      "port A grabs live pictures");
        }
        if (ok && !screenshot.isEmpty()) {
            QCoreApplication::processEvents();
            const QImage shot = w.grab().toImage();
            NewDisplayWidget* d = c->display(0);
            // The grabbed image shows the window without its frame, so the display's place is
            // mapped to the window and not to the screen.
            const QPoint at = d->mapTo(&w, QPoint(0, 0));
            ok = step(writePpm(shot, screenshot), "screenshot saved");
            std::printf("display: %d %d %d %d\n", at.x(), at.y(), d->width(), d->height());
        }
        if (ok) {
            w.setHistogramm();
            ok = step(waitFor([&] {
                          return c->histogram(0) &&
                                 c->histogram(0)->windowTitle().contains(" # "); // "picture # n"
                      }),
                      "histogram follows the pictures");
        }
        if (ok) {
            // The grab is stopped first so that the picture stands still. Dragging from (60, 50)
            // to (90, 80) then selects 30 x 30 pixels, which the magnifier shows ten times as
            // large, 300 x 300.
            w.DisplayStop();
            NewDisplayWidget* d = c->display(0);
            QTest::mousePress(d, Qt::RightButton, Qt::NoModifier, QPoint(60, 50));
            QTest::mouseMove(d, QPoint(90, 80));
            QTest::mouseRelease(d, Qt::RightButton, Qt::NoModifier, QPoint(90, 80));
            ok = step(w.magnifier() && w.magnifier()->width() == 300 &&
                          w.magnifier()->height() == 300,
                      "magnifier of a 30 x 30 selection");
        }
        if (ok) {
            w.DisplaySnapshot();
            ok = step(!c->isGrabbing(0) && shownPicture(c->display(0)) >= 1, "snapshot");
        }
        if (ok) {
            w.setSequenceToolbar();
            w.sequenceLengthSpin()->setValue(4);
            w.DisplaySequenceRecord();
            // There is no waiting here: the counter is read right after the call, so recording has
            // to be complete when DisplaySequenceRecord returns.
            ok = step(w.currentSequencePicture() == 4, "sequence of 4 recorded");
        }
        if (ok) {
            c->setPlaybackInterval(0, 0);
            unsigned long drawn = 0;
            // The lambda holds a reference to drawn, so the connection is cut before this block
            // ends. It also means that only pictures drawn during playback are counted: 4 for the
            // sequence of 4.
            auto conn = QObject::connect(c, &ControlDisplay::signalPicDraw,
                                         [&](int, unsigned long) { ++drawn; });
            w.DisplaySequencePlay();
            QObject::disconnect(conn);
            ok = step(drawn == 4, "sequence played");
        }
        // A step that saves checks the files it saved now: a failed save leaves the earlier ones.
        const auto seriesName = [&](int n) {
            // Pads the number to five digits, so picture 1 is seq00001.bmp although the prompt
            // answers with seq.bmp.
            return out + QString("/seq%1.bmp").arg(n, 5, 10, QChar('0'));
        };
        if (ok) {
            // The stamps are taken before saving, as --out may still hold a series from an earlier
            // run that would pass the check on its own.
            std::vector<FileStamp> before;
            for (int n = 1; n <= 4; ++n)
                before.push_back(stampOf(seriesName(n)));
            prompt.files.push_back(out + "/seq.bmp");
            w.saveSequenceAsFiles();
            bool saved = true;
            for (int n = 1; n <= 4 && saved; ++n)
                saved = savedSince(before[size_t(n - 1)], seriesName(n)) &&
                        QImage(seriesName(n)).size() == QSize(640, 480);
            ok = step(saved, "sequence saved as a BMP series");
        }
        if (ok) {
            // The second file is chosen on purpose: a length of 4 shows that the whole series is
            // found from any picture in it, not just from the one picked onward.
            prompt.files.push_back(out + "/seq00002.bmp");
            w.LoadSequenceFromFiles();
            // Loading goes on after the call returns, so the length is read only once it has
            // ended.
            ok = step(waitFor([&] { return !c->isLoadingSequence(0); }) &&
                          w.sequenceLength() == 4 && c->sequenceFromFiles(),
                      "BMP series loaded back");
        }
        if (ok) {
            ok = step(bind(w, "Kestov-N7-g3-Y"), "black-and-white library bound");
            // Sets width and height of port A to 256, which the AVI read back below must show.
            const int32_t size = 256;
            fgSetParameter(w.fgStruct(), 100, &size, 0);
            fgSetParameter(w.fgStruct(), 200, &size, 0);
        }
        if (ok) {
            const QString film = out + "/film.avi";
            const FileStamp before = stampOf(film);
            prompt.files.push_back(film);
            w.sequenceAction(AAvi)->setChecked(true);
            w.setSquenceWriteToAVI();
            int frames = 0;
            auto conn = QObject::connect(c, &ControlDisplay::signalAVIgestartet, [&] {
                // Stops the recording from inside its own signal. The comparison is with exactly
                // 6, so the stop is asked for once, while frames that still arrive afterwards go
                // on being counted.
                if (++frames == 6)
                    w.DisplaySequenceStop();
            });
            w.DisplaySequenceRecord();
            QObject::disconnect(conn);
            // Every frame the recording wrote, and only those: the file of this recording.
            const AviContents avi = readAvi(QFile::encodeName(film).toStdString());
            // The film has to hold as many frames as were signalled, 6 or more, since the
            // recording may finish a frame after the stop.
            ok = step(savedSince(before, film) && avi.ok && frames >= 6 &&
                          avi.frames.size() == size_t(frames) && avi.width == 256 &&
                          avi.height == 256,
                      "AVI recorded and read back");
        }
        if (ok) {
            w.setNextPort();
            ok = step(w.state().activePort == 1, "switched to port B");
        }
        if (ok) {
            const FileStamp before = stampOf(out + "/camera.mcf");
            // The name has no ending; the configuration is then expected under camera.mcf. Its
            // active port is 1 because the step before switched to port B.
            prompt.files.push_back(out + "/camera");
            w.ConfigSaveAs();
            ok = step(savedSince(before, out + "/camera.mcf") &&
                          FindInFile(out + "/camera.mcf", "zTavoAktivePort") == "1",
                      "configuration saved");
        }
        if (ok) {
            // Sequence mode and running grabs are ended first, because the window refuses to close
            // while a port grabs.
            if (w.sequenceMode())
                w.DisplaySequenceModusBeenden();
            for (int p = 0; p < 2; ++p)
                if (c->isGrabbing(p))
                    c->stopGrab(p);
            ok = step(w.close(), "closed");
        }
    }
    // The window is gone by now, and prompt is a local object, so the pointer kept elsewhere is
    // cleared before prompt goes too.
    setPrompt(nullptr);
    std::error_code ec;
    // Without --out the saved files lie in this folder and go with it. Errors are collected in ec
    // and do not change the result of the run.
    std::filesystem::remove_all(temp, ec);
    if (!sim.empty())
        std::filesystem::remove_all(sim, ec);
    if (!ok)
        return 1;
    std::printf("zentavo_walkthrough: %d steps ok\n", steps);
    return 0;
}
