// The image operators of the standard edition through the plain C forms: demodulation of mono
// and two-channel Kroval images, laser-line positions, domains and contours, and the frames the
// operators refuse.
#include "VelzoraPackage/VelzoraPackagec.h"
#include "demo_support.h"
#include "halcon/hpackage.h"
#include "halcon/standin.h"
#include "vzKroval/vzKroval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// An object handle released at the end of the scope.
struct Obj {
    Hobject key = 0;
    Obj() = default;
    explicit Obj(Hobject k) : key(k) {}
    // The source gives up its key by going to 0, so only one Obj clears a given object. Copying is
    // deleted for the same reason: two holders of one key would clear it twice.
    Obj(Obj&& other) noexcept : key(other.key) { other.key = 0; }
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    ~Obj() { HdbClear(key); }
    // Lets an operator write its result straight into the holder. The old key is not cleared
    // first, so call this only on an Obj that still holds 0.
    Hobject* out() { return &key; }
};

// The caller owns the returned key, which is why the tests wrap it in an Obj at once. A failed
// creation is recorded by EXPECT and the test carries on with whatever key was left.
Hobject image(int32_t kind, int32_t width, int32_t height, const void* pixels) {
    Hobject key = 0;
    EXPECT_EQ(HdbGenImage(&key, kind, width, height, pixels), H_TRUE);
    return key;
}

// The result is a further object with a key of its own. The callers keep a and b in their own Obj
// and release all three separately.
Hobject concat(Hobject a, Hobject b) {
    Hobject both = 0;
    EXPECT_EQ(HdbConcat(a, b, &both), H_TRUE);
    return both;
}

// Coded lines stored one after another, lineBytes apart. The first byte of a coded line is its
// width in blocks of 32 pixels, so 2 stands for 64 pixels and 20 for 640.
struct Coded {
    std::vector<uint8_t> lines;
    int32_t lineBytes = 0;
};

Coded coded(int32_t width, int32_t height, bool color) {
    Coded c;
    // The demo encoder chooses the line length and reports it through lineBytes, so the buffer
    // size is known only after this call. The lines are copied into the vector before the buffer
    // goes back to velzora_demo_free.
    uint8_t* lines = velzora_demo_kroval_lines(width, height, color ? 1 : 0, &c.lineBytes);
    c.lines.assign(lines, lines + static_cast<size_t>(c.lineBytes) * height);
    velzora_demo_free(lines);
    return c;
}

// Decodes the same lines by calling the Kroval library without the operator. Comparing with this
// shows that the operator passes pixels, width and line length on correctly; it says nothing about
// whether the decoder itself is right.
std::vector<uint8_t> direct(const Coded& c, int32_t width, int32_t height, bool color) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height);
    EXPECT_EQ((color ? vzKroval_DeModulateImageColor : vzKroval_DeModulateImage)(
                  out.data(), c.lines.data(), width, height, c.lineBytes),
              0);
    return out;
}

// Objects and channels both count from 1, so channel(key, 2) is channel 1 of the second object.
Himage channel(Hobject object, Hlong index = 1, int32_t c = 1) {
    Himage img{};
    EXPECT_EQ(HdbGetImage(object, index, c, &img), H_TRUE);
    return img;
}

TEST(VelzoraDemodulation, DecodesStraightIntoAnImageAsWideAsTheHeaderSays) {
    for (bool color : {false, true}) {
        // 20 header blocks: 640 pixels.
        const Coded c = coded(640, 12, color);
        ASSERT_EQ(c.lines[0], 20);
        // The input image is as wide as a coded line is long in bytes, not 640. The operator has
        // to take the output width from the header byte instead.
        Obj in(image(H_IMAGE_BYTE, c.lineBytes, 12, c.lines.data()));
        Obj out;
        ASSERT_EQ((color ? vz_kr_demod_color : vz_kr_demod)(in.key, out.out()), H_TRUE);
        const Himage img = channel(out.key);
        EXPECT_EQ(img.width, 640);
        EXPECT_EQ(img.height, 12);
        EXPECT_EQ(std::vector<uint8_t>(img.pixel.b, img.pixel.b + 640 * 12),
                  direct(c, 640, 12, color));
        const Hrun* runs = nullptr;
        Hlong count = 0;
        // The result's domain must be the full rectangle: one run per row, with the end column
        // inclusive, so the last of the 12 runs is row 11 ending at column 639.
        ASSERT_EQ(HdbGetDomain(out.key, 1, &runs, &count), H_TRUE);
        ASSERT_EQ(count, 12);
        EXPECT_EQ(runs[11].row, 11);
        EXPECT_EQ(runs[11].ce, 639);
    }
}

TEST(VelzoraDemodulation, EveryObjectAndChannelInTurn) {
    const Coded a = coded(64, 4, false), b = coded(96, 3, false);
    Obj first(image(H_IMAGE_BYTE, a.lineBytes, 4, a.lines.data()));
    Obj second(image(H_IMAGE_BYTE, b.lineBytes, 3, b.lines.data()));
    Obj both(concat(first.key, second.key));
    Obj out;
    ASSERT_EQ(vz_kr_demod(both.key, out.out()), H_TRUE);
    ASSERT_EQ(HdbCount(out.key), 2);
    // The second image is 96 wide while the first is 64, so the header has to be read again for
    // each object.
    EXPECT_EQ(channel(out.key, 2).width, 96);
    // Two channels: each decoded, the last one ending as channel 1.
    Obj two(image(H_IMAGE_BYTE, a.lineBytes, 4, a.lines.data()));
    std::vector<uint8_t> flat(a.lines.size(), 0);
    for (int32_t r = 0; r < 4; ++r) {
        flat[static_cast<size_t>(r) * a.lineBytes] = 2; // 64 pixels, all steps 0 from 0
    }
    // The all-zero lines become channel 2, behind the real picture in channel 1. The checks below
    // expect a single output channel holding the zeros, that is, the last channel decoded.
    ASSERT_EQ(HdbAddChannel(two.key, flat.data()), H_TRUE);
    Obj decoded;
    ASSERT_EQ(vz_kr_demod(two.key, decoded.out()), H_TRUE);
    int32_t channels = 0;
    ASSERT_EQ(HdbChannels(decoded.key, 1, &channels), H_TRUE);
    EXPECT_EQ(channels, 1);
    const Himage img = channel(decoded.key);
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.pixel.b[0], 0);
    EXPECT_EQ(img.pixel.b[63], 0);
}

TEST(VelzoraDemodulation, RawTrailerLineIsCopied) {
    Coded c = coded(64, 3, false);
    // Start of the third and last line. Read as a block count, the 0xFF written there would
    // announce 255 x 32 = 8160 pixels in a 64 pixel image, so an answer of H_TRUE means the mark
    // was not taken for a width.
    uint8_t* last = c.lines.data() + 2 * c.lineBytes;
    const uint8_t mark[4] = {0xFF, 0x00, 0xAA, 0x55};
    std::memcpy(last, mark, 4);
    last[4] = 0x42;
    Obj in(image(H_IMAGE_BYTE, c.lineBytes, 3, c.lines.data()));
    Obj out;
    ASSERT_EQ(vz_kr_demod(in.key, out.out()), H_TRUE);
    const Himage img = channel(out.key);
    // Row 2 of the 64 pixel wide output begins at 2 x 64 = 128. The four mark bytes land there
    // unchanged, and the byte after them at 132.
    EXPECT_EQ(std::memcmp(img.pixel.b + 128, mark, 4), 0);
    EXPECT_EQ(img.pixel.b[132], 0x42);
}

TEST(VelzoraDemodulation, RefusesWhatItCannotDecode) {
    const Coded c = coded(64, 4, false);
    Coded mixed = c;
    // The first line announces 2 blocks, or 64 pixels, and this one 3 blocks, or 96. The image
    // keeps one width throughout, so the whole call has to be refused.
    mixed.lines[2 * mixed.lineBytes] = 3; // line 2 announces 96 pixels
    std::vector<uint8_t> tooShort(10 * 4, 0);
    tooShort[0] = 255; // 8160 pixels announced in lines of 10 bytes
    std::vector<uint8_t> zeroWidth(c.lines.size(), 0);
    std::vector<uint16_t> sixteen(c.lines.size(), 2);

    struct Case {
        const char* what;
        Hobject input;
        Herror answer;
        const char* text; // error text set, or null
    };
    // Decides what the runtime answers when an operator gets no input object. H_FALSE differs from
    // the H_TRUE of a normal success, so the first case proves that the setting is passed through.
    // It is shared by the whole process and is put back after the loop.
    hstandin::set_no_object_result(H_FALSE);
    Obj empty;
    // An empty object has a valid key but no image in it, so it takes another path than key 0 and
    // is answered with an error of its own.
    HdbGenEmptyObject(empty.out());
    Obj mixedImage(image(H_IMAGE_BYTE, mixed.lineBytes, 4, mixed.lines.data()));
    Obj shortImage(image(H_IMAGE_BYTE, 10, 4, tooShort.data()));
    Obj zeroImage(image(H_IMAGE_BYTE, c.lineBytes, 4, zeroWidth.data()));
    Obj wideImage(image(H_IMAGE_UINT2, c.lineBytes, 4, sixteen.data()));
    // The line length comes from the demo encoder, so the expected text is put together at run
    // time. The string has to outlive the table, which keeps only its c_str() pointer.
    const std::string zeroText = "Demodulation error: lines of " + std::to_string(c.lineBytes) +
                                 " bytes do not hold 0 pixels";
    const Case cases[] = {
        {"no object: the runtime's setting", 0, H_FALSE, nullptr},
        {"an object without channel 1", empty.key, H_ERR_MISSING_CHANNEL, nullptr},
        {"a 16-bit image", wideImage.key, 9001, nullptr},
        {"a line announcing another width", mixedImage.key, 9001, "Demodulation error -1"},
        {"lines too short for their width", shortImage.key, 9001,
         "Demodulation error: lines of 10 bytes do not hold 8160 pixels"},
        {"a header of 0 blocks", zeroImage.key, 9001, zeroText.c_str()},
    };
    for (const Case& k : cases) {
        for (auto demod : {vz_kr_demod, vz_kr_demod_color}) {
            // 77 is a marker, not an object. It must survive a refused call, because outputs are
            // written only on success. A plain Hobject is used so that no destructor clears the
            // marker.
            Hobject out = 77;
            // The error text outlasts the call that set it. A refusal without a text of its own
            // must therefore leave the earlier one as it was, which the last check in the loop
            // compares.
            const std::string before = hstandin::last_error_text();
            EXPECT_EQ(demod(k.input, &out), k.answer) << k.what;
            EXPECT_EQ(out, 77u) << k.what << ": no output";
            // The exact wording is compared for the mono operator only. For the colour one, the
            // answer and the untouched output are checked.
            if (k.text && demod == vz_kr_demod) {
                EXPECT_EQ(hstandin::last_error_text(), k.text) << k.what;
            }
            if (!k.text) {
                EXPECT_EQ(hstandin::last_error_text(), before) << k.what;
            }
        }
    }
    hstandin::set_no_object_result(H_TRUE);
    Obj out;
    EXPECT_EQ(vz_kr_demod(0, out.out()), H_TRUE);
}

// ---- detect_laser_line ----

struct Laser {
    // Everything here is a copy taken out of the result objects, so a test can compare it after
    // those objects are released. If answer is not H_TRUE, the other fields keep their empty
    // defaults.
    Herror answer = 0;
    // Row by row, width values per row, including the columns that lie outside the domain.
    std::vector<float> positions;
    int32_t width = 0, height = 0;
    std::vector<Hrun> domain;
    std::vector<std::vector<std::pair<float, float>>> contours; // (row, col) per contour
};

// Runs the operator and copies image, domain and contours into a Laser. The two Obj release the
// results on return, so nothing in the returned value may point into them.
Laser detect(Hobject frames, Hlong profiles, const char* type) {
    Laser l;
    Obj out, contours;
    l.answer = detect_laser_line(frames, out.out(), contours.out(), profiles, type);
    if (l.answer != H_TRUE)
        return l;
    const Himage img = channel(out.key);
    EXPECT_EQ(img.kind, H_IMAGE_REAL);
    l.width = img.width;
    l.height = img.height;
    l.positions.assign(img.pixel.f, img.pixel.f + static_cast<size_t>(img.width) * img.height);
    const Hrun* runs = nullptr;
    Hlong count = 0;
    EXPECT_EQ(HdbGetDomain(out.key, 1, &runs, &count), H_TRUE);
    l.domain.assign(runs, runs + count);
    for (Hlong i = 1; i <= HdbCount(contours.key); ++i) {
        const Hcont* c = nullptr;
        EXPECT_EQ(HdbGetContour(contours.key, i, &c), H_TRUE);
        std::vector<std::pair<float, float>> points;
        for (Hcount p = 0; p < c->num; ++p)
            points.emplace_back(c->row[p], c->col[p]);
        l.contours.push_back(points);
    }
    return l;
}

// One frame of one profile with the given raw positions.
Laser detect_row(const std::vector<uint16_t>& raw, const char* type = "F4", int32_t height = 6) {
    // One raw position per column, so the length of the list sets the frame width. The default
    // height of 6 is above the 4 rows that a single F4 profile needs.
    const int32_t width = static_cast<int32_t>(raw.size());
    uint8_t* frame = velzora_demo_laser_frame(width, height, 1, type, raw.data());
    Obj in(image(H_IMAGE_BYTE, width, height, frame));
    velzora_demo_free(frame);
    return detect(in.key, 1, type);
}

TEST(VelzoraLaserLine, OneFrameGivesOneRowAndAContourPerRun) {
    struct Case {
        const char* what;
        std::vector<uint16_t> raw;
        std::vector<std::pair<int, int>> runs; // first column, points
    };
    // A raw position of 0 means that no line was found in that column, and it ends the current
    // contour. In 64, 64, 0, 64, 0, 0 the columns 0 and 1 form one contour and column 3 a second,
    // given as {0, 2} and {3, 1}.
    const Case cases[] = {
        {"one column", {0, 0, 640, 0, 0}, {{2, 1}}},
        {"split by one zero", {64, 64, 0, 64, 0, 0}, {{0, 2}, {3, 1}}},
        {"ending at the last column", {0, 64, 128, 192}, {{1, 3}}},
        {"ending just before the last column", {64, 128, 192, 0}, {{0, 3}}},
        {"only the last column", {0, 0, 0, 7}, {{3, 1}}},
        {"a single column frame", {100}, {{0, 1}}},
        {"no position", {0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const Laser l = detect_row(c.raw);
        ASSERT_EQ(l.answer, H_TRUE) << c.what;
        EXPECT_EQ(l.height, 1) << c.what;
        ASSERT_EQ(l.contours.size(), c.runs.size()) << c.what;
        for (size_t r = 0; r < c.runs.size(); ++r) {
            const auto& points = l.contours[r];
            ASSERT_EQ(points.size(), static_cast<size_t>(c.runs[r].second)) << c.what;
            for (size_t p = 0; p < points.size(); ++p) {
                const int col = c.runs[r].first + static_cast<int>(p);
                // A contour point has the image column as its column and the laser position as its
                // row: raw 640 in column 2 gives row 10, column 2.
                EXPECT_EQ(points[p].second, static_cast<float>(col)) << c.what;
                EXPECT_EQ(points[p].first, c.raw[static_cast<size_t>(col)] / 64.0f) << c.what;
            }
        }
    }
    // Every position, 0 to 1023.984375, is (high * 256 + low) / 64.
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint16_t>(i);
    const Laser l = detect_row(all);
    ASSERT_EQ(l.answer, H_TRUE);
    // Exact comparison is sound here, since a float holds every integer up to 65535 divided by 64
    // without rounding.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(l.positions[i], static_cast<float>(i) / 64.0f) << i;
    // Only column 0 has position 0. The other 65535 columns follow without a gap and make a single
    // contour.
    EXPECT_EQ(l.contours.size(), 1u);
}

TEST(VelzoraLaserLine, DomainLimitFollowsTheCameraType) {
    // 0, 0.5, 1.0, 1009.0, 1009.015625, 1023.5, 1024.0 - 1/64
    const std::vector<uint16_t> raw = {0, 32, 64, 64576, 64577, 65504, 65535};
    struct Case {
        const char* type;
        std::vector<Hrun> domain;
    };
    // The domain keeps columns whose position is at least 1 and at most a limit set by the type.
    // Column 2 (1.0) is the first one in. F3 runs on to column 6, while F4 stops at column 3
    // (1009.0) and drops 1009.015625. An empty, lower-case or overlong type gets the F4 limit, so
    // only the exact text F3 selects the wider one.
    const Case cases[] = {
        {"F3", {{0, 2, 6}}},
        {"F4", {{0, 2, 3}}},
        {"", {{0, 2, 3}}},
        {"f3", {{0, 2, 3}}},
        {"F3 and then a lot more than sixteen bytes", {{0, 2, 3}}},
    };
    for (const Case& c : cases) {
        const Laser l = detect_row(raw, c.type);
        ASSERT_EQ(l.answer, H_TRUE) << c.type;
        ASSERT_EQ(l.domain.size(), c.domain.size()) << c.type;
        for (size_t i = 0; i < c.domain.size(); ++i) {
            EXPECT_EQ(l.domain[i].row, c.domain[i].row) << c.type;
            EXPECT_EQ(l.domain[i].cb, c.domain[i].cb) << c.type;
            EXPECT_EQ(l.domain[i].ce, c.domain[i].ce) << c.type;
        }
    }
}

// `frames` frames of `profiles` profiles; position of frame f, profile k, column x:
// 64 * (100 f + 10 k + x) + 1.
Obj frames_of(int32_t frames, int32_t profiles, const char* type, int32_t width, int32_t height) {
    Obj all;
    for (int32_t f = 0; f < frames; ++f) {
        std::vector<uint16_t> raw(static_cast<size_t>(profiles) * width);
        // The added 1 keeps every position above 0 and puts a value in the low bits. The largest,
        // for frame 2, profile 3 and column 7, is 64 x 237 + 1 = 15169, which fits 16 bits and
        // stays below the domain limit of both types.
        for (int32_t k = 0; k < profiles; ++k)
            for (int32_t x = 0; x < width; ++x)
                raw[static_cast<size_t>(k) * width + x] =
                    static_cast<uint16_t>(64 * (100 * f + 10 * k + x) + 1);
        uint8_t* frame = velzora_demo_laser_frame(width, height, profiles, type, raw.data());
        Obj one(image(H_IMAGE_BYTE, width, height, frame));
        velzora_demo_free(frame);
        // On the first pass all.key is still 0, and the concatenation has to yield just the new
        // frame.
        Obj both(concat(all.key, one.key));
        // After the swap, all holds the longer object and both the previous one, which its
        // destructor clears at the end of this pass.
        std::swap(all.key, both.key);
    }
    return all;
}

TEST(VelzoraLaserLine, SeveralFramesOfSeveralProfilesGiveOneRowEachAndNoContours) {
    struct Case {
        int32_t frames, profiles;
        const char* type;
        int32_t height;
    };
    const Case cases[] = {
        {3, 4, "F4", 18}, // 5 x 4 - 2 rows: the least
        {3, 4, "F3", 14}, // 4 x 4 - 2
        {2, 1, "F4", 4},  // one profile each
        {1, 2, "F4", 8},  // one frame, two profiles: no contours
    };
    for (const Case& c : cases) {
        Obj frames = frames_of(c.frames, c.profiles, c.type, 8, c.height);
        const Laser l = detect(frames.key, c.profiles, c.type);
        ASSERT_EQ(l.answer, H_TRUE) << c.type << " " << c.frames << "x" << c.profiles;
        ASSERT_EQ(l.height, c.frames * c.profiles);
        // Contours belong to a single frame with a single profile. Two frames of one profile and
        // one frame of two profiles both go without.
        EXPECT_TRUE(l.contours.empty());
        // Output rows run through the profiles of frame 1, then those of frame 2, and so on. With
        // 4 profiles, f = 2, k = 3 and x = 5 is row 11, element 93, and holds 235 + 1/64.
        for (int32_t f = 0; f < c.frames; ++f)
            for (int32_t k = 0; k < c.profiles; ++k)
                for (int32_t x = 0; x < 8; ++x)
                    ASSERT_EQ(l.positions[static_cast<size_t>((f * c.profiles + k) * 8 + x)],
                              100 * f + 10 * k + x + 1 / 64.0f)
                        << f << " " << k << " " << x;
        // One run per row, even in row 0: its first column has position 1/64, below 1, so that run
        // merely starts one column later.
        EXPECT_EQ(l.domain.size(), static_cast<size_t>(c.frames * c.profiles));
    }
}

TEST(VelzoraLaserLine, RefusesFramesItCannotRead) {
    // These three frames are each one row short. F4 needs 5 rows per profile less 2 and F3 needs 4
    // less 2, so 3 profiles take 13 and 10. A single F4 profile needs 4 rows, although that
    // formula gives 3.
    Obj shortOne = frames_of(1, 1, "F4", 8, 3);
    Obj shortF3 = frames_of(2, 3, "F3", 8, 9);
    Obj shortF4 = frames_of(1, 3, "F4", 8, 12);
    Obj narrow = frames_of(1, 1, "F4", 6, 6);
    Obj wide = frames_of(1, 1, "F4", 8, 6);
    Obj mixed(concat(wide.key, narrow.key));
    // Used with 2^30 profiles, which makes 2^31 output rows, one more than int32 holds. The 6 rows
    // per frame would be too few as well, so the expected text also fixes that the total is
    // checked before the frame height.
    Obj two = frames_of(2, 1, "F4", 8, 6);
    std::vector<uint16_t> sixteen(48, 1);
    Obj wordImage(image(H_IMAGE_UINT2, 8, 6, sixteen.data()));
    Obj empty;
    HdbGenEmptyObject(empty.out());
    struct Case {
        const char* what;
        Hobject frames;
        Hlong profiles;
        const char* type;
        Herror answer;
        const char* text;
    };
    const Case cases[] = {
        {"one profile in 3 rows", shortOne.key, 1, "F4", 9001,
         "detect_laser_line: frame 1 has 3 rows, its profiles need 4"},
        {"3 F3 profiles in 9 rows", shortF3.key, 3, "F3", 9001,
         "detect_laser_line: frame 1 has 9 rows, its profiles need 10"},
        {"3 F4 profiles in 12 rows", shortF4.key, 3, "F4", 9001,
         "detect_laser_line: frame 1 has 12 rows, its profiles need 13"},
        {"a narrower second frame", mixed.key, 1, "F4", 9001,
         "detect_laser_line: frame 2 is 6 wide, the first frame 8"},
        {"rows past int32", two.key, Hlong{1} << 30, "F4", 9001,
         "detect_laser_line: 2 frames of 1073741824 profiles are too many rows"},
        {"no profiles", two.key, 0, "F4", 9001,
         "detect_laser_line: profilesPerFrame 0 is not 1 or more"},
        {"a 16-bit frame", wordImage.key, 1, "F4", 9001, nullptr},
        {"an object without channels", empty.key, 1, "F4", H_ERR_MISSING_CHANNEL, nullptr},
    };
    for (const Case& c : cases) {
        Hobject out = 77, contours = 78;
        EXPECT_EQ(detect_laser_line(c.frames, &out, &contours, c.profiles, c.type), c.answer)
            << c.what;
        EXPECT_EQ(out, 77u) << c.what;
        EXPECT_EQ(contours, 78u) << c.what;
        if (c.text) {
            EXPECT_EQ(hstandin::last_error_text(), c.text) << c.what;
        }
    }
    // Nothing was left behind.
    const hstandin::MemoryCounts counts = hstandin::memory_counts();
    EXPECT_EQ(counts.blocks, 0);
    EXPECT_EQ(counts.contours, 0);
    EXPECT_EQ(counts.temporaryRegions, 0);

    // No input object: the runtime's setting for that.
    Hobject out = 0, contours = 0;
    hstandin::set_no_object_result(H_FALSE);
    EXPECT_EQ(detect_laser_line(0, &out, &contours, 1, "F4"), H_FALSE);
    hstandin::set_no_object_result(H_TRUE);
    EXPECT_EQ(detect_laser_line(0, &out, &contours, 1, "F4"), H_TRUE);
    HdbClear(out);
    HdbClear(contours);
}

TEST(VelzoraLaserLine, FreesItsScratchAndTracesMemoryWhenAsked) {
    for (int32_t trace : {0, 1}) {
        // A global of the runtime that selects which allocator the operator's scratch memory comes
        // from. It is set back to 0 after the loop for the tests that follow.
        HTraceMemory = trace;
        const hstandin::MemoryCounts before = hstandin::memory_counts();
        {
            // Columns 1 to 2 and column 4 make two contours. The inner block ends before the
            // second count, and the objects made on the way are released by then, so the number of
            // entries must be back where it was.
            const Laser l = detect_row({0, 64, 64, 0, 64});
            ASSERT_EQ(l.answer, H_TRUE);
            EXPECT_EQ(l.contours.size(), 2u);
        }
        const hstandin::MemoryCounts after = hstandin::memory_counts();
        EXPECT_EQ(after.blocks, 0);
        EXPECT_EQ(after.contours, 0);
        EXPECT_EQ(after.temporaryRegions, 0);
        EXPECT_EQ(after.entries, before.entries);
        // One scratch allocation per call, counted as checked when tracing is on and as plain when
        // it is off: with trace 1 the differences are 1 and 0, with trace 0 they are 0 and 1.
        EXPECT_EQ(after.checkedAllocations - before.checkedAllocations, trace);
        EXPECT_EQ(after.plainAllocations - before.plainAllocations, 1 - trace);
    }
    HTraceMemory = 0;
}

} // namespace
