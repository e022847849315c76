// Pixel kernels of the camera library (unpacking, packing, shifts, debayering) and its BMP files.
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
#include <random>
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

TEST(Pixels, UnpackingWorksInWholeGroups) {
    const uint8_t packed10[] = {0xFF, 0x13, 0x00, 0x80, 0x21, 0x40};
    uint16_t out[4] = {};
    ASSERT_EQ(vzUnpackMono10Packed(packed10, out, 0, 0, 3), 0u);
    EXPECT_EQ(out[0], 0x3FF);
    EXPECT_EQ(out[1], 0x001);
    EXPECT_EQ(out[2], (0x80 << 2) | 1);
    EXPECT_EQ(out[3], (0x40 << 2) | 2);

    // Eight Mono10p pixels from ten bytes, against a bit-by-bit reference.
    uint8_t p[10];
    std::mt19937 rng(7);
    for (auto& b : p)
        b = static_cast<uint8_t>(rng());
    uint16_t px[8];
    ASSERT_EQ(vzUnpackMono10p(p, px, 0, 0, 8), 0u);
    for (int i = 0; i < 8; ++i) {
        unsigned v = 0;
        for (int bit = 0; bit < 10; ++bit) {
            const int n = i * 10 + bit;
            v |= ((p[n / 8] >> (n % 8)) & 1u) << bit;
        }
        EXPECT_EQ(px[i], v) << i;
    }
    const uint8_t p12[] = {0x12, 0x34, 0x56};
    uint16_t a[2], b[2];
    vzUnpackMono12Packed(p12, a, 0, 0, 2);
    vzUnpackMono12p(p12, b, 0, 0, 2);
    EXPECT_EQ(a[0], 0x124);
    EXPECT_EQ(a[1], 0x563);
    EXPECT_EQ(b[0], 0x412);
    EXPECT_EQ(b[1], 0x563);
    EXPECT_EQ(vzUnpackMono12p(nullptr, b, 0, 0, 2), 0x803B0000u);
}

TEST(Pixels, PackingRoundTripsThroughUnpacking) {
    const uint16_t two[] = {0x3FF, 0x001};
    uint8_t bytes[3];
    ASSERT_EQ(vzPackMono10Unpacked(two, bytes, 2), 0u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x13);
    EXPECT_EQ(bytes[2], 0x00);
    std::vector<uint16_t> v10(64), v12(64);
    std::mt19937 rng(3);
    for (size_t i = 0; i < v10.size(); ++i) {
        v10[i] = rng() & 0x3FF;
        v12[i] = rng() & 0xFFF;
    }
    std::vector<uint8_t> packed(96);
    std::vector<uint16_t> back(64);
    vzPackMono10Unpacked(v10.data(), packed.data(), 64);
    vzUnpackMono10Packed(packed.data(), back.data(), 0, 0, 64);
    EXPECT_EQ(back, v10);
    vzPackMono12Unpacked(v12.data(), packed.data(), 64);
    vzUnpackMono12Packed(packed.data(), back.data(), 0, 0, 64);
    EXPECT_EQ(back, v12);
    const uint8_t small[] = {0xFF, 0x01};
    uint8_t bytes2[3];
    vzPackMono10Unpacked2(small, bytes2, 2);
    EXPECT_EQ(bytes2[0], 0x3F);
    EXPECT_EQ(bytes2[1], 0x13);
}

TEST(Pixels, ShiftsAndGreyMatchTheirDefinitions) {
    std::vector<uint16_t> src(37);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i * 1777);
    std::vector<uint8_t> d8(37);
    std::vector<uint16_t> d16(37);
    vzMono10ToMono8(src.data(), d8.data(), 37);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(d8[i], (src[i] >> 2) & 0xFF);
    vzMono16ToMono12(src.data(), d16.data(), 37);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(d16[i], src[i] >> 4);
    const uint16_t edge[] = {0x3FF, 0x400};
    uint8_t e8[2];
    vzMono10ToMono8(edge, e8, 2);
    EXPECT_EQ(e8[0], 0xFF);
    EXPECT_EQ(e8[1], 0x00);

    const uint8_t rgb[] = {255, 255, 255, 100, 0, 0, 0, 100, 0, 0, 0, 100};
    uint8_t grey[4];
    ASSERT_EQ(vzRGB8ToMono8(rgb, grey, 12), 0u);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], 29);
    EXPECT_EQ(grey[2], 58);
    EXPECT_EQ(grey[3], 11);
    EXPECT_FLOAT_EQ(vzGetPixelSizeBytes(0x010C0004), 1.5f);
}

TEST(Pixels, BilinearDebayeringFollowsTheNeighbourRules) {
    const uint8_t rg[] = {100, 50, 60, 200};
    uint8_t out[12];
    ASSERT_EQ(vzDebayerBilinear8(rg, out, 2, 2, 0x01080009), 0u);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 55);
    EXPECT_EQ(out[2], 200);
    // G in the R row: R from its horizontal, B from its vertical neighbour.
    EXPECT_EQ(out[3], 100);
    EXPECT_EQ(out[4], 50);
    EXPECT_EQ(out[5], 200);
    EXPECT_EQ(vzDebayerBilinear8(rg, out, 2, 2, 0x01080001), 0x803B0000u);

    // Inside a 4x4 BayerGB image, the B pixel at (1,2)... compare with direct formulas.
    uint16_t s[16];
    for (int i = 0; i < 16; ++i)
        s[i] = static_cast<uint16_t>(40 * i + 3);
    uint16_t o10[48];
    ASSERT_EQ(vzDebayerBilinear10(s, o10, 4, 4, 0x0110000E, 0x02300018), 0u);
    // GB pattern: (1,1) is a G pixel in an R row (odd row): R = H, B = V.
    const int i = 1 * 4 + 1;
    EXPECT_EQ(o10[3 * i], (s[i - 1] + s[i + 1]) >> 1);
    EXPECT_EQ(o10[3 * i + 1], s[i]);
    EXPECT_EQ(o10[3 * i + 2], (s[i - 4] + s[i + 4]) >> 1);
    // (2,1) is an R pixel inside: G = (V + H) >> 1, B = diagonal mean.
    const int j = 1 * 4 + 2;
    const unsigned hh = (s[j - 1] + s[j + 1]) >> 1, vv = (s[j - 4] + s[j + 4]) >> 1;
    EXPECT_EQ(o10[3 * j + 1], (hh + vv) >> 1);
    EXPECT_EQ(o10[3 * j + 2], (s[j - 5] + s[j - 3] + s[j + 3] + s[j + 5]) / 4);
    uint8_t o8[48];
    ASSERT_EQ(vzDebayerBilinear10(s, o8, 4, 4, 0x0110000E, 0x02180014), 0u);
    EXPECT_EQ(o8[3 * j], o10[3 * j] >> 2);
    // An unknown output type writes nothing and is refused by both methods.
    uint8_t untouched[48];
    std::memset(untouched, 0xA5, sizeof untouched);
    std::memcpy(o8, untouched, sizeof o8);
    EXPECT_EQ(vzDebayerBilinear10(s, o8, 4, 4, 0x0110000E, 0x1234), 0x803B0000u);
    EXPECT_EQ(vzDebayerNearestNeighbor10(s, o8, 4, 4, 0x0110000E, 0x1234), 0x803B0000u);
    EXPECT_EQ(std::memcmp(o8, untouched, sizeof o8), 0);
}

TEST(Pixels, NearestNeighbourCopiesWithinCells) {
    const uint8_t rg[] = {100, 50, 60, 200};
    uint8_t out[12];
    ASSERT_EQ(vzDebayerNearestNeighbor8(rg, out, 2, 2, 0x01080009), 0u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(out[3 * p], 100);
        EXPECT_EQ(out[3 * p + 2], 200);
    }
    EXPECT_EQ(out[1], 50); // R takes the G of its cell row
    EXPECT_EQ(out[4], 50);
    EXPECT_EQ(out[7], 60);
    EXPECT_EQ(out[10], 60); // B takes the G of its cell row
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

TEST(Pixels, SinglePixelAccessStaysInsideTheBuffer) {
    uint8_t data[6] = {};
    ASSERT_EQ(vzSetPixelPackMono10(data, 0, 0, 6, 1, 1, 0x3FF, 0x001), 0u);
    EXPECT_EQ(data[3], 0xFF);
    EXPECT_EQ(vzSetPixelPackMono10(data, 0, 0, 6, 2, 1, 1, 1), 0x803B0000u);
    uint16_t v = 0;
    EXPECT_EQ(vzGetPixelUnpackMono10(data, 0, 0, 6, 5, 1, &v), 0x803B0000u);
    ASSERT_EQ(vzGetPixelUnpackMono10(data, 0, 0, 6, 3, 1, &v), 0u);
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
