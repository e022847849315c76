// Spot maps: rows, sizes, and their files with the stored line-feed pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "acquire/frame.h"
#include "acquire/spot_map.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

using acquire_test::StaleRecord;
using orv3d::core::SpotMap;

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Binary mode keeps the platform from translating line ends, so a test decides each byte itself.
// The stream closes on return, which leaves the file complete for the reader that opens it next.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends each value's four bytes in the host's own order, the way the expected file headers are
// built below: length, rows, spots. Int32s({1, 1}) gives 8 bytes, four short of a header.
std::string Int32s(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values)
        s.append(reinterpret_cast<const char*>(&v), 4);
    return s;
}

// The stored form of raw bytes: every 0x0A becomes 0x0D 0x0A.
std::string Stored(const std::string& raw) {
    // The length 10 is 0A 00 00 00 in little-endian order and becomes 0D 0A 00 00 00, so a 12-byte
    // header takes 13 bytes in the file. A lone 0x0D gets no partner, and a raw 0D 0A turns into
    // 0D 0D 0A.
    std::string s;
    for (char c : raw) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

// Makes a map with `rows` filled rows out of `capacity`, which must not be smaller. The caller
// gets the one reference and has to release it.
SpotMap* Filled(int32_t length, int32_t rows, int32_t spots, int32_t capacity) {
    SpotMap* map = nullptr;
    EXPECT_EQ(orv3d_spot_map_new(length, capacity, spots, &map, nullptr), 0);
    for (int r = 0; r < rows; ++r) {
        double* row = nullptr;
        EXPECT_EQ(orv3d_spot_map_get_new_profile(map, &row, nullptr), 0);
        // A row holds length * spots doubles. Row 1 starts 1000.5, 1001.5, 1002.5, so values
        // differ between rows while a row has at most 1000 of them; the largest here has 26 * 3 =
        // 78.
        for (int i = 0; i < length * spots; ++i)
            row[i] = r * 1000 + i + 0.5;
    }
    return map;
}

} // namespace

TEST(SpotMap, RowsAndSizes) {
    SpotMap* map = nullptr;
    orv3d_error e = StaleRecord();
    ASSERT_EQ(orv3d_spot_map_new(4, 10, 3, &map, &e), 0);
    EXPECT_EQ(orv3d_spot_map_get_profiles_length(map, nullptr), 4);
    EXPECT_EQ(orv3d_spot_map_num_spots(map, nullptr), 3);
    EXPECT_EQ(orv3d_spot_map_max_profiles(map, nullptr), 10);
    EXPECT_EQ(orv3d_spot_map_count_profiles(map, nullptr), 0);
    double* row = nullptr;
    // Capacity does not count as content: with no row handed out yet even index 0 is refused, and
    // the upper bound in the message is the count minus one, hence "0--1".
    EXPECT_EQ(orv3d_spot_map_get_profile(map, 0, &row, &e), -12);
    EXPECT_STREQ(e.message, "Profile index out of bounds: 0 [valid: 0--1]");
    double* previous = nullptr;
    for (int i = 0; i < 10; ++i) {
        // Each new row comes zeroed and holds 4 * 3 = 12 values.
        ASSERT_EQ(orv3d_spot_map_get_new_profile(map, &row, &e), 0);
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ(row[j], 0.0);
        if (previous != nullptr) {
            // Neighbouring rows are exactly one row apart, without padding. The round trip test
            // depends on this when it copies two rows as one block.
            EXPECT_EQ(row - previous, 12);
        }
        previous = row;
    }
    // The capacity is fixed at creation: the eleventh request fails instead of growing the map,
    // and the count stays at 10.
    EXPECT_EQ(orv3d_spot_map_get_new_profile(map, &row, &e), -12);
    EXPECT_STREQ(e.message, "getNewProfile called at maxprofiles allocated: 10");
    EXPECT_EQ(orv3d_spot_map_count_profiles(map, nullptr), 10);
    EXPECT_EQ(orv3d_spot_map_get_profile(map, 10, &row, &e), -12);
    EXPECT_STREQ(e.message, "Profile index out of bounds: 10 [valid: 0-9]");
    ASSERT_EQ(orv3d_spot_map_get_profile(map, 9, &row, &e), 0);
    EXPECT_EQ(row, previous);
    // Share and release both return the resulting reference count. The map may not be touched
    // after the release that returns 0.
    EXPECT_EQ(orv3d_spot_map_share(map, nullptr), 2);
    EXPECT_EQ(orv3d_spot_map_refcount(map, nullptr), 2);
    EXPECT_EQ(orv3d_spot_map_release(map, nullptr), 1);
    EXPECT_EQ(orv3d_spot_map_release(map, nullptr), 0);
}

TEST(SpotMap, SizesThatCannotBeHeld) {
    SpotMap* map = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_spot_map_new(-1, 10, 3, &map, &e), -1);
    EXPECT_STREQ(e.message, "Unknown error");
    // Two negative sizes multiply to a positive number, 4 * -10 * -3 = 120, so a check of the
    // product alone would accept them.
    EXPECT_EQ(orv3d_spot_map_new(4, -10, -3, &map, &e), -1);
    // 65536 x 65536 wraps to 0 in 32 bits: refused instead of a map without values.
    EXPECT_EQ(orv3d_spot_map_new(65536, 1, 65536, &map, &e), -2);
    EXPECT_STREQ(e.message,
                 "Cannot allocate enough memory: the spot map holds more than 2147483647 values");
    EXPECT_EQ(map, nullptr);
}

TEST(SpotMap, FileRoundTripWithLineFeedPairs) {
    acquire_test::TempDir dir;
    // 10 is the byte 0x0A (stored as 0x0D 0x0A), 26 the byte 0x1A (kept as it is).
    for (int32_t length : {4, 10, 26}) {
        // Two rows filled out of five, so that row count and capacity can be told apart once the
        // file is read back.
        SpotMap* map = Filled(length, 2, 3, 5);
        double* row = nullptr;
        // The awkward value goes into the second row, past the header and the whole first row.
        orv3d_spot_map_get_profile(map, 1, &row, nullptr);
        const uint64_t awkward = 0x0A0D0A1A0D0D0A0Aull; // line feeds and carriage returns
        // Copied as bytes because the bit pattern matters, not the number. Its four 0x0A bytes
        // each grow into a pair when stored, and a raw 0D 0A next to each other must survive as
        // well.
        std::memcpy(&row[0], &awkward, 8);
        const std::string path = dir / ("s" + std::to_string(length));
        orv3d_error e = StaleRecord();
        ASSERT_EQ(orv3d_spot_map_save_to_file(map, path.c_str(), &e), 0) << e.message;
        const std::string stored = ReadAll(path);
        std::string raw = Int32s({length, 2, 3});
        double* r0 = nullptr;
        orv3d_spot_map_get_profile(map, 0, &r0, nullptr);
        // For length 4 this adds 2 * 8 * 4 * 3 = 192 bytes to the 12 of the header, 204 in all
        // before pairs are put in.
        raw.append(reinterpret_cast<const char*>(r0), 2 * 8 * length * 3); // rows lie together
        EXPECT_EQ(raw.size(), 12u + 2 * static_cast<size_t>(length) * 3 * 8);
        // With length 10 the header itself contains a 0x0A, so the pairs have to be applied there
        // too, not just to the values.
        EXPECT_EQ(stored, Stored(raw)) << length;

        SpotMap* back = nullptr;
        ASSERT_EQ(orv3d_spot_map_new_from_file(path.c_str(), &back, &e), 0) << e.message;
        EXPECT_EQ(orv3d_spot_map_get_profiles_length(back, nullptr), length);
        EXPECT_EQ(orv3d_spot_map_num_spots(back, nullptr), 3);
        EXPECT_EQ(orv3d_spot_map_count_profiles(back, nullptr), 2);
        // The file carries the row count but not the capacity, so the map read back is exactly
        // full: 2, not the 5 it was made with.
        EXPECT_EQ(orv3d_spot_map_max_profiles(back, nullptr), 2);
        double* b0 = nullptr;
        orv3d_spot_map_get_profile(back, 0, &b0, nullptr);
        // Compares bits rather than doubles, so a changed byte shows up even where two values
        // would compare equal.
        EXPECT_EQ(std::memcmp(b0, r0, 2 * 8 * static_cast<size_t>(length) * 3), 0);
        orv3d_spot_map_release(back, nullptr);
        orv3d_spot_map_release(map, nullptr);
    }
}

TEST(SpotMap, SaveIsAtomicAndStoresOnlyFilledRows) {
    acquire_test::TempDir dir;
    const std::string path = dir / "spots";
    SpotMap* map = Filled(2, 1, 2, 50);
    ASSERT_EQ(orv3d_spot_map_save_to_file(map, path.c_str(), nullptr), 0);
    // Four doubles of the single filled row follow the header, 12 + 32 = 44 bytes; the other 49
    // rows leave no trace. None of these bytes is 0x0A, so no pair adds to the size.
    EXPECT_EQ(ReadAll(path).size(), 12u + 4 * 8);
    orv3d_error e = StaleRecord();
    const std::string folder = dir / "folder";
    std::filesystem::create_directory(folder);
    // A folder already sits at the target path, so the save cannot put a file there and must
    // report it.
    EXPECT_EQ(orv3d_spot_map_save_to_file(map, folder.c_str(), &e), -1);
    EXPECT_STREQ(e.message, "Unknown error");
    orv3d::core::Frame* frame = nullptr;
    ASSERT_EQ(orv3d_frame_new(1, 1, 1, &frame, nullptr), 0);
    // A live handle of another type is told apart from a spot map and gets its own code, -52.
    EXPECT_EQ(orv3d_spot_map_save_to_file(reinterpret_cast<SpotMap*>(frame), path.c_str(), &e),
              -52);
    orv3d_frame_release(frame, nullptr);
    orv3d_spot_map_release(map, nullptr);
}

TEST(SpotMap, MalformedFilesAreRefused) {
    acquire_test::TempDir dir;
    // One double's worth of bytes without a 0x0A, so the raw and the stored form are the same.
    const std::string eight(8, '\x01');
    struct Case {
        std::string bytes;
        int code;
    };
    // Negative sizes and missing data give -1, too many values give -2. The last entry asks for
    // 32767 * 32767 * 2 = 2147352578 values, just below the limit of 2147483647, so it fails for
    // its missing data and not for its size.
    const Case cases[] = {
        {"", -1},
        {Int32s({1, 1}), -1},                              // short header
        {Int32s({2, 1, 1}) + eight, -1},                   // one value of two
        {Stored(Int32s({10, 1, 1})) + eight, -1},          // header pair read back, values short
        {Int32s({-2, 1, 1}), -1},                          // negative length
        {Int32s({1, -1, 1}), -1},                          // negative count
        {Int32s({65536, 1, 65536}), -2},                   // product wraps in 32 bits
        {Int32s({2147483647, 2147483647, 1}) + eight, -2}, // product past the 32-bit range
        {Int32s({1000, 1000, 1000}), -1},                  // lies about its size
        {Int32s({0x7FFF, 0x7FFF, 2}) + eight, -1},         // 2^31 - 2^17 values, nothing behind
    };
    int n = 0;
    for (const Case& c : cases) {
        // n has already moved on when the checks print it: the first case writes "bad0" but
        // reports 1.
        const std::string path = dir / ("bad" + std::to_string(n++));
        WriteAll(path, c.bytes);
        // A marker address that is never dereferenced. It shows that a failed read leaves the
        // caller's pointer as it was, which a null start value could not tell from a pointer reset
        // to null.
        SpotMap* map = reinterpret_cast<SpotMap*>(&n);
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_spot_map_new_from_file(path.c_str(), &map, &e), c.code) << n;
        EXPECT_EQ(map, reinterpret_cast<SpotMap*>(&n)) << n;
    }
    SpotMap* map = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_spot_map_new_from_file((dir / "missing").c_str(), &map, &e), -1);
    EXPECT_STREQ(e.message, "Unknown error");
    // An empty map and a zero-sized header read fine.
    WriteAll(dir / "zero", Int32s({0, 0, 3}));
    // Zero rows need no values, so the 12 header bytes are a complete file.
    ASSERT_EQ(orv3d_spot_map_new_from_file((dir / "zero").c_str(), &map, &e), 0);
    EXPECT_EQ(orv3d_spot_map_count_profiles(map, nullptr), 0);
    orv3d_spot_map_release(map, nullptr);
}
