// The library's file readers given what is no readable file (a FIFO, a folder, random bytes, a
// file of another user), and its writers on a full disk: each returns at once with its code,
// and what was there stays as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "acquire/frame.h"
#include "acquire/range_map.h"
#include "acquire/spot_map.h"
#include "lens_lut.h"
#include "metric_config.h"
#include "platform/noise_bytes.h"
#include "platform/other_user.h"
#include "platform/regular_file.h"
#include "platform/small_file_system.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using acquire_test::StaleRecord;
using orv3d::core::Frame;
using orv3d::core::MetricConfig;
using orv3d::core::RangeMap;
using orv3d::core::SpotMap;

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the function returns. An existing file is replaced.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The fallback text differs from everything written here, so a file that cannot be read fails a
// comparison instead of passing as an empty one.
std::string ReadAll(const fs::path& path) {
    return platform::read_regular_file(path).value_or("<unreadable>");
}

// One reader: its code for `path` (negative) or 0, with what it made released again.
struct Reader {
    const char* name;
    std::function<int(const std::string& path)> read;
};

// The readers report failure in different ways, and each entry brings its own down to one int. The
// order matters: the expected codes below are listed in it, and entry 0 is used by itself as the
// frame reader.
const Reader kReaders[] = {
    {"frame",
     [](const std::string& path) {
         Frame* frame = nullptr;
         orv3d_error e = StaleRecord();
         const int rc = orv3d_frame_new_from_file(path.c_str(), &frame, &e);
         // The pointer starts as null, so this releases just what the call really made.
         if (frame != nullptr)
             orv3d_frame_release(frame, nullptr);
         return rc;
     }},
    {"range map",
     [](const std::string& path) {
         RangeMap* map = nullptr;
         orv3d_error e = StaleRecord();
         const int rc = orv3d_range_map_new_from_file(path.c_str(), &map, nullptr, &e);
         if (map != nullptr)
             orv3d_range_map_release(map, nullptr);
         return rc;
     }},
    {"spot map",
     [](const std::string& path) {
         SpotMap* map = nullptr;
         orv3d_error e = StaleRecord();
         const int rc = orv3d_spot_map_new_from_file(path.c_str(), &map, &e);
         if (map != nullptr)
             orv3d_spot_map_release(map, nullptr);
         return rc;
     }},
    {"metric file",
     [](const std::string& path) {
         // This reader reports by exception. The code is taken from the orv3d::Error, and any
         // other exception would leave the lambda and fail the test.
         try {
             MetricConfig config(path);
             return 0;
         } catch (const orv3d::Error& e) {
             return e.code();
         }
     }},
    {"lens table",
     [](const std::string& path) {
         // load only says yes or no and explains itself in why, which is dropped here, so every
         // failure becomes -1.
         orv3d::LensLut lut(4, 4);
         std::string why;
         return lut.load(path, why) ? 0 : -1;
     }},
};

TEST(FileFaults, ReadersRefuseWhatIsNoReadableFileAtOnce) {
    acquire_test::TempDir dir;
    fs::create_directory(dir.path / "folder.png");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. A reader that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((dir.path / "fifo.png").c_str(), 0600), 0);
    const std::string noise = platform::testing::noise_bytes(5000);
    WriteAll(dir.path / "noise.png", noise);
    const struct {
        const char* file;
        int frame, range_map, spot_map, metric, lens; // the code of each reader
    } cases[] = {
        {"folder.png", -5, -5, -1, -5, -1},
        {"fifo.png", -5, -5, -1, -5, -1},
        {"noise.png", -5, -5, -2, -5, -1}, // sizes no map can have: -2
    };
    for (const auto& c : cases) {
        // Same order as kReaders, so that index r means the same reader in both.
        const int expected[] = {c.frame, c.range_map, c.spot_map, c.metric, c.lens};
        for (size_t r = 0; r < std::size(kReaders); ++r) {
            SCOPED_TRACE(std::string(kReaders[r].name) + " of " + c.file);
            EXPECT_EQ(kReaders[r].read(dir / c.file), expected[r]);
        }
    }
    EXPECT_EQ(fs::status(dir.path / "fifo.png").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(dir.path / "folder.png"));
    EXPECT_EQ(ReadAll(dir.path / "noise.png"), noise);

    // A sound image of a user who may not read it is refused to another user.
    Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(8, 8, 1, &frame, nullptr), 0);
    const std::string locked = dir / "locked.png";
    ASSERT_EQ(orv3d_frame_save_to_file(frame, locked.c_str(), nullptr), 0);
    orv3d_frame_release(frame, nullptr);
    // Shows that the image loads while access is allowed, so that the refusals below can only come
    // from the permissions.
    ASSERT_EQ(kReaders[0].read(locked), 0);
    // The checks above have already run and count. Only the part that needs a second user is
    // skipped.
    if (!platform::testing::can_run_as_other_user())
        GTEST_SKIP() << "needs root to read a file as another user";
    // The folder is opened up while the file itself is left to its owner with mode 0600, so it is
    // the file that refuses the other user and not the way to it.
    platform::testing::open_to_others(dir.path);
    ::chmod(locked.c_str(), 0600);
    const std::string before = ReadAll(locked);
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        // The code is passed on negated, so -5 arrives as 5 and -1 as 1. The spot map and lens
        // table readers answer 1 here, the other three 5.
        EXPECT_EQ(platform::testing::run_as_other_user([&] { return -reader.read(locked); }),
                  std::string(reader.name) == "spot map" || std::string(reader.name) == "lens table"
                      ? 1
                      : 5);
    }
    EXPECT_EQ(ReadAll(locked), before);
}

// On a disk with no room left every writer fails whole: the old file stays byte for byte and no
// temporary file is left beside it.
TEST(FileFaults, WritersOnAFullDiskKeepTheOldFile) {
    acquire_test::TempDir dir;
    // Declared after dir and therefore destroyed before it, so the small file system is gone by
    // the time the folder is cleaned up.
    const platform::testing::SmallFileSystem small(dir.path, "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.why_not();
    // 300 * 300 is 90000 pixels, more than the 65536 bytes of the whole disk even at one byte
    // each.
    Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(300, 300, 1, &frame, nullptr), 0);
    RangeMap* range = nullptr;
    ASSERT_EQ(orv3d_range_map_new(300, 300, &range, nullptr), 0);
    // Rows are taken one by one so that the map has contents to save. Releasing p gives up only
    // this reference, and the row stays in the map.
    for (int i = 0; i < 300; ++i) {
        orv3d::core::Profile* p = nullptr;
        orv3d_range_map_get_new_profile(range, &p, nullptr);
        orv3d_profile_release(p, nullptr);
    }
    SpotMap* spots = nullptr;
    ASSERT_EQ(orv3d_spot_map_new(300, 300, 1, &spots, nullptr), 0);
    for (int i = 0; i < 100; ++i) {
        double* row = nullptr;
        orv3d_spot_map_get_new_profile(spots, &row, nullptr);
    }
    const struct {
        const char* file;
        std::function<int(const std::string&)> write;
    } writers[] = {
        {"frame.bmp",
         [&](const std::string& p) { return orv3d_frame_save_to_file(frame, p.c_str(), nullptr); }},
        {"frame.tif",
         [&](const std::string& p) { return orv3d_frame_save_to_file(frame, p.c_str(), nullptr); }},
        {"map.arm",
         [&](const std::string& p) {
             return orv3d_range_map_save_to_file(range, p.c_str(), nullptr);
         }},
        {"spots",
         [&](const std::string& p) {
             return orv3d_spot_map_save_to_file(spots, p.c_str(), nullptr);
         }},
    };
    const std::string old = "the old file";
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        // The old file has to be written while there is still room. The disk is filled only
        // afterwards, so the writer under test is the first to meet the shortage.
        WriteAll(dir.path / w.file, old);
        platform::testing::fill_file_system(dir.path);
        EXPECT_LT(w.write(dir / w.file), 0);
        EXPECT_EQ(ReadAll(dir.path / w.file), old);
        // The filler goes before the folder is listed, because its own name starts with a dot and
        // would be taken for a leftover temporary file. Removing it also makes room for the next
        // round's old file.
        fs::remove(dir.path / ".filler");
        for (const auto& e : fs::directory_iterator(dir.path))
            EXPECT_EQ(e.path().filename().string().front() == '.', false) << e.path();
    }
    orv3d_frame_release(frame, nullptr);
    orv3d_range_map_release(range, nullptr);
    orv3d_spot_map_release(spots, nullptr);
}

} // namespace
