// Range map files: the written version 4 read back bit-exactly, hand-made files of every version
// read, and malformed files refused with their texts.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquire/range_map.h"
#include "metric_config.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

using acquire_test::StaleRecord;
using orv3d::core::MetricConfig;
using orv3d::core::Profile;
using orv3d::core::RangeMap;

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The length is passed on its own, so zero bytes in the headers and the TIFF data are written like
// the rest.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A TIFF of a w x h float image whose pixel (row y from the top, column x) is value(x, y).
template <class F>
std::string FloatTiff(int w, int h, F value, FREE_IMAGE_TYPE type = FIT_FLOAT, int flags = 0) {
    FIBITMAP* dib = FreeImage_AllocateT(type, w, h, type == FIT_FLOAT ? 32 : 16);
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (type == FIT_FLOAT)
                reinterpret_cast<float*>(line)[x] = value(x, y);
            else
                reinterpret_cast<uint16_t*>(line)[x] = static_cast<uint16_t>(value(x, y));
        }
    }
    FIMEMORY* mem = FreeImage_OpenMemory();
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_TIFF, dib, mem, flags));
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(mem, &data, &size);
    // The data belongs to the memory stream, so it is copied before the stream is closed.
    std::string bytes(reinterpret_cast<char*>(data), size);
    FreeImage_CloseMemory(mem);
    FreeImage_Unload(dib);
    return bytes;
}

// The value names its place: Cell(3, 5) is 503.25 and Cell(5, 3) is 305.25, so swapped rows and
// columns show. The quarter is exact in a float, and column numbers up to 99 cannot run into the
// next row.
float Cell(int x, int y) {
    return static_cast<float>(100 * y + x) + 0.25f;
}

// Holds what a load hands out and releases it at the end of the scope, also when an assertion
// leaves the test early. The error starts out stale, so a successful load has to clear it.
struct Loaded {
    RangeMap* map = nullptr;
    MetricConfig* metric = nullptr;
    orv3d_error err = StaleRecord();
    int rc = 0;
    ~Loaded() {
        if (map != nullptr)
            orv3d_range_map_release(map, nullptr);
        if (metric != nullptr)
            orv3d_metric_config_release(metric, nullptr);
    }
};

void Load(const std::string& path, Loaded& l, bool want_metric = false) {
    // A null metric pointer is allowed and means that the caller does not want the metric.
    l.rc = orv3d_range_map_new_from_file(path.c_str(), &l.map, want_metric ? &l.metric : nullptr,
                                         &l.err);
}

std::vector<float> Row(RangeMap* map, int i) {
    Profile* p = nullptr;
    EXPECT_EQ(orv3d_range_map_get_profile(map, i, &p, nullptr), 0);
    float* v = nullptr;
    orv3d_profile_get_values(p, &v, nullptr);
    // The pointer leads to the profile's own values, so they are copied out before the profile is
    // released.
    std::vector<float> row(v, v + orv3d_profile_get_length(p, nullptr));
    orv3d_profile_release(p, nullptr);
    return row;
}

// The value of a SHORT or LONG tag with one value in the first directory of the TIFF that
// starts at `tiff` within `bytes`; -1 when the tag is missing.
int64_t TiffTag(const std::string& bytes, size_t tiff, uint16_t tag) {
    // II marks little-endian data; otherwise the number is read as big-endian. The bytes 01 02
    // give 0x0201 in the first case and 0x0102 in the second. Offsets count from the start of the
    // TIFF, not of the file around it.
    const bool le = bytes.compare(tiff, 2, "II") == 0;
    auto number = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t byte = static_cast<uint8_t>(bytes.at(tiff + at + i));
            v |= le ? byte << (8 * i) : byte << (8 * (n - 1 - i));
        }
        return v;
    };
    const size_t ifd = number(4, 4);
    const size_t entries = number(ifd, 2);
    for (size_t i = 0; i < entries; ++i) {
        // After the two-byte entry count come entries of 12 bytes: tag at 0, type at 2, number of
        // values at 4 and the value itself at 8.
        const size_t e = ifd + 2 + 12 * i;
        if (number(e, 2) != tag)
            continue;
        EXPECT_EQ(number(e + 4, 4), 1u) << "tag " << tag << " holds one value";
        // A SHORT fills just the first two bytes of its four-byte field. Reading four would give
        // the wrong number in a big-endian file, where 37 would come out as 37 * 65536.
        return static_cast<int64_t>(number(e + 2, 2) == 3 ? number(e + 8, 2)
                                                          : number(e + 8, 4)); // SHORT or LONG
    }
    return -1;
}

// A little-endian float TIFF of one strip, its directory ahead of the data, that claims
// width x height values coded by Deflate in `strip`.
std::string OneStripTiff(uint32_t width, uint32_t height, const std::string& strip) {
    // The length is given because the zero byte would otherwise end the literal after three
    // characters.
    std::string t("II*\0", 4);
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            t.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(8, 4);
    // TIFF wants the tags in ascending order. The strip offset, tag 273, is put in by the loop
    // below, since it depends on the number of entries here.
    const std::pair<uint16_t, uint32_t> tags[] = {
        {256, width}, {257, height}, {258, 32},
        {259, 32946}, {262, 1},      {273, 0},
        {277, 1},     {278, height}, {279, uint32_t(strip.size())},
        {339, 3}};
    // The strip follows the header, the entry count, ten entries and the end marker: 8 + 2 + 120 +
    // 4 = 134.
    const uint32_t data = 8 + 2 + 12 * std::size(tags) + 4;
    put(std::size(tags), 2);
    for (const auto& [tag, value] : tags) {
        const bool shorts = tag == 258 || tag == 259 || tag == 262 || tag == 277 || tag == 339;
        put(tag, 2);
        // Type 3 is SHORT and 4 is LONG. The value is written as four bytes either way: with the
        // low byte first, a SHORT lands in the first two bytes and the rest is zero.
        put(shorts ? 3 : 4, 2);
        put(1, 4);
        put(tag == 273 ? data : value, 4);
    }
    put(0, 4);
    return t + strip;
}

std::string Quoted(const char* format, const std::string& path) {
    // A text beyond 511 characters is cut, so the path has to stay short enough for the
    // comparison.
    char text[512];
    std::snprintf(text, sizeof text, format, path.c_str());
    return text;
}

} // namespace

TEST(RangeMapFile, SavedMapReadsBackBitExactly) {
    acquire_test::TempDir dir;
    RangeMap* map = nullptr;
    // Room for 100 profiles, of which 40 get filled: the file holds just the filled ones, and the
    // map read back has a capacity of 40.
    ASSERT_EQ(orv3d_range_map_new(37, 100, &map, nullptr), 0);
    const uint32_t specials[] = {0x7FC00001u, 0xFF800000u, 0x80000000u, 0x00000001u, 0x7F7FFFFFu};
    for (int i = 0; i < 40; ++i) {
        Profile* p = nullptr;
        orv3d_range_map_get_new_profile(map, &p, nullptr);
        float* v = nullptr;
        orv3d_profile_get_values(p, &v, nullptr);
        for (int j = 0; j < 37; ++j)
            v[j] = std::sin(static_cast<float>(i * 37 + j)) * 1000;
        // memcpy keeps the exact bits, and the place moves along with the profile: profile 38 puts
        // specials[3] at value 1.
        std::memcpy(&v[i % 37], &specials[i % 5], 4); // NaN payloads, -inf, -0, denormals
        orv3d_profile_release(p, nullptr);
    }
    const std::string path = dir / "scan.arm";
    WriteAll(path, "old contents");
    orv3d_error e = StaleRecord();
    // The capture has to end before the first assertion on the result, which could otherwise leave
    // the test with stderr still redirected.
    testing::internal::CaptureStderr();
    const int saved = orv3d_range_map_save_to_file(map, path.c_str(), &e);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no message of the TIFF library";
    ASSERT_EQ(saved, 0) << e.message;
    EXPECT_EQ(e.code, 0);
    const std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("ARM\n004\n"));
    // Both byte orders are accepted. The length 4 keeps the zero byte in the compared text.
    const bool le = bytes.compare(8, 4, std::string("II*\0", 4)) == 0;
    const bool be = bytes.compare(8, 4, std::string("MM\0*", 4)) == 0;
    EXPECT_TRUE(le || be);
    // One 32-bit IEEE float sample per pixel, Deflate under its code 32946, profiles as rows.
    EXPECT_EQ(TiffTag(bytes, 8, 256), 37);    // width
    EXPECT_EQ(TiffTag(bytes, 8, 257), 40);    // height
    EXPECT_EQ(TiffTag(bytes, 8, 258), 32);    // bits per sample
    EXPECT_EQ(TiffTag(bytes, 8, 259), 32946); // compression
    EXPECT_EQ(TiffTag(bytes, 8, 277), 1);     // samples per pixel
    EXPECT_EQ(TiffTag(bytes, 8, 339), 3);     // sample format: floating point

    Loaded l;
    Load(path, l, true);
    ASSERT_EQ(l.rc, 0) << l.err.message;
    EXPECT_EQ(l.err.code, 0);
    EXPECT_EQ(l.metric, nullptr);
    EXPECT_EQ(orv3d_range_map_get_profiles_length(l.map, nullptr), 37);
    EXPECT_EQ(orv3d_range_map_count_profiles(l.map, nullptr), 40);
    EXPECT_EQ(orv3d_range_map_max_profiles(l.map, nullptr), 40);
    for (int i = 0; i < 40; ++i) {
        const std::vector<float> a = Row(map, i);
        const std::vector<float> b = Row(l.map, i);
        // Compared as bytes, because NaN differs from itself and -0 equals 0 under ==.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), 37 * 4), 0) << "row " << i;
    }
    orv3d_range_map_release(map, nullptr);
}

TEST(RangeMapFile, FailedSavesKeepTheOldFile) {
    acquire_test::TempDir dir;
    RangeMap* map = nullptr;
    ASSERT_EQ(orv3d_range_map_new(4, 4, &map, nullptr), 0);
    orv3d_error e = StaleRecord();
    const std::string path = dir / "kept.arm";
    WriteAll(path, "the previous scan");
    // A map without a profile cannot be saved, and the refusal must leave the old file as it was.
    EXPECT_EQ(orv3d_range_map_save_to_file(map, path.c_str(), &e), -2);
    EXPECT_STREQ(e.message, "Cannot allocate enough memory");
    EXPECT_EQ(ReadAll(path), "the previous scan");

    Profile* p = nullptr;
    // With one profile in the map, the saves below get past that check and fail at the file
    // instead.
    orv3d_range_map_get_new_profile(map, &p, nullptr);
    orv3d_profile_release(p, nullptr);
    const std::string missing = dir / "no-such-folder/x.arm";
    EXPECT_EQ(orv3d_range_map_save_to_file(map, missing.c_str(), &e), -5);
    EXPECT_EQ(e.message, Quoted("Cannot open and create file \"%s\"", missing));
    // A folder in the way of the new file: it cannot be created there, and the folder stays.
    const std::string folder = dir / "folder.arm";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(orv3d_range_map_save_to_file(map, folder.c_str(), &e), -5);
    EXPECT_EQ(e.message, Quoted("Cannot open and create file \"%s\"", folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A file that is created but cannot take the bytes (as on a full disk).
    {
        const acquire_test::FileSizeLimit limit(16);
        EXPECT_EQ(orv3d_range_map_save_to_file(map, path.c_str(), &e), -5);
    }
    EXPECT_EQ(e.message, Quoted("Cannot write the image data to the file \"%s\"", path));
    EXPECT_EQ(ReadAll(path), "the previous scan");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              2); // no temporary file is left behind
    EXPECT_EQ(orv3d_range_map_save_to_file(nullptr, path.c_str(), &e), -13);
    orv3d_range_map_release(map, nullptr);
}

TEST(RangeMapFile, EveryVersionIsRead) {
    acquire_test::TempDir dir;
    // Versions 0 to 3 hold the profiles as image columns: 20 columns of 30 rows give 20
    // profiles of 30 values; version 4 holds them as rows.
    const std::string columns = FloatTiff(20, 30, Cell);
    struct Case {
        std::string header;
        int profiles;
        int length;
        bool transposed;
    };
    // 22 numbers: the step, 12 projection values and 9 back projection values. The word behind
    // them is ignored, and padding brings the text to the 441 bytes that the version 2 block takes
    // up.
    std::string metric_text = "2.5 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 extra";
    metric_text.resize(441, ' ');
    // The version takes four bytes after the signature and may have leading blanks or end at a
    // zero byte. Then 481 bytes are skipped for version 0 and 961 for version 1, 441 hold the
    // metric for version 2, and version 3 has one line of text. Version 4 has nothing before the
    // image.
    const Case cases[] = {
        {"ARM\n000\n" + std::string(481, 'x'), 20, 30, true},
        {"ARM\n001\n" + std::string(961, '\0'), 20, 30, true},
        {"ARM\n002\n" + metric_text, 20, 30, true},
        {"ARM\n003\nany text up to the line end\n", 20, 30, true},
        {std::string("ARM\n  4\n"), 30, 20, false},
        {std::string("ARM\n4\0zz", 8), 30, 20, false},
        {"ARM\n-1\n\n", 20, 30, true}, // a negative version reads like version 3 without metadata
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("v" + std::to_string(n++) + ".arm");
        WriteAll(path, c.header + columns);
        Loaded l;
        Load(path, l, true);
        ASSERT_EQ(l.rc, 0) << c.header.substr(0, 8) << ": " << l.err.message;
        EXPECT_EQ(orv3d_range_map_count_profiles(l.map, nullptr), c.profiles);
        EXPECT_EQ(orv3d_range_map_get_profiles_length(l.map, nullptr), c.length);
        const std::vector<float> p0 = Row(l.map, 0);
        const std::vector<float> p3 = Row(l.map, 3);
        if (c.transposed) {
            // Profile r is column r read from the top.
            EXPECT_EQ(p0[0], Cell(0, 0));
            EXPECT_EQ(p0[29], Cell(0, 29));
            EXPECT_EQ(p3[5], Cell(3, 5));
        } else {
            EXPECT_EQ(p0[19], Cell(19, 0));
            EXPECT_EQ(p3[5], Cell(5, 3));
        }
        if (c.header.compare(0, 8, "ARM\n002\n") == 0) {
            ASSERT_NE(l.metric, nullptr);
            EXPECT_EQ(l.metric->step[0], 2.5f);
            EXPECT_EQ(l.metric->step[1], 0.0f);
            EXPECT_EQ(l.metric->projection[0][0], 1.0f);
            EXPECT_EQ(l.metric->projection[3][2], 12.0f);
            EXPECT_EQ(l.metric->back_projection[2][2], 21.0f);
            // The version 2 block has neither factor nor limits, so both keep their defaults.
            EXPECT_EQ(l.metric->factor, 1.0f);
            EXPECT_EQ(l.metric->limits[7], orv3d::core::kNoLimit);
        } else {
            EXPECT_EQ(l.metric, nullptr);
        }
    }
}

TEST(RangeMapFile, OtherTiffLayoutsAreAccepted) {
    acquire_test::TempDir dir;
    for (int flags : {TIFF_NONE, TIFF_LZW, TIFF_ADOBE_DEFLATE}) {
        const std::string path = dir / "layout.arm";
        WriteAll(path, "ARM\n004\n" + FloatTiff(9, 7, Cell, FIT_FLOAT, flags));
        Loaded l;
        Load(path, l);
        ASSERT_EQ(l.rc, 0) << flags << ": " << l.err.message;
        EXPECT_EQ(Row(l.map, 6)[8], Cell(8, 6));
    }
}

TEST(RangeMapFile, MalformedFilesAreRefused) {
    acquire_test::TempDir dir;
    const std::string image = FloatTiff(4, 3, Cell);
    // 21 numbers, one fewer than the metric needs, in a block of the full 441 bytes: it is
    // complete to read but cannot be understood.
    std::string short_metric = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21";
    short_metric.resize(441, '\0');
    struct Case {
        std::string bytes;
        int code;
        const char* text;
    };
    // The cases move forward through the file, from signature and version to metric, size and
    // image. The literal with the zero byte is split so that the digits after it are not taken
    // into the octal escape. A null text leaves the message unchecked.
    const Case cases[] = {
        {"AR", -5, "Cannot read the signature in the file \"%s\""},
        {"ARMX004\n" + image, -5, "Wrong signature in the file \"%s\""},
        {"ARM\n00", -5, "Cannot read the version in the file \"%s\""},
        {"ARM\nabcd" + image, -5, "Cannot read the version in the file \"%s\""},
        {std::string("ARM\n\0"
                     "004",
                     8) +
             image,
         -5, "Cannot read the version in the file \"%s\""},
        {"ARM\n005\n" + image, -5, "Unsupported version 5 in the file \"%s\""},
        {"ARM\n002\n" + std::string(100, ' '), -5,
         "Cannot read the metric config in the file \"%s\""},
        {"ARM\n002\n" + short_metric + image, -5,
         "Cannot understand the metric config in the file \"%s\""},
        {"ARM\n003\nno line end" + image.substr(0, 0), -5,
         "Cannot read the range map size in the file \"%s\""},
        {"ARM\n004\n", -5, "Cannot read the range map size in the file \"%s\""},
        {"ARM\n000\n" + std::string(100, 'x'), -2, nullptr}, // ends inside the skipped bytes
        {"ARM\n004\n" + image.substr(0, image.size() / 2), -5,
         "Wrong image format in the file \"%s\""},
        {"ARM\n004\nnot a tiff at all", -5, "Wrong image format in the file \"%s\""},
        {"ARM\n004\n" + FloatTiff(4, 3, Cell, FIT_UINT16), -5,
         "Wrong image format in the file \"%s\""},
        // Its directory claims 32 samples of one bit: the image library's reader crashed on it.
        {ReadAll(ACQUIRE_FUZZ_CORPUS "/range_map_file/regress_tiff_32_samples.arm"), -5,
         "Wrong image format in the file \"%s\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("bad" + std::to_string(n++) + ".arm");
        WriteAll(path, c.bytes);
        Loaded l;
        // A non-null value that is no map: it tells an output left alone from one set to null.
        l.map = reinterpret_cast<RangeMap*>(&l);
        Load(path, l, true);
        EXPECT_EQ(l.rc, c.code) << n << ": " << l.err.message;
        if (c.text != nullptr) {
            EXPECT_EQ(l.err.message, Quoted(c.text, path)) << n;
        }
        // *out stays untouched before the image is decoded, null afterwards.
        EXPECT_TRUE(l.map == reinterpret_cast<RangeMap*>(&l) || l.map == nullptr) << n;
        // Cleared before the destructor of l runs, which would otherwise release the made-up
        // pointer as a map.
        l.map = nullptr;
        EXPECT_EQ(l.metric, nullptr) << n;
    }
    Loaded missing;
    const std::string none = dir / "none.arm";
    Load(none, missing);
    EXPECT_EQ(missing.rc, -5);
    EXPECT_EQ(missing.err.message, Quoted("Cannot open the file \"%s\"", none));
    Loaded folder;
    const std::string sub = dir / "folder.arm";
    std::filesystem::create_directory(sub);
    // Opening a folder is refused with the same text as a missing file.
    Load(sub, folder);
    EXPECT_EQ(folder.rc, -5);
    EXPECT_EQ(folder.err.message, Quoted("Cannot open the file \"%s\"", sub));
}

// A file of a few hundred bytes whose image claims 65535 profiles of 1075 values, its coded
// values cut short, and a file whose sizes fit but whose values are cut: both are refused without
// taking the memory the claim asks for, and the uncut file still reads.
TEST(RangeMapFile, ForgedSizesAndCutValuesAreRefused) {
    acquire_test::TempDir dir;
    const std::string valid = FloatTiff(1075, 1, Cell, FIT_FLOAT, TIFF_DEFLATE);
    // The strip is reused in hand-built files that declare code 32946, so it has to be coded that
    // way here.
    ASSERT_EQ(TiffTag(valid, 0, 259), 32946);
    const std::string strip = valid.substr(static_cast<size_t>(TiffTag(valid, 0, 273)),
                                           static_cast<size_t>(TiffTag(valid, 0, 279)));
    // Chosen to make the file 294 bytes long: 8 for the ARM header, 134 for the TIFF up to the
    // strip and 152 coded bytes. The size check at the end confirms it.
    const size_t cut = 294 - 8 - OneStripTiff(1, 1, "").size();
    ASSERT_GT(strip.size(), cut);
    struct Case {
        std::string tiff;
        int code;
    };
    // The whole strip has to load, which shows that the hand-built TIFF is valid and that the cut
    // causes the refusals. The second case claims 65535 * 1075 * 4 bytes, about 282 million.
    const Case cases[] = {
        {OneStripTiff(1075, 1, strip), 0},
        {OneStripTiff(1075, 65535, strip.substr(0, cut)), -5},
        {OneStripTiff(1075, 1, strip.substr(0, cut)), -5},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("cut" + std::to_string(n++) + ".arm");
        WriteAll(path, "ARM\n004\n" + c.tiff);
        Loaded l;
        Load(path, l);
        ASSERT_EQ(l.rc, c.code) << n << ": " << l.err.message;
        if (c.code == 0) {
            EXPECT_EQ(Row(l.map, 0)[1074], Cell(1074, 0));
            continue;
        }
        EXPECT_EQ(l.err.message, Quoted("Wrong image format in the file \"%s\"", path)) << n;
        EXPECT_EQ(l.map, nullptr) << n;
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "cut1.arm"), 294u);
}

TEST(RangeMapFile, MetricIsHandedOverEvenWhenTheImageFails) {
    acquire_test::TempDir dir;
    std::string text = "3 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21";
    text.resize(441, ' ');
    const std::string path = dir / "metric.arm";
    // The metric block is valid and the image is not. The load reports the failure but still hands
    // over a metric, which the caller then has to release.
    WriteAll(path, "ARM\n002\n" + text + "garbage");
    Loaded l;
    Load(path, l, true);
    EXPECT_EQ(l.rc, -5);
    ASSERT_NE(l.metric, nullptr);
    EXPECT_EQ(l.metric->step[0], 3.0f);
}
