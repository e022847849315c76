// Device files through the file access features of a simulated device: listing, access rules,
// chunked copies both ways, progress from another thread and clean failures.
#include "vazi/gen_file.h"
#include "vazi/simulated_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using vazi::simulated::FileSystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i is i * 31 + 7 modulo 256, giving 7, 38, 69 and so on, with index 9 wrapping from 286 to
// 30. As 31 is odd, values repeat only after 256 bytes, so a lost, repeated or swapped chunk
// within that span changes the result.
Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

class GenFile : public ::testing::Test {
protected:
    // The two flags are readable, then writable. The three files cover both rights, read only and
    // write only.
    GenFile()
        : device_({{"Config", pattern(40), true, true},
                   {"Log", pattern(5), true, false},
                   {"Firmware", {}, false, true}}) {}
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        // Tests within one process share the name, which works because TearDown removes the folder
        // each time.
        dir_ = fs::temp_directory_path() / ("vazi_genfile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    FileSystem device_;
    fs::path dir_;
};

TEST_F(GenFile, ListsFilesWithWhatEachAllows) {
    PvGenParameterArray* p = device_.parameters();
    ASSERT_TRUE(PvGenFile::IsSupported(p));
    std::vector<PvString> files;
    ASSERT_TRUE(PvGenFile::GetFiles(p, files).IsOK());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0], "Config");
    EXPECT_EQ(files[2], "Firmware");
    const struct {
        const char* file;
        bool readable, writable;
    } cases[] = {{"Config", true, true},
                 {"Log", true, false},
                 {"Firmware", false, true},
                 {"Missing", false, false}};
    // A name the device does not have is reported as neither readable nor writable, the same
    // answer as a file without rights; only Open tells the two apart, by its code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(PvGenFile::IsReadable(p, c.file), c.readable);
        EXPECT_EQ(PvGenFile::IsWritable(p, c.file), c.writable);
    }
    PvGenFile f;
    EXPECT_EQ(f.Open(p, "Log", PvGenFileModeWrite).GetCode(), PvResult::Code::ACCESS_DENIED);
    // Getting NOT_FOUND here rather than STATE_ERROR also shows that the denied Open before it
    // left the object closed. The name is looked up among the device's files, not as a local path.
    EXPECT_EQ(f.Open(p, "../../etc/passwd", PvGenFileModeRead).GetCode(),
              PvResult::Code::NOT_FOUND);
    EXPECT_FALSE(f.IsOpen());
}

TEST_F(GenFile, CopiesUpAndDownInChunks) {
    PvGenParameterArray* p = device_.parameters();
    // Ten bytes more than "Config" holds at first, so the upload must also make the file longer.
    const Bytes up = pattern(50);
    {
        std::ofstream out(path("up.bin"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(up.data()),
                  static_cast<std::streamsize>(up.size()));
    }
    PvGenFile f;
    ASSERT_TRUE(f.Open(p, "Config", PvGenFileModeWrite).IsOK());
    // An open object refuses a second Open and keeps its first file: the upload that follows still
    // lands in "Config", and the operations list below holds a single "Open".
    EXPECT_EQ(f.Open(p, "Log", PvGenFileModeRead).GetCode(), PvResult::Code::STATE_ERROR);
    ASSERT_TRUE(f.WriteFrom(path("up.bin")).IsOK());
    std::int64_t done = 0, total = 0;
    // Progress still shows the finished copy, 50 of 50, until the file is closed.
    f.GetProgress(done, total);
    EXPECT_EQ(done, 50);
    EXPECT_EQ(total, 50);
    ASSERT_TRUE(f.Close().IsOK());
    EXPECT_EQ(device_.contents("Config"), up);
    const std::vector<std::string> ops = {"Open", "Write", "Write", "Write", "Write", "Close"};
    EXPECT_EQ(device_.operations(), ops); // 16 + 16 + 16 + 2 bytes

    ASSERT_TRUE(f.Open(p, "Config", PvGenFileModeRead).IsOK());
    ASSERT_TRUE(f.ReadTo(path("down.bin")).IsOK());
    // Without this Close the next Open would fail with STATE_ERROR.
    f.Close();
    std::ifstream in(path("down.bin"), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), up);
    ASSERT_TRUE(f.Open(p, "Log", PvGenFileModeRead).IsOK());
    Bytes log;
    ASSERT_TRUE(f.Read(log).IsOK());
    EXPECT_EQ(log, pattern(5));
    // The object is open for reading, so Write is refused because of the mode it was opened in.
    EXPECT_EQ(f.Write(log).GetCode(), PvResult::Code::STATE_ERROR);
}

TEST_F(GenFile, ProgressCanBeReadWhileACopyRuns) {
    FileSystem big({{"Data", pattern(8192), true, true}}, 8);
    PvGenFile f;
    ASSERT_TRUE(f.Open(big.parameters(), "Data", PvGenFileModeRead).IsOK());
    std::atomic<bool> finished{false};
    std::atomic<bool> ordered{true};
    // The watcher polls the same object that the main thread is reading through. Done may never go
    // backwards or pass 8192, and total is either 0, not yet known, or the full 8192.
    std::thread watcher([&] {
        std::int64_t last = 0;
        while (!finished) {
            std::int64_t done = 0, total = 0;
            f.GetProgress(done, total);
            if (done < last || done > 8192 || (total != 0 && total != 8192))
                ordered = false;
            last = done;
        }
    });
    Bytes bytes;
    const PvResult r = f.Read(bytes);
    // The watcher loops until this is set, so it must precede join. No ASSERT may stand between
    // starting the thread and joining it: an early return would destroy a joinable thread and
    // terminate the program.
    finished = true;
    watcher.join();
    ASSERT_TRUE(r.IsOK());
    EXPECT_TRUE(ordered);
    EXPECT_EQ(bytes, pattern(8192));
}

TEST_F(GenFile, FailuresAreCleanAndReported) {
    PvGenParameterArray* p = device_.parameters();
    PvGenFile f;
    ASSERT_TRUE(f.Open(p, "Config", PvGenFileModeRead).IsOK());
    // The parent folder does not exist, and the failed download must not create it.
    const std::string unwritable = (dir_ / "missing-folder" / "down.bin").string();
    EXPECT_EQ(f.ReadTo(unwritable).GetCode(), PvResult::Code::CANNOT_WRITE_FILE);
    EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
    f.Close();
    ASSERT_TRUE(f.Open(p, "Config", PvGenFileModeWrite).IsOK());
    EXPECT_EQ(f.WriteFrom(path("absent.bin")).GetCode(), PvResult::Code::CANNOT_OPEN_FILE);
    f.Close();

    // A device with no files at all must give an empty list.
    FileSystem none({});
    std::vector<PvString> files;
    EXPECT_FALSE(PvGenFile::IsSupported(nullptr));
    PvGenFile::GetFiles(none.parameters(), files);
    EXPECT_TRUE(files.empty());
}

} // namespace
