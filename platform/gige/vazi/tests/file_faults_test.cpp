// The layer's file readers given what is no readable file, and its writers on a full disk: each
// returns at once with its code and a message naming the file and the reason, and leaves what
// was there as it was.
#include "platform/noise_bytes.h"
#include "platform/other_user.h"
#include "platform/small_file_system.h"
#include "platform/temp_dir.h"
#include "vazi/configuration.h"
#include "vazi/gen_file.h"
#include "vazi/simulated_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using vazi::simulated::FileSystem;

// A missing or unreadable file comes back as an empty string, because a stream that failed to open
// yields no characters. A comparison with non-empty text therefore also fails when the file is
// gone.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> random_bytes(std::size_t n) {
    const std::string noise = platform::testing::noise_bytes(n);
    return {noise.begin(), noise.end()};
}

// One reader of the layer: the code it returns for `path`.
struct Reader {
    const char* name;
    std::function<PvResult(const std::string& path)> read;
};

// The simulated device belongs to the fixture, so each test starts with an eight-byte "Config"
// that can be both read and written.
class FileFaults : public ::testing::Test {
protected:
    FileFaults() : device_({{"Config", std::vector<std::uint8_t>(8, 1), true, true}}) {}

    // The order matters: the noise check picks the device upload as readers()[1]. That entry
    // captures this and uses device_, so the returned readers must not outlive the fixture.
    std::vector<Reader> readers() {
        return {
            {"configuration",
             [](const std::string& path) {
                 PvConfigurationReader reader;
                 return reader.Load(path);
             }},
            {"device file upload",
             [this](const std::string& path) {
                 PvGenFile f;
                 // Write mode refers to the device's side: the local path is what gets read, and
                 // its bytes go into "Config".
                 PvResult r = f.Open(device_.parameters(), "Config", PvGenFileModeWrite);
                 if (r.IsOK())
                     r = f.WriteFrom(path);
                 // Close runs whether or not the copy worked, and its own result is dropped so
                 // that r still holds the first failure.
                 f.Close();
                 return r;
             }},
        };
    }

    FileSystem device_;
};

TEST_F(FileFaults, ReadersRefuseWhatIsNoReadableFileAtOnce) {
    platform::testing::TempDir dir;
    fs::create_directory(dir.path / "folder");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A reader that opened it without checking the file type would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
    const auto noise = random_bytes(3000);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any reader opens it.
    std::ofstream(dir.path / "noise", std::ios::binary)
        .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
    const struct {
        const char* file;
        // A std::string keeps its own copy of the text, since a later strerror call may overwrite
        // the buffer an earlier one returned.
        std::string reason;
    } refused[] = {
        {"folder", std::strerror(EISDIR)},
        {"fifo", "not a regular file"},
        {"missing", std::strerror(ENOENT)},
    };
    for (const Reader& reader : readers())
        for (const auto& r : refused) {
            SCOPED_TRACE(std::string(reader.name) + " of " + r.file);
            const std::string path = dir / r.file;
            const PvResult result = reader.read(path);
            EXPECT_EQ(result.GetCode(), PvResult::Code::CANNOT_OPEN_FILE);
            // The whole message is compared, so path and reason must both match: for the FIFO it
            // is "cannot read ", the full path, then ": not a regular file".
            EXPECT_EQ(result.GetDescription().str(), "cannot read " + path + ": " + r.reason);
        }
    EXPECT_EQ(fs::status(dir.path / "fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));

    // Random bytes are no configuration; as a device file they are just bytes.
    PvConfigurationReader configuration;
    // The code differs from the refusals above because this file opens and reads normally; only
    // its content is rejected.
    EXPECT_EQ(configuration.Load(dir / "noise").GetCode(), PvResult::Code::INVALID_DATA);
    EXPECT_TRUE(readers()[1].read(dir / "noise").IsOK());
    // The 3000 bytes must replace the original eight completely, as vector equality compares
    // length as well as content. This also has to come before the skip below, which ends the test
    // when another user cannot be used.
    EXPECT_EQ(device_.contents("Config"), noise);

    // A file the user may not read.
    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "needs root to read a file as another user";
    // The refusal has to come from the file's own 0600 mode. A directory the other user cannot
    // pass through would give the same EACCES and hide what is being tested.
    platform::testing::open_to_others(dir.path);
    const std::string locked = dir / "locked";
    std::ofstream(locked) << "<configuration/>";
    ::chmod(locked.c_str(), 0600);
    const std::string expected = "cannot read " + locked + ": " + std::strerror(EACCES);
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        // Code and message are folded into one number, 0 for a match and 1 otherwise, and the
        // expectation is made on that number outside the call.
        EXPECT_EQ(platform::testing::run_as_other_user([&] {
                      const PvResult r = reader.read(locked);
                      return r.GetCode() == PvResult::Code::CANNOT_OPEN_FILE &&
                                     r.GetDescription().str() == expected
                                 ? 0
                                 : 1;
                  }),
                  0);
    }
    EXPECT_EQ(contents(locked), "<configuration/>");
}

TEST_F(FileFaults, WritersOnAFullDiskKeepTheOldFile) {
    platform::testing::TempDir dir;
    // Declared after dir, so it is destroyed first, before the temporary directory it was set up
    // on.
    const platform::testing::SmallFileSystem small(dir.path);
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    // Both writers have 100000 bytes to put out, this device file and the long "Text" value.
    FileSystem big({{"Config", random_bytes(100000), true, true}}, 4096);
    const struct {
        const char* name;
        std::function<PvResult(const std::string& path)> write;
    } writers[] = {
        {"configuration",
         [](const std::string& path) {
             PvConfigurationWriter writer;
             writer.Store(PvString(std::string(100000, 'v')), "Text");
             return writer.Save(path);
         }},
        {"device file download",
         [&](const std::string& path) {
             PvGenFile f;
             PvResult r = f.Open(big.parameters(), "Config", PvGenFileModeRead);
             if (r.IsOK())
                 r = f.ReadTo(path);
             f.Close();
             return r;
         }},
    };
    const std::string old = "the old file\n";
    // Each round needs this order: the old file is written while there is still room, then the
    // disk is filled, then the writer runs. Removing the filler at the end makes room for the next
    // writer's old file.
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string path = dir / (std::string(w.name) + ".old");
        std::ofstream(path) << old;
        platform::testing::fill_file_system(dir.path);
        const PvResult r = w.write(path);
        EXPECT_EQ(r.GetCode(), PvResult::Code::CANNOT_WRITE_FILE);
        EXPECT_EQ(r.GetDescription().str(), "cannot write " + path + ": " + std::strerror(ENOSPC));
        // A writer that truncated or overwrote the target before finding the disk full would fail
        // here, even with the right code and message.
        EXPECT_EQ(contents(path), old);
        fs::remove(dir.path / ".filler");
    }
    // Any partial or temporary file a writer left behind would show up as an extra name. The names
    // are sorted because directory iteration has no defined order.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"configuration.old", "device file download.old"}));
}

} // namespace
