// The port control on a fake library: timer ticks, rates, snapshots, messages, and AVI recordings
// over an earlier file.
#include "control_display.h"
#include "display.h"
#include "fixture.h"
#include "histogram.h"
#include "main_window.h"
#include "settings_file.h"

#include "avi_writer.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

class Port : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        fg = fgLoadLibrary(fakePath("bw").toLocal8Bit().constData(), 0);
        ASSERT_NE(fg, nullptr);
        fake = std::make_unique<FakeControls>(fg);
        for (int port : {0, 1}) {
            fake->set(100, port, 16);
            fake->set(200, port, 10);
            fake->set(700, port, 3);
            fake->set(600, port, 2);
        }
        control.setFgStruct(fg);
        control.setNumberOfFramebuffers(4);
    }
    void TearDown() override { fgFreeLibrary(fg); }
    // An AVI recording of port 0 into `name`: at each turn of the event loop `poll` gives the
    // library's newest picture number for that turn (1, 2, ...), or nothing: the user stops.
    void recordAvi(const QString& name, const std::function<std::optional<int32_t>(int)>& poll) {
        control.setAviFileName(name);
        control.openDisplay(0);
        fake->set(230, 0, 0);
        int turn = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (const auto n = poll(++turn))
                fake->set(230, 0, *n);
            else
                control.stopAviRecording();
        });
        tick.start(0);
        control.recordAvi(0, 0);
    }
    bool started = (app(), true); // before the widgets
    QMdiArea workspace;
    ControlDisplay control{&workspace};
    FgStruct* fg = nullptr;
    std::unique_ptr<FakeControls> fake;
    ScriptedPrompt prompt;
};

} // namespace

TEST(PortUtilities, ZeroPaddingRatesAndMemory) {
    EXPECT_EQ(zeroPadded(7, 3), "007");
    EXPECT_EQ(zeroPadded(0, 5), "00000");
    EXPECT_EQ(zeroPadded(1234, 3), "1234");
    EXPECT_EQ(mcfExtension(".MCF"), ".mcf");
    EXPECT_EQ(mcfExtension(".mcf2"), "");
    EXPECT_EQ(framesPerSecond(1000, 1600, 1), 0);
    EXPECT_NEAR(framesPerSecond(1000, 1601, 1), 1663.89, 0.01);
    EXPECT_NEAR(framesPerSecond(0xFFFFFF00u, 500, 2), 1e6 / (756.0 / 2), 1e-6); // across the wrap
    EXPECT_EQ(framesPerSecond(0, 10000, 0), 0);
    EXPECT_EQ(portMemoryBytes(30, 3, 4, 5), 3 * 21);
    EXPECT_EQ(portMemoryBytes(1, 2, 4, 5), 80);
    EXPECT_EQ(portMemoryBytes(7, 2, 4, 5), -1);
}

TEST_F(Port, TicksShowNewPicturesAndFeedEveryFourthToTheHistogram) {
    control.openDisplay(0);
    control.startGrab(0);
    ASSERT_TRUE(control.isGrabbing(0));
    control.openHistogram(0);
    HistoWidget* h = control.histogram(0);
    ASSERT_NE(h, nullptr);
    std::vector<double> rates;
    QObject::connect(&control, &ControlDisplay::signalFramePerSecond,
                     [&](double fps, int) { rates.push_back(fps); });
    QStringList titles;
    for (int n = 0; n <= 8; ++n) {
        fake->set(230, 0, n);
        fake->set(22020 + n, 0, 1000 + 601 * n);
        control.grabPortA();
        titles << control.display(0)->windowTitle();
        if (n >= 1 && n % 4 != 0) {
            EXPECT_NE(h->windowTitle(), "Histogramm Port A Bild # " + QString::number(n)) << n;
        }
        if (n == 4 || n == 8) {
            EXPECT_EQ(h->windowTitle(), "Histogramm Port A Bild # " + QString::number(n));
        }
    }
    EXPECT_EQ(titles[0], "Framegrabber Display Port A"); // n = 0 changes nothing
    EXPECT_EQ(titles[5], " Bild # 5 Display Port A");
    ASSERT_FALSE(rates.empty());
    EXPECT_NEAR(rates.front(), 1e6 / 601, 0.01);
    // A failure other than the time-out is no picture and keeps grabbing.
    fake->set(230, 0, -2070);
    control.grabPortA();
    EXPECT_TRUE(control.isGrabbing(0));
    bool silent = true;
    QObject::connect(&control, &ControlDisplay::signalAbruchGrab, [&](int, bool s) { silent = s; });
    fake->set(230, 0, -2120);
    control.grabPortA();
    EXPECT_FALSE(control.isGrabbing(0));
    EXPECT_FALSE(silent);
}

TEST_F(Port, SilentCodesAndUnsupportedFormats) {
    control.openDisplay(0);
    fake->set(-1, 0, -2090);
    fake->set(-2, 0, -3010);
    control.startGrab(0);
    control.stopGrab(0);
    EXPECT_TRUE(prompt.messages.isEmpty());
    fake->set(-1, 0, -2070);
    control.startGrab(0);
    EXPECT_EQ(prompt.messages.value(0), "fake error");
    control.stopGrab(0);
    fake->set(700, 0, 7);
    bool silent = false;
    QObject::connect(&control, &ControlDisplay::signalAbruchGrab, [&](int, bool s) { silent = s; });
    const int before = prompt.messages.size();
    control.startGrab(0);
    EXPECT_FALSE(control.isGrabbing(0));
    EXPECT_TRUE(silent);
    EXPECT_EQ(prompt.messages.size(), before);
}

TEST_F(Port, SnapshotWaitsNoLongerThanThePortsTimeout) {
    platform::clock::VirtualClockScope clock;
    control.openDisplay(1);
    fake->set(230, 1, 0);
    bool aborted = false;
    QObject::connect(&control, &ControlDisplay::signalAbruchGrab,
                     [&](int, bool) { aborted = true; });
    // Time passes while the wait processes events.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { clock.advance(100); });
    tick.start(0);
    control.snapshot(1);
    tick.stop();
    EXPECT_GE(clock.now(), 2000u);
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(control.isSnapshotRunning(1));
    fake->set(230, 1, 3);
    aborted = false;
    control.snapshot(1);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(control.display(1)->windowTitle(), " Bild # 3 Display Port B");
}

namespace {

QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a folder holds, hidden files too.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// A recording that ends before its first frame is written (stopped, the camera timed out, the disk
// full, a start threshold never reached) keeps the earlier file, also the one a link leads to, and
// the link; nothing is left beside them, and one message says so.
TEST_F(Port, AnAviRecordingWithoutAFrameKeepsTheEarlierFile) {
    const platform::testing::TempDir dir("zentavo-avi-earlier");
    const QString folder = QString::fromStdString(dir.path.string());
    const platform::testing::SmallFileSystem small(dir.path, "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    struct Case {
        const char* what;
        bool link;
        bool fullDisk;
        std::function<std::optional<int32_t>(int)> poll;
        const char* told;
        double threshold = -1.0; // a start by threshold, never reached by the fake's pictures
    };
    const auto stopped = [](int turn) -> std::optional<int32_t> {
        return turn < 5 ? std::optional<int32_t>(0) : std::nullopt;
    };
    const auto pictures = [](int turn) -> std::optional<int32_t> {
        return turn < 8 ? std::optional<int32_t>(turn) : std::nullopt;
    };
    const auto timeOut = [](int turn) -> std::optional<int32_t> {
        return turn < 3 ? 0 : kFgTimeout;
    };
    const Case cases[] = {
        {"stopped", false, false, stopped, "Die Aufnahme endete vor ihrem ersten Bild"},
        {"stopped, onto a link", true, false, stopped, "Die Aufnahme endete vor ihrem ersten Bild"},
        {"timed out, onto a link", true, false, timeOut,
         "Die Aufnahme endete vor ihrem ersten Bild"},
        {"full disk", false, true, pictures, "Die AVI-Datei konnte nicht geschrieben werden"},
        {"full disk, onto a link", true, true, pictures,
         "Die AVI-Datei konnte nicht geschrieben werden"},
        {"threshold not reached, onto a link", true, false, pictures,
         "Der maximale Pixel-Unterschied '", 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& n : namesIn(folder))
            QFile::remove(folder + "/" + n);
        const QString earlier = folder + "/earlier.avi", name = folder + "/film.avi";
        {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an earlier recording");
        }
        if (c.link)
            ASSERT_TRUE(QFile::link("earlier.avi", name));
        const QString target = c.link ? name : earlier;
        if (c.fullDisk)
            platform::testing::fill_file_system(dir.path);
        prompt.messages.clear();
        control.setAviThreshold(c.threshold);
        control.setAviThresholdRoi(QRect(0, 0, 16, 10));
        recordAvi(target, c.poll);
        EXPECT_FALSE(control.isRecording(0));
        EXPECT_EQ(bytesOf(earlier), "an earlier recording");
        if (c.link)
            EXPECT_EQ(QFileInfo(name).symLinkTarget(), earlier);
        QStringList expected{"earlier.avi"};
        if (c.link)
            expected << "film.avi";
        if (c.fullDisk)
            expected.prepend(".filler");
        EXPECT_EQ(namesIn(folder), expected) << "nothing hidden left beside it";
        ASSERT_FALSE(prompt.messages.isEmpty());
        EXPECT_TRUE(prompt.messages[0].startsWith(c.told)) << prompt.messages[0].toStdString();
        EXPECT_TRUE(prompt.messages[0].endsWith("\nDie vorhandene Datei " + target +
                                                " bleibt unverändert."))
            << prompt.messages[0].toStdString();
        EXPECT_EQ(prompt.messages.size(), 1) << prompt.messages.join("|").toStdString();
    }
}

// A recording that gets its frames replaces the earlier file: the one its link leads to, the
// link kept; a new name gets a file of its own. Nothing is told.
TEST_F(Port, AnAviRecordingWithFramesReplacesTheEarlierFileThroughItsLink) {
    const platform::testing::TempDir dir("zentavo-avi-replace");
    const QString folder = QString::fromStdString(dir.path.string());
    const QString earlier = folder + "/earlier.avi", link = folder + "/film.avi";
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier recording");
    }
    ASSERT_TRUE(QFile::link("earlier.avi", link));
    const auto pictures = [](int turn) -> std::optional<int32_t> {
        return turn < 6 ? std::optional<int32_t>(turn) : std::nullopt;
    };
    for (const QString& name : {link, folder + "/new.avi"}) {
        SCOPED_TRACE(name.toStdString());
        recordAvi(name, pictures);
        const AviContents avi = readAvi(QFile::encodeName(name).toStdString());
        ASSERT_TRUE(avi.ok);
        EXPECT_GE(avi.frames.size(), 1u);
        EXPECT_EQ(avi.width, 16);
        EXPECT_EQ(avi.height, 10);
    }
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), earlier) << "the link stays";
    EXPECT_EQ(namesIn(folder), (QStringList{"earlier.avi", "film.avi", "new.avi"}));
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("|").toStdString();
}

// The end of the program (a signal's clean-up) refuses every save from then on: the recording it
// cuts short, a recording started after it and a file saved then keep the earlier files and show
// no failed-save box, as nothing failed. (In a process of its own: the end cannot be undone.)
TEST_F(Port, SavesRefusedAsTheProgramEndsShowNoBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Removed by hand below: the process ends without unwinding.
            const auto dir = std::make_unique<platform::testing::TempDir>("zentavo-avi-ending");
            const QString folder = QString::fromStdString(dir->path.string());
            const QString film = folder + "/film.avi";
            {
                QFile f(film);
                f.open(QIODevice::WriteOnly);
                f.write("an earlier recording");
            }
            const auto endingAtTurn = [](int end) {
                return [end](int turn) -> std::optional<int32_t> {
                    if (turn == end)
                        platform::abandon_saves_for_exit();
                    return turn < 8 ? std::optional<int32_t>(turn) : std::nullopt;
                };
            };
            recordAvi(film, endingAtTurn(4)); // frames written, then the end
            recordAvi(folder + "/later.avi", endingAtTurn(0));
            const auto saved = saveFileAtomically(folder + "/camera.mcf", "[Kamerasektion]\n");
            const bool kept = bytesOf(film) == "an earlier recording" &&
                              namesIn(folder) == QStringList{"film.avi"} && !saved;
            for (const QString& m : prompt.messages)
                std::fprintf(stderr, "box: %s\n", m.toLocal8Bit().constData());
            if (saved)
                std::fprintf(stderr, "save: %s\n", saved->toLocal8Bit().constData());
            std::fprintf(stderr, "files: %s\n",
                         namesIn(folder).join(' ').toLocal8Bit().constData());
            QDir(folder).removeRecursively();
            std::fflush(stderr);
            std::_Exit(kept && prompt.messages.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The box of a start threshold never reached says it all in the program's language: English from
// its translation, German as the program's own texts.
TEST_F(Port, TheThresholdNotReachedIsToldInOneLanguage) {
    const platform::testing::TempDir dir("zentavo-avi-threshold");
    const QString name = QString::fromStdString(dir / "film.avi");
    const auto pictures = [](int turn) -> std::optional<int32_t> {
        return turn < 8 ? std::optional<int32_t>(turn) : std::nullopt;
    };
    const struct {
        const char* language;
        const char* before; // the text around the largest difference
        const char* after;
    } cases[] = {
        {"en", "The largest pixel difference '",
         "' in the ROI was below the threshold '10'.\nNo AVI stream was created."},
        {"de", "Der maximale Pixel-Unterschied '",
         "' des ROI, lag unter dem Schwellwert '10'.\nEs wurde kein AVI-Stream erzeugt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString("Zentavo_") + c.language + ".qm",
                                    MyWindow::translationFolder()));
        QCoreApplication::installTranslator(&translator);
        prompt.messages.clear();
        control.setAviThreshold(10.0);
        control.setAviThresholdRoi(QRect(0, 0, 16, 10));
        recordAvi(name, pictures);
        QCoreApplication::removeTranslator(&translator);
        ASSERT_EQ(prompt.messages.size(), 1) << prompt.messages.join("|").toStdString();
        const QString& told = prompt.messages[0];
        ASSERT_TRUE(told.startsWith(c.before)) << told.toStdString();
        ASSERT_TRUE(told.endsWith(c.after)) << told.toStdString();
        // Between them only the number, in 5 significant digits.
        const QString largest =
            told.mid(int(std::strlen(c.before)),
                     told.size() - int(std::strlen(c.before)) - int(std::strlen(c.after)));
        bool number = false;
        EXPECT_LT(largest.toDouble(&number), 10.0);
        EXPECT_TRUE(number) << largest.toStdString();
        EXPECT_FALSE(QFile::exists(name)) << "no AVI file";
    }
}
