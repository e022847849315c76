// The status text: its forms from given figures, and from a streaming player on the fake camera.
#include "player_fixture.h"

#include "platform/clock.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "tavrin/player_status.h"

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

using namespace tavrin;
using namespace tavrin_test;

namespace {

// Checks the status text from both ends: FormatStatusText on figures filled in by hand, and
// PlayerStatusText on a player that streams from the fake camera. Both go through lines_of, which
// splits at CR LF so that whole texts can be compared as lists. A text without a break gives one
// line, and one that ends in a break gives a last empty line, which is why some expected lists end
// in an empty string. The live tests go from not connected to streaming to recording, because the
// form of the text changes at each step.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

// The three texts are markers that show which parts a form uses. The Tessoval form drops errors
// and warnings, and the recording form drops the statistics too.
StatusFigures stream_figures() {
    StatusFigures f;
    f.statistics = "STATS";
    f.errors = "ERRORS";
    f.warnings = "WARNINGS";
    return f;
}

TEST(PlayerStatus, FormsFromTheFigures) {
    struct Case {
        const char* name;
        std::function<void(StatusFigures&)> set;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no codec", [](StatusFigures&) {}, {"STATS", "ERRORS", "WARNINGS"}},
        {"kroval decoding",
         [](StatusFigures& f) {
             f.hasKroval = f.krovalEnabled = true;
             f.bandwidth = 12500000;
             f.width = 2048;
             // With decoding on, the bandwidth is scaled by width over lineBytes: 12.5 * 2048 /
             // 1060 = 24.15, shown as 24.2. No decoding time is set, hence N/A.
             f.lineBytes = 1060;
         },
         {"STATS", "Kroval:     24.2 Mbps (camera)    N/A ms (KR demod)", "ERRORS", "WARNINGS"}},
        {"kroval off",
         [](StatusFigures& f) {
             // The same figures with decoding off are not scaled, so 12.5 stays. The time is shown
             // whenever there is one, and 3.26 rounds to 3.3.
             f.hasKroval = true;
             f.bandwidth = 12500000;
             f.width = 2048;
             f.lineBytes = 1060;
             f.krovalMs = 3.26;
         },
         {"STATS", "Kroval:     12.5 Mbps (camera)    3.3 ms (KR demod)", "ERRORS", "WARNINGS"}},
        {"kroval without a line length",
         [](StatusFigures& f) {
             // lineBytes is not set, so there is no ratio to scale by and the plain 8.0 is shown
             // even though decoding is on.
             f.hasKroval = f.krovalEnabled = true;
             f.bandwidth = 8000000;
             f.width = 2048;
         },
         {"STATS", "Kroval:     8.0 Mbps (camera)    N/A ms (KR demod)", "ERRORS", "WARNINGS"}},
        {"tessoval",
         [](StatusFigures& f) {
             f.hasTessoval = f.tessovalEnabled = true;
             f.bandwidth = 10000000;
             f.width = 1000;
             // Scaled as for Kroval: 10.0 * 1000 / 500 = 20.0.
             f.lineBytes = 500;
         },
         {"STATS", "Tessoval:     20.0 Mbps (camera)    N/A ms (TS Codec)", ""}},
        {"tessoval timed",
         [](StatusFigures& f) {
             f.hasTessoval = true;
             f.bandwidth = 10000000;
             f.tessovalMs = 12.04;
         },
         {"STATS", "Tessoval:     10.0 Mbps (camera)    12.0 ms (TS Codec)", ""}},
        {"recording before the first image",
         [](StatusFigures& f) { f.recording = true; },
         {"RECORDING 0 images    0 MB    N/A FPS    0.0 Mbps", ""}},
        {"recording",
         [](StatusFigures& f) {
             f.recording = true;
             // Recording takes precedence: a codec is present, yet the expected text has no codec
             // line.
             f.hasKroval = true;
             f.savedCount = 12;
             // One byte short of 6 MB, which shows as 5, so megabytes are cut off and not rounded.
             f.totalBytes = 5 * 1048576 + 1048575;
             f.savingFps = 9.96;
             // 41.25 is exact in binary and so a true tie, which goes to the even digit and prints
             // as 41.2.
             f.savingMbps = 41.25;
             f.videoStatus = "video.mp4 open";
         },
         {"RECORDING 12 images    5 MB    10.0 FPS    41.2 Mbps", "video.mp4 open"}},
        {"recording with failed saves",
         [](StatusFigures& f) {
             f.recording = true;
             // One saved image is enough to turn the rate from N/A into a number, here 0.0.
             f.savedCount = 1;
             f.failedCount = 3;
             f.lastFailure = "cannot write /p/00000003_01.bin: No space left on device";
         },
         {"RECORDING 1 images    0 MB    0.0 FPS    0.0 Mbps",
          "NOT SAVED 3 images: cannot write /p/00000003_01.bin: No space left on device"}},
        {"recording video with failed saves",
         [](StatusFigures& f) {
             f.recording = true;
             f.videoStatus = "video.mp4 open";
             // With a video status present, the failure follows it on the same line after four
             // spaces; without one it has the line to itself.
             f.failedCount = 1;
             f.lastFailure = "why";
         },
         {"RECORDING 0 images    0 MB    N/A FPS    0.0 Mbps",
          "video.mp4 open    NOT SAVED 1 images: why"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh figures, so nothing set by one case reaches the next.
        StatusFigures f = stream_figures();
        c.set(f);
        EXPECT_EQ(lines_of(FormatStatusText(f)), c.lines);
    }
}

class PlayerStatusLive : public PlayerTest {};

TEST_F(PlayerStatusLive, StreamingPlayerBuildsItsText) {
    struct Case {
        CameraXml xml;
        std::size_t lines;
        const char* codec_line;
    };
    for (const Case& c :
         {Case{CameraXml::Plain, 3, nullptr}, Case{CameraXml::Kroval, 4, "Kroval:     "}}) {
        StartCamera(c.xml);
        MakePlayer();
        PvString text;
        // Starts as true so that the false checked below must have been written by the call.
        bool recording = true;
        player_->PlayerStatusText(text, recording);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_FALSE(recording);
        ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
        ASSERT_TRUE(player_->IsStreaming());
        EXPECT_EQ(controller_.timer_starts, 1);
        player_->PlayerStatusText(text, recording);
        EXPECT_FALSE(recording);
        const auto lines = lines_of(text.str());
        // Statistics, errors and warnings make three lines; the codec line, second in the text,
        // makes four.
        ASSERT_EQ(lines.size(), c.lines) << text.str();
        if (c.codec_line != nullptr) {
            EXPECT_EQ(lines[1].rfind(c.codec_line, 0), 0u) << lines[1];
            // Decoding is off and nothing was decoded yet.
            EXPECT_NE(lines[1].find(" Mbps (camera)    N/A ms (KR demod)"), std::string::npos);
        }

        // Enabling saving is enough to switch to the two-line recording form, before any image has
        // been saved.
        player_->GetImageSaving().SetEnabled(true);
        player_->PlayerStatusText(text, recording);
        EXPECT_TRUE(recording);
        EXPECT_EQ(lines_of(text.str()).size(), 2u);
        EXPECT_EQ(text.str().rfind("RECORDING 0 images    0 MB    N/A FPS", 0), 0u);
        player_.reset();
        camera_.reset();
        // The controller outlives the player, so without this the second round would count two
        // timer starts.
        controller_.timer_starts = 0;
    }
}

// Saving that fails while the stream plays (a full disk) is shown in the recording line, with the
// file and the system's reason, while the saved count stays where it was.
TEST_F(PlayerStatusLive, AFailedSaveIsShownWithTheFileAndTheReason) {
    // Declared before the file system placed over it, so the folder is destroyed after it.
    platform::testing::TempDir dir;
    const platform::testing::SmallFileSystem small(dir.path, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    StartCamera(CameraXml::Plain);
    MakePlayer();
    ASSERT_TRUE(player_->Connect(info_, nullptr).IsOK());
    ImageSaving& saving = player_->GetImageSaving();
    saving.SetSavePath(dir.path.string());
    saving.SetFormat(FormatRaw);
    saving.SetThrottleOption(ThrottleNone);
    // Filled before saving is enabled, so that even the first image finds no room and the saved
    // count stays 0.
    platform::testing::fill_file_system(dir.path);
    saving.SetEnabled(true);
    player_->Play();
    platform::clock::Deadline deadline(10000);
    // The failure comes some time after Play, so the count is polled; the deadline keeps a player
    // that never fails to save from hanging the test.
    while (saving.GetFailedCount() == 0 && !deadline.expired())
        platform::clock::sleep_ms(10);
    ASSERT_GT(saving.GetFailedCount(), 0u);
    PvString text;
    bool recording = false;
    player_->PlayerStatusText(text, recording);
    EXPECT_TRUE(recording);
    const auto lines = lines_of(text.str());
    ASSERT_EQ(lines.size(), 2u) << text.str();
    EXPECT_EQ(lines[0].rfind("RECORDING 0 images", 0), 0u) << lines[0];
    // Starts after the number of failed images, which can still grow while the stream plays, and
    // stops within the file name, so neither the count nor the exact image matters.
    const std::string told = "images: cannot write " + dir.path.string() + "/000000";
    EXPECT_EQ(lines[1].rfind("NOT SAVED ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(told), std::string::npos) << lines[1];
    // Asking strerror for the text avoids fixing the system's wording in the test.
    EXPECT_NE(lines[1].find(std::string(".bin: ") + std::strerror(ENOSPC)), std::string::npos)
        << lines[1];
    saving.SetEnabled(false);
}

} // namespace
