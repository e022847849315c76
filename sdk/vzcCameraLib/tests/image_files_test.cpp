// The camera library's image files (BMP, PNG, raw) and its debug file: exact bytes, refusals, a
// full disk.
#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/small_file_system.h"
#include "platform/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path temp_dir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("vzc-pixels-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<unsigned char> read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ImageFiles, BmpBytesAreExact) {
    const auto dir = temp_dir();
    const uint8_t data[] = {1, 2, 3, 4, 5, 6};
    const auto path = dir / "a.bmp";
    ASSERT_EQ(vzSaveToBmp(path.c_str(), 3, 2, 8, data), 0u);
    const auto bytes = read_all(path);
    ASSERT_EQ(bytes.size(), 54u + 1024u + 8u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 54 + 1024 + 8);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 54 + 1024);
    EXPECT_EQ(bytes[28], 8);
    EXPECT_EQ(bytes[46] | bytes[47] << 8, 256);
    EXPECT_EQ(bytes[54 + 4 * 200], 200);
    EXPECT_EQ(bytes[54 + 4 * 200 + 3], 0);
    // Bottom row first, each padded to four bytes.
    const std::vector<unsigned char> rows(bytes.begin() + 54 + 1024, bytes.end());
    EXPECT_EQ(rows, (std::vector<unsigned char>{4, 5, 6, 0, 1, 2, 3, 0}));
    errno = 0;
    EXPECT_EQ(vzSaveToBmp((dir / "no/such/dir/x.bmp").c_str(), 3, 2, 8, data), 0x800B0000u);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(vzSaveToBmp(nullptr, 3, 2, 8, data), 0x803B0000u);
    // 8-bit samples only: 3 x 16-bit colour, 64-bit or fewer than 8 bits per pixel write nothing.
    const uint8_t wide[3 * 2 * 8] = {};
    for (const uint8_t bits : {48, 64, 4, 1, 0}) {
        const auto refused = dir / ("bits" + std::to_string(bits) + ".bmp");
        EXPECT_EQ(vzSaveToBmp(refused.c_str(), 3, 2, bits, wide), 0x803B0000u) << int(bits);
        EXPECT_FALSE(std::filesystem::exists(refused)) << int(bits);
    }
    std::filesystem::remove_all(dir);
}

// A full disk: the bytes cannot be stored, which is a failed save (not a file that could not be
// opened), with the system's reason in errno and the earlier image left as it was.
TEST(ImageFiles, FullDiskIsAFailedSaveThatKeepsTheEarlierImage) {
    const platform::testing::TempDir folder("vzc-pixels-full");
    const auto& dir = folder.path;
    const platform::testing::SmallFileSystem full(dir, "16k");
    if (!full.mounted())
        GTEST_SKIP() << full.why_not();
    const std::vector<uint8_t> small(4 * 4, 7);
    const auto path = dir / "a.bmp";
    ASSERT_EQ(vzSaveToBmp(path.c_str(), 4, 4, 8, small.data()), 0u);
    const auto before = read_all(path);
    const std::vector<uint8_t> large(256 * 256, 9);
    errno = 0;
    EXPECT_EQ(vzSaveToBmp(path.c_str(), 256, 256, 8, large.data()), 0x800D0000u);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(read_all(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
}

// Where users keep their images: behind a symbolic link (also one whose file is missing), under
// two hard links, under a name of 254 bytes; each save lands in the file the user meant.
TEST(ImageFiles, SavesKeepLinksAndLongNames) {
    namespace fs = std::filesystem;
    const platform::testing::TempDir folder("vzc-pixels-links");
    const fs::path& dir = folder.path;
    fs::create_directories(dir / "images");
    const uint8_t data[] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(vzSaveToBmp((dir / "images/kept.bmp").c_str(), 3, 2, 8, data), 0u);
    const auto bmp = read_all(dir / "images/kept.bmp");
    fs::create_symlink("images/kept.bmp", dir / "link.bmp");
    fs::create_symlink("images/missing.raw", dir / "dangling.raw");
    std::ofstream(dir / "images/pair.raw") << "old";
    fs::create_hard_link(dir / "images/pair.raw", dir / "other-name.raw");
    const std::string long_name = std::string(250, 'f') + ".bmp";

    std::ofstream(dir / "images/kept.bmp") << "old";
    ASSERT_EQ(vzSaveToBmp((dir / "link.bmp").c_str(), 3, 2, 8, data), 0u);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(read_all(dir / "images/kept.bmp"), bmp);
    ASSERT_EQ(vzSaveToBinary(data, 0x01080001, 6, (dir / "dangling.raw").c_str()), 0u);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.raw"));
    EXPECT_EQ(read_all(dir / "images/missing.raw"), std::vector<unsigned char>(data, data + 6));
    ASSERT_EQ(vzSaveToBinary(data, 0x01080001, 6, (dir / "images/pair.raw").c_str()), 0u);
    EXPECT_EQ(read_all(dir / "other-name.raw"), std::vector<unsigned char>(data, data + 6));
    EXPECT_EQ(fs::hard_link_count(dir / "other-name.raw"), 2u);
    ASSERT_EQ(vzSaveToBmp((dir / long_name).c_str(), 3, 2, 8, data), 0u);
    EXPECT_EQ(read_all(dir / long_name), bmp);
    // Nothing temporary is left anywhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 5);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "images"), {}), 3);
}

TEST(ImageFiles, PngAndRawFilesRoundTrip) {
    const auto dir = temp_dir();
    const uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    const auto png = dir / "a.png";
    ASSERT_EQ(vzSaveToPNG(png.c_str(), 2, 1, 8, 3, rgb), 0u);
    const auto bytes = read_all(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[25], 2); // colour type RGB in the header chunk
    EXPECT_EQ(vzSaveToPNG(png.c_str(), 2, 1, 3, 2, rgb), 0x800D0000u);
    // The colour type asked for is the one stored, also where the encoder could pick a smaller
    // one (a palette or grey for an image of grey pixels).
    const uint8_t grey_rgb[] = {7, 7, 7, 7, 7, 7};
    const struct { uint8_t colour_type, stored; } types[] = {{2, 2}, {3, 2}};
    for (const auto& t : types) {
        ASSERT_EQ(vzSaveToPNG(png.c_str(), 2, 1, 8, t.colour_type, grey_rgb), 0u);
        const auto stored = read_all(png);
        ASSERT_GT(stored.size(), 25u);
        EXPECT_EQ(stored[24], 8) << int(t.colour_type); // bit depth
        EXPECT_EQ(stored[25], t.stored) << int(t.colour_type);
    }

    const auto raw = dir / "a.raw";
    ASSERT_EQ(vzSaveToBinary(rgb, 0x01080001, 6, raw.c_str()), 0u);
    uint8_t back[6] = {};
    ASSERT_EQ(vzLoadFromBinary(back, 0x01080001, 6, raw.c_str()), 0u);
    EXPECT_EQ(0, memcmp(back, rgb, 6));
    EXPECT_EQ(vzSaveToBinary(rgb, 0x99999999u, 6, raw.c_str()), 0x803B0000u);
    EXPECT_EQ(vzLoadFromBinary(back, 0x01080001, 6, (dir / "none").c_str()), 0x800B0000u);
    std::ofstream(dir / "empty").close();
    EXPECT_EQ(vzLoadFromBinary(back, 0x01080001, 6, (dir / "empty").c_str()), 0x800E0000u);
    std::filesystem::remove_all(dir);
}

// The debug file lives in the user's state folder, is opened once, and never through a link.
TEST(DebugFile, OpensOnceInTheStateFolderAndNotThroughALink) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vzc-debug-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "vz");
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string restore = saved != nullptr ? saved : "";
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    const auto target = dir / "elsewhere.txt";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir / "vz" / "debug.txt");
    EXPECT_EQ(initDebugFile(), nullptr);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");

    std::filesystem::remove(dir / "vz" / "debug.txt");
    FILE* first = initDebugFile();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(initDebugFile(), first);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "vz" / "debug.txt"));
    EXPECT_EQ(closeDebugFile(), 0);
    if (saved != nullptr)
        setenv("XDG_STATE_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    std::filesystem::remove_all(dir);
}

} // namespace
