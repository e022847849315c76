// Sequences: playback order, BMP series loading and saving, on a fake library.
#include "control_display.h"
#include "display.h"
#include "fixture.h"
#include "main_window.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <QDir>
#include <QImage>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace {

// Drives playback, loading and saving of picture series through a window wired to a fake grabber
// library whose frame buffers a test can read and fill directly. SetUp joins window, display and
// fake controls. The tests then call the display itself, or queue a file name in the scripted
// prompt, call the window's load or save method and read its messages back from the same prompt.
// Series files are named by a prefix and a five-digit number counted from 1.
class Sequence : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        QDir::setCurrent(dir.path());
        useGermanTexts(dir.path());
        window = std::make_unique<MyWindow>(1, argv);
        // A null library fails the assertion and ends SetUp, and googletest then does not run the
        // test body, so no test meets an unwired window.
        FgStruct* fg = fgLoadLibrary(fakePath("other").toLocal8Bit().constData(), 0);
        ASSERT_NE(fg, nullptr);
        window->setFgStruct(fg);
        window->controlDisplay()->setFgStruct(fg);
        fake = std::make_unique<FakeControls>(fg);
        // Both ports get the same values. The 6 and 4 match the default width and height in
        // writeSeries, so a default series fits the board.
        for (int port : {0, 1}) {
            fake->set(100, port, 6);
            fake->set(200, port, 4);
            fake->set(700, port, 3);
            fake->set(2000, port, 1);
        }
        // Window state and display each hold a count, so both are told. 16 leaves room for the
        // longest series here, 12 pictures.
        window->state().framebuffers = 16;
        window->controlDisplay()->setNumberOfFramebuffers(16);
        window->setSequenceToolbar();
    }
    // Writes pictures 1 to n over files of the same name. The colour table maps each index to the
    // same grey, so stored bytes and shown greys agree. Byte (x, y) of picture i is i * 10 + y * w
    // + x: picture 3 at 6 x 4 runs from 30 to 53.
    void writeSeries(const QString& prefix, int n, int w = 6, int h = 4) {
        for (int i = 1; i <= n; ++i) {
            QImage img(w, h, QImage::Format_Indexed8);
            QVector<QRgb> grey(256);
            for (int g = 0; g < 256; ++g)
                grey[g] = qRgb(g, g, g);
            img.setColorTable(grey);
            // Pixels go in row by row through scanLine because QImage pads each row to a multiple
            // of 4 bytes: a row 6 wide takes 8.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img.scanLine(y)[x] = uint8_t(i * 10 + y * w + x);
            img.save(prefix + zeroPadded(i, 5) + ".bmp", "BMP");
        }
    }
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    // The window is given argv, which points into name, so both are declared before it and outlive
    // it.
    char name[8] = "zentavo";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<MyWindow> window;
    std::unique_ptr<FakeControls> fake;
};

} // namespace

// The start number counts for the first pass only: 5 to 8, then 1 to 8, then 1 and 2 make the 14
// pictures, which take in two wraps.
TEST_F(Sequence, ALoopRunsFromItsFirstPictureThenFromOne) {
    ControlDisplay* c = window->controlDisplay();
    c->openDisplay(0);
    ASSERT_EQ(c->allocatePortMemory(0, 6, 4, 3), 0);
    c->setPlaybackInterval(0, 0);
    std::vector<unsigned long> shown;
    // The lambda has no receiver object, so it runs directly inside the emit. It stops the loop
    // from within, and loopSequence must return only after that for the checks below to see the
    // full list.
    QObject::connect(c, &ControlDisplay::signalPicDraw, [&](int, unsigned long n) {
        shown.push_back(n);
        if (shown.size() == 14)
            c->stopLoop(0);
    });
    c->loopSequence(0, 5, 8);
    EXPECT_EQ(shown, (std::vector<unsigned long>{5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2}));
    EXPECT_FALSE(c->isLooping(0));
}

TEST_F(Sequence, SeriesLoadStopsAtTheFirstGapAndChecksEachFile) {
    const QString prefix = dir.path() + "/seq";
    writeSeries(prefix, 12);
    const struct {
        const char* name;
        int remove, resize, expected;
        const char* message;
    } cases[] = {{"whole series", 0, 0, 12, nullptr},
                 {"size mismatch", 0, 5, 0, "Fehlerhafte Sequenz"},
                 {"missing first", 1, 0, 0, "Sequenz konnte nicht geladen werden"}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Each row starts from a whole series again, undoing the file that the row before it
        // removed or exchanged.
        writeSeries(prefix, 12);
        if (t.remove)
            QFile::remove(prefix + zeroPadded(t.remove, 5) + ".bmp");
        // Puts an 8 x 4 picture in the place of a 6 x 4 one. The old file is removed first because
        // QFile::rename does not overwrite an existing file.
        if (t.resize)
            writeSeries(prefix + "tmp", 1, 8, 4),
                QFile::remove(prefix + zeroPadded(t.resize, 5) + ".bmp"),
                QFile::rename(prefix + "tmp00001.bmp", prefix + zeroPadded(t.resize, 5) + ".bmp");
        prompt.messages.clear();
        // The chosen file only gives the series its name: loading starts at picture 1, so the row
        // without picture 1 fails although picture 7 is there.
        prompt.files.push_back(prefix + "00007.bmp");
        window->LoadSequenceFromFiles();
        if (t.message) {
            ASSERT_FALSE(prompt.messages.isEmpty());
            EXPECT_EQ(prompt.messages.last(), t.message);
            continue;
        }
        EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("|").toStdString();
        EXPECT_EQ(window->sequenceLength(), t.expected);
        // Row by row into the frame buffers: picture 3's bytes as written.
        const uint8_t* p = fake->buffer(3);
        ASSERT_NE(p, nullptr);
        // 24 is 6 * 4, with no padding between rows in the buffer. Row 2, column 5 is byte 17 and
        // must be 47; copying the file's padded rows as they are would shift everything from row 1
        // on.
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(p[i], uint8_t(30 + i)) << i;
    }
}

TEST_F(Sequence, AGapLoadsThePicturesBeforeIt) {
    const QString prefix = dir.path() + "/g";
    writeSeries(prefix, 12);
    QFile::remove(prefix + "00010.bmp");
    prompt.files.push_back(prefix + "00002.bmp");
    window->LoadSequenceFromFiles();
    // Pictures 1 to 9 are loaded although picture 2 was chosen, and 11 and 12 behind the gap are
    // left out.
    EXPECT_EQ(window->sequenceLength(), 9);
}

// Only a three-letter extension is cut before the number is added: ".bmp" goes, ".abcd" stays, and
// the dot in the folder a.b is not taken for the start of one.
TEST_F(Sequence, SavedNamesKeepFoldersWithDotsAndCutThreeLetterExtensions) {
    ControlDisplay* c = window->controlDisplay();
    c->openDisplay(0);
    c->snapshot(0); // prepares images and memory of 6 x 4 grey
    window->sequenceLengthSpin()->setValue(2);
    window->setSpinSequenzNumber(2);
    QDir().mkpath(dir.path() + "/a.b");
    const struct {
        const char* chosen;
        const char* first;
    } cases[] = {{"/a.b/seq.bmp", "/a.b/seq00001.bmp"},
                 {"/a.b/seq", "/a.b/seq00001.bmp"},
                 {"/long.abcd", "/long.abcd00001.bmp"}};
    for (const auto& t : cases) {
        prompt.files.push_back(dir.path() + t.chosen);
        window->saveSequenceAsFiles();
        EXPECT_TRUE(QFile::exists(dir.path() + t.first)) << t.chosen;
    }
    // The saved picture is the buffer's, rows unpadded in the buffer, 6 wide.
    uint8_t* b = fake->buffer(1);
    // The largest value is 23 * 7 = 161, so nothing wraps and each of the 24 bytes differs.
    for (int i = 0; i < 24; ++i)
        b[i] = uint8_t(i * 7);
    prompt.files.push_back(dir.path() + "/check.bmp");
    window->saveSequenceAsFiles();
    const QImage img(dir.path() + "/check00001.bmp");
    ASSERT_EQ(img.width(), 6);
    // Column 5 of row 2 is byte 17, so 119 is expected. A save that took the buffer's rows as 8
    // wide would put another byte there.
    EXPECT_EQ(qGray(img.pixel(5, 2)), (2 * 6 + 5) * 7);
}

TEST_F(Sequence, ASeriesOnAFullDiskStopsAtTheFirstPictureAndSaysWhy) {
    const platform::testing::TempDir full("zentavo-sequence-full");
    const platform::testing::SmallFileSystem small(full.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    ControlDisplay* c = window->controlDisplay();
    c->openDisplay(0);
    c->snapshot(0);
    window->sequenceLengthSpin()->setValue(3);
    window->setSpinSequenzNumber(3);
    // Filled only after the snapshot has prepared images and memory, so it is the series that
    // meets the full disk.
    platform::testing::fill_file_system(full.path);
    prompt.files.push_back(QString::fromStdString(full / "seq.bmp"));
    prompt.messages.clear();
    window->saveSequenceAsFiles();
    // Three pictures are asked for but one message comes, so saving ends at the first failure.
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].contains(QString::fromStdString(
        full / "seq00001.bmp" + ": " + std::generic_category().message(ENOSPC))))
        << prompt.messages[0].toStdString();
    // The pattern's trailing star and the Hidden filter also catch a leftover under a temporary or
    // dotted name.
    EXPECT_EQ(QDir(full.path.c_str()).entryList({"*.bmp*"}, QDir::Files | QDir::Hidden).size(), 0)
        << "no cut or empty picture is left as if it were good";
}
