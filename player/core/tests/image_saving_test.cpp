// Image saving: throttles on the virtual clock, hooks by format, names, current image, keys.
#include "tavrin/image_saving.h"

#include "platform/clock.h"
#include "platform/small_file_system.h"
#include "tavrin/display_thread.h"
#include "tavrin/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace tavrin;
namespace fs = std::filesystem;

namespace {

// Every test starts with saving enabled, an empty folder and a small 8 x 4 mono buffer of 32
// bytes. Time stands still unless a test advances it, so the throttles can be checked to the
// millisecond.
class ImageSavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so tests do not see each other's files.
        // Leftovers of an earlier run are removed because several tests count what is there.
        dir_ = fs::path(::testing::TempDir()) /
               ("tavrin_saving_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saving_.SetSavePath(dir_.string());
        saving_.SetEnabled(true);
        buffer_.GetImage()->Alloc(8, 4, PvPixelMono8);
        buffer_.SetAcquired(32);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified. File names begin with a zero-padded running number, so
        // sorting puts them in the order they were saved.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first so that the virtual clock, starting at 5000 ms, is in force before the saving
    // object is built, and is removed only after it is gone.
    platform::clock::VirtualClockScope clock_{5000};
    fs::path dir_;
    ImageFiltering filtering_;
    ImageSaving saving_{&filtering_};
    PvBuffer buffer_;
};

TEST_F(ImageSavingTest, OneOutOfN) {
    saving_.SetFormat(FormatRaw);
    saving_.SetThrottleOption(ThrottleOneOutOf);
    saving_.SetOneOutOf(10);
    std::vector<int> saved;
    for (int i = 1; i <= 20; ++i)
        if (saving_.SaveAcquiredBuffer(&buffer_))
            saved.push_back(i);
    // The save falls on the last buffer of each group of ten, not the first: buffers 1 to 9 are
    // passed over.
    EXPECT_EQ(saved, (std::vector<int>{10, 20}));
    EXPECT_EQ(saving_.GetSavedCount(), 2u);
    EXPECT_EQ(files().size(), 2u);
}

TEST_F(ImageSavingTest, MaximumRate) {
    saving_.SetFormat(FormatRaw);
    saving_.SetThrottleOption(ThrottleMaxRate);
    // The value acts as the least time in milliseconds between two saves, not as images per
    // second: with 100, a buffer 99 ms after the last save is refused and one at 100 ms is taken.
    saving_.SetMaxRate(100);
    saving_.ResetStatistics();
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&buffer_)); // the first of a period
    clock_.advance(99);
    EXPECT_FALSE(saving_.SaveAcquiredBuffer(&buffer_));
    clock_.advance(1);
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&buffer_));
    // No time passed since the reset: no rate yet.
    saving_.ResetStatistics();
    // Accepted although no time has passed since the previous save, so the reset restarts the
    // throttle as well as the counters.
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&buffer_));
    EXPECT_EQ(saving_.GetFrameRate(), 0.0);
    clock_.advance(500);
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&buffer_));
    // Two images in the 500 ms since the reset make 4 per second.
    EXPECT_DOUBLE_EQ(saving_.GetFrameRate(), 4.0);
}

TEST_F(ImageSavingTest, AverageThroughput) {
    // 1048576 bytes are 8 * 1048576 bits, so a limit of 8 allows one such image every 1000 ms: at
    // 999 ms it is still refused, at 1000 ms it is taken.
    PvBuffer big;
    big.Alloc(1048576);
    big.SetAcquired(1048576);
    big.GetImage()->Alloc(1024, 1024, PvPixelMono8);
    saving_.SetFormat(FormatRaw);
    saving_.SetThrottleOption(ThrottleAverageThroughput);
    saving_.SetAverageThroughput(8);
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&big));
    clock_.advance(999);
    EXPECT_FALSE(saving_.SaveAcquiredBuffer(&big));
    clock_.advance(1);
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&big));
    // A throughput of 0 means that nothing is saved, however long the wait; it does not mean
    // unlimited.
    saving_.SetAverageThroughput(0);
    clock_.advance(100000);
    EXPECT_FALSE(saving_.SaveAcquiredBuffer(&big));
}

TEST_F(ImageSavingTest, HooksByFormat) {
    saving_.SetThrottleOption(ThrottleNone);
    saving_.SetFormat(FormatRaw);
    // Each format belongs to one hook: BMP is saved from the displayed buffer, raw and TIFF from
    // the acquired one. The other hook returns false, so no image is saved twice.
    EXPECT_FALSE(saving_.SaveDisplayedBuffer(&buffer_));
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&buffer_));
    saving_.SetFormat(FormatBMP);
    EXPECT_TRUE(saving_.SaveDisplayedBuffer(&buffer_));
    EXPECT_FALSE(saving_.SaveAcquiredBuffer(&buffer_));
    saving_.SetFormat(FormatTIFF);
    EXPECT_TRUE(saving_.SaveAcquiredBuffer(&buffer_));
    saving_.SetEnabled(false);
    EXPECT_FALSE(saving_.SaveAcquiredBuffer(&buffer_));
    // Refused calls use up no number: the three saves are numbered 0, 1 and 2 without gaps. Only
    // the raw name carries the size and pixel format, which a headerless file could not tell
    // otherwise.
    const auto names = files();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("00000000_[0-9A-F]{16}_w8_h4_pMono8\\.bin")))
        << names[0];
    EXPECT_TRUE(std::regex_match(names[1], std::regex("00000001_[0-9A-F]{16}\\.bmp")));
    EXPECT_TRUE(std::regex_match(names[2], std::regex("00000002_[0-9A-F]{16}\\.tiff")));
    // The tick begins at position 9, after eight digits and an underscore. Hexadecimal 1388 is
    // 4096 + 768 + 128 + 8 = 5000.
    EXPECT_EQ(names[1].substr(9, 16), "0000000000001388"); // the tick: 5000 ms
}

TEST_F(ImageSavingTest, FailedWritesDoNotCount) {
    saving_.SetThrottleOption(ThrottleNone);
    saving_.SetFormat(FormatRaw);
    // The folder does not exist and saving does not create it, so the write fails. The failure is
    // counted on its own and leaves the number of images and bytes at zero.
    saving_.SetSavePath((dir_ / "missing").string());
    EXPECT_FALSE(saving_.SaveAcquiredBuffer(&buffer_));
    EXPECT_EQ(saving_.GetSavedCount(), 0u);
    EXPECT_EQ(saving_.GetTotalBytes(), 0);
    EXPECT_EQ(saving_.GetFailedCount(), 1u);
}

// The player's error lines.
class ErrorLines : public PvLogSink {
public:
    // Being registered only for the object's lifetime limits the collected lines to errors raised
    // while it is in scope, and the logger is not left with a pointer to a dead sink.
    ErrorLines() { PvLogger::RegisterSink(this); }
    ~ErrorLines() override { PvLogger::UnregisterSink(this); }
    void Log(PvLogLevel level, const PvString&, const PvString&, const PvString& message) override {
        if (level == PvLogLevelError)
            lines.push_back(message.str());
    }
    std::vector<std::string> lines;
};

// A file that cannot be opened gives an empty string, just as an empty file does. The caller
// therefore checks that the first reading is not empty before comparing it with a later one.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// On a full disk every format fails whole: the image saved before stays as it was, no partial
// or temporary file is left, nothing counts as saved, and the error names the file and the
// system's reason. The small file system is mounted in a mount namespace of this test's own.
TEST_F(ImageSavingTest, FullDiskLeavesNoFileAndTheEarlierOneIntact) {
    // 16k has room for the 32-byte image but not for the 65536 bytes of the big one. Where such a
    // mount is not possible the test is skipped with the reason, not failed.
    const platform::testing::SmallFileSystem small(dir_, "16k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();

    PvBuffer big; // more than the file system holds, in every format
    big.Alloc(256 * 256);
    big.SetAcquired(256 * 256);
    big.GetImage()->Alloc(256, 256, PvPixelMono8);
    // Noise, so that no format's compression makes it small.
    std::uint32_t seed = 1;
    // A fixed seed makes the same noise on every run. The top byte is used because the low bits of
    // a generator of this kind repeat after short periods.
    std::uint8_t* pixels = big.GetImage()->GetDataPointer();
    for (std::size_t i = 0; i < 256 * 256; ++i, seed = seed * 1664525u + 1013904223u)
        pixels[i] = static_cast<std::uint8_t>(seed >> 24);
    saving_.SetThrottleOption(ThrottleNone);
    const struct {
        std::int32_t format;
        const char* extension;
    } cases[] = {{FormatBMP, ".bmp"}, {FormatRaw, ".bin"}, {FormatTIFF, ".tiff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove(e.path());
        // The reset also restarts the file numbers, so in each round the good image gets number 0
        // and the failing one number 1, as the names checked below expect.
        saving_.ResetStatistics();
        saving_.SetFormat(c.format);
        auto save = [&](const PvBuffer& b) {
            return c.format == FormatBMP ? saving_.SaveDisplayedBuffer(&b)
                                         : saving_.SaveAcquiredBuffer(&b);
        };
        ASSERT_TRUE(save(buffer_));
        ASSERT_EQ(files().size(), 1u);
        const fs::path first = dir_ / files()[0];
        const std::string bytes = file_bytes(first);
        ASSERT_FALSE(bytes.empty());

        // Created after the good save, so the single line expected below can come only from the
        // failed one.
        ErrorLines errors;
        EXPECT_FALSE(save(big));
        EXPECT_EQ(saving_.GetSavedCount(), 1u);
        EXPECT_EQ(saving_.GetFailedCount(), 1u);
        EXPECT_EQ(files(), std::vector<std::string>{first.filename().string()});
        EXPECT_EQ(file_bytes(first), bytes);
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find(dir_.string() + "/00000001_"), std::string::npos)
            << errors.lines[0];
        EXPECT_NE(errors.lines[0].find(c.extension), std::string::npos) << errors.lines[0];
        EXPECT_NE(errors.lines[0].find(std::strerror(ENOSPC)), std::string::npos)
            << errors.lines[0];
        // The last failure, for the status line: the file and the reason.
        const std::string failure = saving_.GetLastFailure();
        // Looking for the text with rfind at position 0 tests that the message starts with it.
        EXPECT_EQ(failure.rfind("cannot write " + dir_.string() + "/00000001_", 0), 0u) << failure;
        EXPECT_NE(failure.find(std::string(c.extension) + ": " + std::strerror(ENOSPC)),
                  std::string::npos)
            << failure;
        saving_.ResetStatistics();
        EXPECT_EQ(saving_.GetLastFailure(), "");
    }
}

TEST_F(ImageSavingTest, CurrentImage) {
    // No latest buffer: nothing to save, and why.
    DisplayThread display(nullptr, &filtering_, &saving_, nullptr);
    // Receives the reason when nothing is saved.
    std::string where;
    saving_.SetFormat(FormatRaw);
    EXPECT_FALSE(saving_.SaveCurrentImage(display, &where));
    EXPECT_EQ(where, "no image has been shown yet");
    // There is still no image either, but the reason given is now the video format, so the format
    // is checked before the picture.
    saving_.SetFormat(FormatMP4);
    EXPECT_FALSE(saving_.SaveCurrentImage(display, &where));
    EXPECT_EQ(where, "the saving format is video");
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(saving_.SaveDisplayedBuffer(&buffer_)); // no video writer: inert
    EXPECT_FALSE(saving_.IsVideoAvailable());
}

TEST_F(ImageSavingTest, ProjectKeys) {
    // The entries go through the writer's text form and back into a reader, the way a saved
    // project would, so the keys and values are tested as text.
    auto load = [&](const std::map<std::string, std::string>& entries) {
        PvConfigurationWriter writer;
        for (const auto& [name, value] : entries)
            writer.Store(PvString(value), PvString(name));
        PvString text;
        writer.SaveToString(text);
        PvConfigurationReader reader;
        reader.LoadFromString(text);
        saving_.Load(reader);
    };
    // Missing keys give the defaults, not the current state: saving was enabled and had a path
    // from SetUp, and both are replaced.
    load({});
    EXPECT_FALSE(saving_.IsEnabled());
    EXPECT_EQ(saving_.GetThrottleOption(), ThrottleMaxRate);
    EXPECT_EQ(saving_.GetSavePath(), PicturesFolder());
    // Values that are present but not understood have their own fallbacks. An unknown throttle
    // option gives ThrottleNone, while a missing one gives ThrottleMaxRate; an unknown format
    // becomes BMP, and the word "true" does not enable saving, as "1" does.
    load({{"saveenabled", "true"},
          {"saveformat", "png"},
          {"savethrottleoption", "x"},
          {"oneoutof", "y"}});
    EXPECT_FALSE(saving_.IsEnabled());
    EXPECT_EQ(saving_.GetFormat(), FormatBMP);
    EXPECT_EQ(saving_.GetThrottleOption(), ThrottleNone);
    EXPECT_EQ(saving_.GetOneOutOf(), 10u);
    load({{"saveenabled", "1"}, {"saveformat", "tiff"}, {"savepath", "/x/y"}});
    EXPECT_TRUE(saving_.IsEnabled());
    EXPECT_EQ(saving_.GetFormat(), FormatTIFF);
    EXPECT_EQ(saving_.GetSavePath(), "/x/y");

    // Saves the state loaded just above, so the format has to appear as "tiff", the same word that
    // Load accepts.
    PvConfigurationWriter writer;
    saving_.Save(writer);
    PvString text;
    writer.SaveToString(text);
    EXPECT_EQ(text.str().find("avgbitrate"), std::string::npos);
    EXPECT_NE(text.str().find("tiff"), std::string::npos);
}

} // namespace
