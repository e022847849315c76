// The decoders on hand-made frames: worked values per model and setting, the checks of frame
// size, plane type, model, mode and resolution, output lengths and the 2D sub-frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_support.h"
#include "peak_decoder.h"
#include "test_support.h"

namespace {

using peakfinder_test::Decode;
using peakfinder_test::FinderHolder;
using peakfinder_test::FrameHolder;
using peakfinder_test::kUntouched;
using peakfinder_test::Routine;

// The order matters, because these values go straight into the configuration's model field. F2 is
// 0 and F7 is 5, which makes 6 and -1 the nearest values outside the range used by the failure
// cases below.
enum Model { F2, F3, F4, F5, F6, F7 };

// Peak lines of one profile point in mode 2: frame rows (columns on F2) of the given samples.
struct LineFrame {
    // The samples, one per peak line, low byte first and without gaps. With a single point, rows
    // and columns give the same byte sequence, so one fill loop serves both orientations.
    std::vector<uint8_t> data;
    int width, height, datatype;

    LineFrame(int model, int type, const std::vector<uint32_t>& samples) : datatype(type) {
        // The low eight bits of the type are taken as the bits per sample and rounded up to whole
        // bytes: 16 gives (16 + 7) / 8 = 2.
        const int bytes = type == 8 ? 1 : (((type & 0xff) + 7) / 8);
        const int lines = static_cast<int>(samples.size());
        width = model == F2 ? lines : 1;
        height = model == F2 ? 1 : lines;
        data.assign(static_cast<size_t>(lines * bytes), 0);
        for (int k = 0; k < lines; ++k)
            for (int b = 0; b < bytes; ++b)
                data[static_cast<size_t>(k * bytes + b)] =
                    static_cast<uint8_t>(samples[static_cast<size_t>(k)] >> (8 * b));
        bytes_ = bytes;
    }
    // The frame refers to `data` instead of copying it, so this object has to outlive the returned
    // holder. The last two arguments are the byte steps from column to column and from row to row.
    FrameHolder frame() {
        return FrameHolder(data.data(), width, height, datatype, bytes_, width * bytes_);
    }

private:
    int bytes_ = 1;
};

// A one-point mode-2 configuration.
VzxPeakFinderConfig OnePoint(int model, int resolution, int format) {
    // Mode 2 has no 2D image, so the extent across the peak lines is 0 and the other one counts
    // the points. F2 keeps its points in rows, hence the swap to width 0 and height 1;
    // ReadConfigFromPort zeroes the same fields.
    VzxPeakFinderConfig c{model, 2, resolution, 0, 1, 0, format, 1024};
    if (model == F2) {
        c.width = 0;
        c.height = 1;
    }
    return c;
}

TEST(DecoderTest, WorkedValuesPerModelAndSetting) {
    struct Case {
        const char* what;
        int model, datatype, resolution, format;
        // Sample k lies on peak line k. Further peaks follow in the same list: F4 format 0 uses
        // five lines per peak, so the position of peak 1 sits at entries 5 + 1 and 5 + 2.
        std::vector<uint32_t> samples;
        Routine routine;
        int peak;
        float want;
    };
    // A position joins two samples, high part first. 0x12 and 0x34 give 0x1234 = 4660, which is
    // 72.8125 after division by 64 and 291.25 after division by 16. With 12 bits the samples first
    // lose four bits: 0x0AB0 and 0x0CD0 become 0xAB and 0xCD, and 0xABCD / 64 = 687.203125. With
    // 10 bits they lose two. For width and quality, 5 is the low half of 0xC5, 10 the high half of
    // 0xA7 and 197 the whole of 0xC5.
    const Case cases[] = {
        {"F3 byte position", F3, 8, 0, 0, {0x12, 0x34, 0, 0}, Routine::Profile, 0, 72.8125f},
        {"F6 byte position", F6, 8, 0, 0, {0x12, 0x34, 0, 0, 0}, Routine::Profile, 0, 291.25f},
        {"F5 byte position", F5, 8, 0, 0, {0, 0x12, 0x34, 0, 0}, Routine::Profile, 0, 291.25f},
        {"F4 byte position", F4, 8, 0, 0, {0, 0x12, 0x34, 0, 0}, Routine::Profile, 0, 72.8125f},
        {"F5 16-bit position", F5, 16, 0, 0, {0, 0x12, 0x34, 0, 0}, Routine::Profile, 0, 72.8125f},
        {"F4 12 bits", F4, 16, 2, 0, {0, 0x0AB0, 0x0CD0, 0, 0}, Routine::Profile, 0, 687.203125f},
        {"F4 10 bits", F4, 16, 1, 0, {0, 0x02AC, 0x0334, 0, 0}, Routine::Profile, 0, 687.203125f},
        // Bits outside the 12 of the resolution do not reach the word.
        {"F4 12 bits, stray bits",
         F4,
         16,
         2,
         0,
         {0, 0xFABF, 0xFCDF, 0, 0},
         Routine::Profile,
         0,
         687.203125f},
        {"F4 second peak",
         F4,
         8,
         0,
         0,
         {0, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 0},
         Routine::Profile,
         1,
         72.8125f},
        {"F7 format 5", F7, 8, 0, 5, {0x99, 0x12, 0x34}, Routine::Profile, 0, 291.25f},
        {"F2 12 bits", F2, 16, 2, 0, {0x0AB0, 0x0CD0, 0, 0, 0}, Routine::Profile, 0, 687.203125f},
        {"F3 format 0 width", F3, 8, 0, 0, {0, 0, 0xC5, 0xA7}, Routine::Width, 0, 5.0f},
        {"F3 format 0 quality", F3, 8, 0, 0, {0, 0, 0xC5, 0xA7}, Routine::Quality, 0, 10.0f},
        {"F3 format 1 quality", F3, 8, 0, 1, {0, 0, 0xC5, 0xA7}, Routine::Quality, 0, 197.0f},
        {"F3 format 1 width", F3, 8, 0, 1, {0, 0, 0xC5, 0xA7}, Routine::Width, 0, 10.0f},
        {"F3 16-bit width", F3, 16, 1, 0, {0, 0, 0xC5 << 2, 0xA7 << 2}, Routine::Width, 0, 5.0f},
        {"F7 format 0 quality", F7, 8, 0, 0, {0, 0, 0, 0xC5, 0xA7}, Routine::Quality, 0, 10.0f},
        {"F7 format 4 width", F7, 8, 0, 4, {0, 0, 0xC5, 0xA7}, Routine::Width, 0, 10.0f},
        {"F5 second peak quality",
         F5,
         8,
         0,
         2,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xC5, 0},
         Routine::Quality,
         1,
         197.0f},
        {"F2 width byte", F2, 8, 0, 0, {0, 0, 10, 0, 0}, Routine::Width, 0, 2.5f},
        // F2 reads width and quality as the byte at the sample's address, whatever the plane.
        {"F2 16-bit width", F2, 16, 2, 0, {0, 0, 0x0A28, 0, 0}, Routine::Width, 0, 10.0f},
        {"F2 quality word", F2, 8, 0, 0, {0, 0, 0, 0x02, 0x04}, Routine::Quality, 0, 516.0f},
        {"F2 16-bit quality word",
         F2,
         16,
         2,
         0,
         {0, 0, 0, 0x0102, 0x0304},
         Routine::Quality,
         0,
         516.0f},
        {"F4 line scan byte", F4, 8, 0, 0, {0xAB, 0, 0, 0, 0}, Routine::LineScan, 0, 171.0f},
        {"F4 line scan 12 bits", F4, 16, 2, 0, {0x0FFF, 0, 0, 0, 0}, Routine::LineScan, 0, 4095.0f},
        {"F5 second line scan",
         F5,
         8,
         0,
         0,
         {1, 0, 0, 0, 0, 2, 0, 0, 0, 0},
         Routine::LineScan,
         1,
         2.0f},
        // F6 reads line +0 whatever the format: here the position's high byte.
        {"F6 format 3 line scan", F6, 16, 0, 3, {0x0120, 0, 0, 0}, Routine::LineScan, 0, 288.0f},
        {"F7 format 2 line scan", F7, 8, 0, 2, {0x77, 0}, Routine::LineScan, 0, 119.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineFrame lines(c.model, c.datatype, c.samples);
        FrameHolder frame = lines.frame();
        FinderHolder finder(OnePoint(c.model, c.resolution, c.format));
        std::vector<float> out(1, kUntouched);
        // The error starts with a false code and text, so the two checks after the call prove that
        // a successful decode resets both and does not merely leave them alone.
        orv3d_error err{-9, "stale"};
        ASSERT_EQ(Decode(c.routine, finder.get(), frame.get(), 0, out, 1, c.peak, &err), 0)
            << err.message;
        EXPECT_EQ(err.code, 0);
        EXPECT_STREQ(err.message, "");
        // Exact comparison is sound here: the values are integers of at most 16 bits divided by a
        // power of two, and a float holds such quotients without rounding.
        EXPECT_EQ(out[0], c.want);
        // The decoder takes a reference to the frame for the length of the call; a count of 1
        // shows that it was given back.
        EXPECT_EQ(orv3d_frame_refcount(frame.get(), nullptr), 1);
    }
}

// Each case breaks one condition and expects the same code both as return value and in the error
// struct, the exact message, an unwritten output and an unchanged frame count. A new check in the
// decoder belongs here with its own row.
TEST(DecoderTest, BadInputFailsBeforeWritingAnything) {
    struct Case {
        const char* what;
        VzxPeakFinderConfig config;
        int datatype;
        // Includes the 2D part in mode 1. F3 with height 10 needs 10 + 4 = 14 rows, so 13 are one
        // short; F7 in format 5 needs 8 + 3 = 11 and gets 10.
        int lines; // peak lines of a 4-point frame (rows; columns on F2)
        Routine routine;
        int plane, peak;
        int rc;
        const char* message;
    };
    // The size cases sit right at the edge. F4 with height 3 fills its 8 rows with the first peak,
    // so peak 1 starts outside. F2 with width 2 needs columns 2 to 6, but a 6-column frame ends at
    // 5. The F3 cases ask only for the position, which uses the first two peak lines, and still
    // fail because the last of the four is missing. Mode 0 gives -39 on F4 and F7 but -1 on F2, so
    // the mode check depends on the model.
    const Case cases[] = {
        {"F3 mode 1, 2D part deeper than the frame",
         {F3, 1, 0, 0, 4, 10, 0, 0},
         8,
         13,
         Routine::Profile,
         0,
         0,
         -1,
         "Frame too small"},
        {"F3 mode 2, three lines",
         {F3, 2, 0, 0, 4, 0, 0, 0},
         8,
         3,
         Routine::Profile,
         0,
         0,
         -1,
         "Frame too small"},
        {"F6 format 0 mode 2, four of five rows",
         {F6, 2, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::Profile,
         0,
         0,
         -1,
         "Frame too small"},
        {"F7 format 5 mode 1",
         {F7, 1, 0, 0, 4, 8, 5, 0},
         8,
         10,
         Routine::Profile,
         0,
         0,
         -1,
         "Frame too small"},
        {"F4 second peak of a five-row frame",
         {F4, 1, 0, 0, 4, 3, 0, 0},
         8,
         8,
         Routine::Profile,
         0,
         1,
         -1,
         "Frame too small"},
        {"F2 quality in the missing fifth column",
         {F2, 1, 0, 0, 2, 4, 0, 0},
         8,
         6,
         Routine::Quality,
         0,
         0,
         -1,
         "Frame too small"},
        {"F3 mode 1, negative height",
         {F3, 1, 0, 0, 4, -3, 0, 0},
         8,
         5,
         Routine::Profile,
         0,
         0,
         -1,
         "Frame too small"},
        {"signed plane",
         {F3, 2, 0, 0, 4, 0, 0, 0},
         ORV3D_DATATYPE_INT16,
         4,
         Routine::Profile,
         0,
         0,
         -1,
         "Invalid plane"},
        {"float plane",
         {F3, 2, 0, 0, 4, 0, 0, 0},
         ORV3D_DATATYPE_FLOAT32,
         4,
         Routine::Width,
         0,
         0,
         -1,
         "Invalid plane"},
        {"plane 1 of one",
         {F3, 2, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::Profile,
         1,
         0,
         -4,
         "Plane out of range"},
        {"plane -1",
         {F3, 2, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::Quality,
         -1,
         0,
         -4,
         "Plane out of range"},
        {"model 6",
         {6, 2, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::Profile,
         0,
         0,
         -1,
         "Unsupported camera"},
        {"model -1",
         {-1, 2, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::Width,
         0,
         0,
         -1,
         "Unsupported camera"},
        {"F2 line scan",
         {F2, 2, 0, 0, 0, 4, 0, 0},
         8,
         5,
         Routine::LineScan,
         0,
         0,
         -1,
         "Unsupported camera"},
        {"F3 line scan",
         {F3, 2, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::LineScan,
         0,
         0,
         -1,
         "Unsupported camera"},
        {"resolution 3",
         {F4, 2, 3, 0, 4, 0, 0, 0},
         8,
         5,
         Routine::Profile,
         0,
         0,
         -1,
         "Error in camera data resolution"},
        {"F4 2D only",
         {F4, 0, 0, 0, 4, 0, 0, 0},
         8,
         5,
         Routine::Profile,
         0,
         0,
         -39,
         "Cannot get peak information with 2D only mode"},
        {"F7 2D only",
         {F7, 0, 0, 0, 4, 0, 0, 0},
         8,
         5,
         Routine::LineScan,
         0,
         0,
         -39,
         "Cannot get peak information with 2D only mode"},
        {"F2 2D only",
         {F2, 0, 0, 0, 0, 4, 0, 0},
         8,
         5,
         Routine::Profile,
         0,
         0,
         -1,
         "Error reading camera mode"},
        {"F3 mode 3",
         {F3, 3, 0, 0, 4, 0, 0, 0},
         8,
         4,
         Routine::Profile,
         0,
         0,
         -1,
         "Error in camera mode"},
        {"F5 mode 7",
         {F5, 7, 0, 0, 4, 0, 0, 0},
         8,
         5,
         Routine::Profile,
         0,
         0,
         -1,
         "Mode not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // F2 has its peak lines as columns, so `lines` becomes the frame's width there and the
        // four points run down the rows.
        const bool columns = c.config.model == F2;
        const int bytes = ((c.datatype & 0xff) + 7) / 8;
        const int width = columns ? c.lines : 4;
        const int height = columns ? 4 : c.lines;
        // The fill is chosen so that a decode that went through would show: two bytes of 0x11 make
        // 0x1111 = 4369, about 68.3 after division by 64, nowhere near kUntouched.
        std::vector<uint8_t> data(static_cast<size_t>(width * height * bytes), 0x11);
        FrameHolder frame(data.data(), width, height, c.datatype, bytes, width * bytes);
        FinderHolder finder(c.config);
        std::vector<float> out(4, kUntouched);
        orv3d_error err{};
        EXPECT_EQ(Decode(c.routine, finder.get(), frame.get(), c.plane, out, 4, c.peak, &err),
                  c.rc);
        EXPECT_EQ(err.code, c.rc);
        EXPECT_STREQ(err.message, c.message);
        // Neither points nor zeros for the tail may appear after a failure. This holds only while
        // the decoder finishes its checks before the first write.
        EXPECT_EQ(out, std::vector<float>(4, kUntouched));
        // The reference must also come back when the constructor of PeakDecoder throws. Its
        // destructor does not run then, but members already built are destroyed, which is why the
        // reference sits in a member with a destructor of its own.
        EXPECT_EQ(orv3d_frame_refcount(frame.get(), nullptr), 1) << "the decoder's reference";
    }
}

// The finder is tested before the frame, and both before anything in the configuration. The
// line-scan pass shows the second point: F3 has no line scan, yet a bad frame handle must give -3
// and not the -1 for an unsupported camera.
TEST(DecoderTest, HandlesAreTestedFirst) {
    std::vector<uint8_t> data(16, 0);
    FrameHolder frame(data.data(), 4, 4, 8, 1, 4);
    // Finder and frame fit each other, four points on four rows, so for the other three routines
    // the handle is the only thing wrong.
    FinderHolder finder(VzxPeakFinderConfig{F3, 2, 0, 0, 4, 0, 0, 0});
    for (Routine r : {Routine::Profile, Routine::Quality, Routine::Width, Routine::LineScan}) {
        SCOPED_TRACE(peakfinder_test::NameOf(r));
        std::vector<float> out(4, kUntouched);
        orv3d_error err{};
        EXPECT_EQ(Decode(r, nullptr, frame.get(), 0, out, 4, 0, &err), -6);
        EXPECT_STREQ(err.message, "Not a Peak Finder");
        EXPECT_EQ(Decode(r, finder.get(), nullptr, 0, out, 4, 0, &err), -3);
        EXPECT_STREQ(err.message, "Not a Frame");
        // A live object of another class, not a null or stray pointer: the frame test has to look
        // at what the handle is, beyond its being non-null.
        auto* not_a_frame = reinterpret_cast<orv3d::core::Frame*>(finder.get());
        EXPECT_EQ(Decode(r, finder.get(), not_a_frame, 0, out, 4, 0, &err), -3);
        // One buffer serves all three failed calls, so a write by any of them shows here. For line
        // scans Decode copies a uint16 buffer back; 48879 fits in 16 bits and returns unchanged.
        EXPECT_EQ(out, std::vector<float>(4, kUntouched));
    }
    orv3d::core::Frame* view = nullptr;
    orv3d_error err{};
    EXPECT_EQ(orv3d_vzx_peak_finder_get_subframe(finder.get(), nullptr, 0, &view, &err), -3);
    // The output handle must still be null after a failure, so a caller cannot mistake it for a
    // view that needs releasing.
    EXPECT_EQ(view, nullptr);
}

TEST(DecoderTest, LengthLimitsTheOutputAndClearsTheRest) {
    // Four points of an F4 (format 0, mode 2) and an F6 (format 2) frame, every value 1.
    struct Case {
        VzxPeakFinderConfig config;
        int lines;
        Routine routine;
        float value; // of each of the four points
        bool writes; // the layout has the value
    };
    // With every byte 1 the position word is 0x0101 = 257, divided by 64 on F4 and F3 and by 16 on
    // F6. In F4 format 0 quality is the high half of a byte, hence 0, and width the low half,
    // hence 1. F6 format 2 has two lines only, both taken by the position, so quality and width
    // have no source.
    const Case cases[] = {
        {{F4, 2, 0, 0, 4, 0, 0, 0}, 5, Routine::Profile, 257.0f / 64, true},
        {{F4, 2, 0, 0, 4, 0, 0, 0}, 5, Routine::Quality, 0.0f, true},
        {{F4, 2, 0, 0, 4, 0, 0, 0}, 5, Routine::Width, 1.0f, true},
        {{F4, 2, 0, 0, 4, 0, 0, 0}, 5, Routine::LineScan, 1.0f, true},
        {{F3, 2, 0, 0, 4, 0, 0, 0}, 4, Routine::Profile, 257.0f / 64, true},
        {{F6, 2, 0, 0, 4, 0, 2, 0}, 2, Routine::Quality, 0.0f, false},
        {{F6, 2, 0, 0, 4, 0, 2, 0}, 2, Routine::Width, 0.0f, false},
        {{F6, 2, 0, 0, 4, 0, 2, 0}, 2, Routine::Profile, 257.0f / 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("model ") + std::to_string(c.config.model) + " " +
                     peakfinder_test::NameOf(c.routine));
        std::vector<uint8_t> data(static_cast<size_t>(4 * c.lines), 1);
        FrameHolder frame(data.data(), 4, c.lines, 8, 1, 4);
        FinderHolder finder(c.config);
        // When the layout lacks the value, the call still succeeds and leaves the four points as
        // they were. Returning zeros instead would break callers that tell the two apart.
        const float v = c.writes ? c.value : kUntouched;
        // Negative and zero lengths write nothing, 2 stops before the last point, 4 matches the
        // frame and 7 goes past it.
        for (int length : {-3, 0, 2, 4, 7}) {
            SCOPED_TRACE("length " + std::to_string(length));
            // Eight elements, one more than the longest length, so at least one element after the
            // end guards against writing too far.
            std::vector<float> out(8, kUntouched);
            orv3d_error err{};
            ASSERT_EQ(Decode(c.routine, finder.get(), frame.get(), 0, out, length, 0, &err), 0)
                << err.message;
            std::vector<float> want(8, kUntouched);
            // Elements from the fifth up to `length` become 0, even for a value the layout lacks.
            // For length 7 and F6 quality that is four untouched elements, three zeros and the
            // untouched guard.
            for (int i = 0; i < length; ++i)
                want[static_cast<size_t>(i)] = i < 4 ? v : 0.0f;
            EXPECT_EQ(out, want);
        }
    }
}

TEST(DecoderTest, SubframeIsTheTwoDimensionalPart) {
    // F3 mode 1: 640 x 480 image above four peak rows.
    std::vector<uint8_t> data(640 * 484);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    FrameHolder frame(data.data(), 640, 484, 8, 1, 640);
    FinderHolder finder(VzxPeakFinderConfig{F3, 1, 0, 0, 640, 480, 0, 640});
    orv3d::core::Frame* view = nullptr;
    orv3d_error err{};
    ASSERT_EQ(orv3d_vzx_peak_finder_get_subframe(finder.get(), frame.get(), 0, &view, &err), 0)
        << err.message;
    EXPECT_EQ(orv3d_frame_get_width(view, nullptr), 640);
    EXPECT_EQ(orv3d_frame_get_height(view, nullptr), 480);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    ASSERT_EQ(orv3d_frame_get_vpa(view, 0, &base, &vpa, nullptr), 0);
    // A pixel's address is the base plus the column offset of its x entry plus the row offset of
    // its y entry, both from the same table. Row 479 is the last image row, just above the peak
    // rows, and the matching address shows that no pixels were copied.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(base + vpa[5].column + vpa[479].row), &data[479 * 640 + 5])
        << "a view over the same data";
    // Checked while the view is still alive: creating it leaves the count of the source handle at
    // 1.
    EXPECT_EQ(orv3d_frame_refcount(frame.get(), nullptr), 1);
    orv3d_frame_release(view, nullptr);

    FinderHolder mode2(VzxPeakFinderConfig{F3, 2, 0, 0, 640, 0, 0, 640});
    // Cleared by hand because the released handle is still in the variable; otherwise the null
    // check after the failing call would prove nothing.
    view = nullptr;
    EXPECT_EQ(orv3d_vzx_peak_finder_get_subframe(mode2.get(), frame.get(), 0, &view, &err), -1);
    EXPECT_STREQ(err.message, "Camera mode not 2d3d");
    EXPECT_EQ(view, nullptr);

    // F2: the image lies left of the five peak columns; one point per row.
    std::vector<uint8_t> f2(13 * 20, 0);
    // 13 columns are 8 of image and 5 of peak data. The view must drop the five on the right and
    // keep all 20 rows.
    FrameHolder f2_frame(f2.data(), 13, 20, 8, 1, 13);
    FinderHolder f2_finder(VzxPeakFinderConfig{F2, 1, 0, 0, 8, 20, 0, 0});
    ASSERT_EQ(orv3d_vzx_peak_finder_get_subframe(f2_finder.get(), f2_frame.get(), 0, &view, &err),
              0)
        << err.message;
    EXPECT_EQ(orv3d_frame_get_width(view, nullptr), 8);
    EXPECT_EQ(orv3d_frame_get_height(view, nullptr), 20);
    orv3d_frame_release(view, nullptr);

    // An empty 2D part gives no view.
    FinderHolder empty(VzxPeakFinderConfig{F3, 1, 0, 0, 640, 0, 0, 640});
    // Mode 1 with height 0 passes the mode check but leaves a 640 x 0 image, so the failure has
    // its own message, different from the one for mode 2.
    EXPECT_EQ(orv3d_vzx_peak_finder_get_subframe(empty.get(), frame.get(), 0, &view, &err), -1);
    EXPECT_STREQ(err.message, "Error creating subframe");
}

} // namespace

namespace {

// Zoomed views repeat columns, so their points do not lie one sample apart: the decoder must
// follow the offset table entry by entry. The reference reads the view through its own table.
TEST(DecoderTest, IrregularOffsetsAreFollowed) {
    for (int datatype : {8, 16})
        for (float zoom : {2.0f, 1.5f, 3.0f}) {
            SCOPED_TRACE("plane " + std::to_string(datatype) + " zoom " + std::to_string(zoom));
            const int bytes = datatype / 8;
            const int points = 50;
            std::vector<uint8_t> data(static_cast<size_t>(points * 4 * bytes));
            // An odd factor makes the bytes run through all 256 values before repeating, so a
            // decoder reading the neighbouring column gets a different value.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(i * 37 + 11);
            FrameHolder source(data.data(), points, 4, datatype, bytes, points * bytes);
            orv3d::core::Frame* view = nullptr;
            ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(source.get(), zoom, &view, nullptr), 0);
            // The size is asked of the view instead of being computed from the zoom, since the
            // rounding for 1.5 is the library's affair.
            const int width = orv3d_frame_get_width(view, nullptr);
            const int height = orv3d_frame_get_height(view, nullptr);
            char* base = nullptr;
            const VpaEntry* vpa = nullptr;
            ASSERT_EQ(orv3d_frame_get_vpa(view, 0, &base, &vpa, nullptr), 0);
            ASSERT_GE(height, 2);

            FinderHolder finder(VzxPeakFinderConfig{F6, 2, 0, 0, width, 0, 3, 0});
            std::vector<float> out(static_cast<size_t>(width), kUntouched);
            orv3d_error err{};
            ASSERT_EQ(orv3d_vzx_peak_finder_get_profile(finder.get(), view, 0, out.data(), width, 0,
                                                        &err),
                      0)
                << err.message;
            for (int i = 0; i < width; ++i) {
                // Reads one byte even on 16-bit planes. Resolution 0 means no shift, so only the
                // low byte of a sample counts, and that byte comes first in memory.
                const auto byte = [&](int line) {
                    return static_cast<uint32_t>(
                        static_cast<uint8_t>(base[vpa[i].column + vpa[line].row]));
                };
                // F6 format 3 has the position on its first two lines, high byte first, in
                // sixteenths: bytes 0x12 and 0x34 would give 4660 / 16 = 291.25.
                const float want = static_cast<float>((byte(0) << 8) | byte(1)) / 16.0f;
                ASSERT_EQ(out[static_cast<size_t>(i)], want) << "point " << i;
            }
            orv3d_frame_release(view, nullptr);
        }
}

} // namespace

namespace {

// Frames that vouch for regular tables (compact, sub-frame, spread-out columns) decode exactly as
// a zoom-1 view of themselves, whose identical tables the decoder has to check entry by entry;
// for every data format, and at every instruction-set level exactly as at the baseline.
TEST(DecoderTest, RegularFramesDecodeAsTheirCheckedViews) {
    using orv3d::vzxpeakfinder::DecodeLevel;
    using orv3d::vzxpeakfinder::UseDecodeLevel;
    // Stays empty on a processor without AVX2, because UseDecodeLevel accepts only levels that run
    // here. The comparison with the checked view still takes place at the baseline.
    std::vector<DecodeLevel> faster;
    if (orv3d::vzxpeakfinder::DecodeLevelRuns(DecodeLevel::Avx2))
        faster.push_back(DecodeLevel::Avx2);
    // 37 is no multiple of 8, the number of floats in an AVX2 register, so whole registers cannot
    // cover the points and the remainder is tested too.
    const int points = 37, lines = 24;
    for (int model : {F2, F3, F4, F5, F6, F7})
        for (int datatype : {8, 16})
            for (int format = 0; format <= 4; ++format)
                for (int spread : {1, 2}) {
                    const int bytes = datatype / 8;
                    const int width = model == F2 ? lines + 2 : points + 3;
                    const int height = model == F2 ? points + 3 : lines + 2;
                    // With a spread of 2, samples lie twice their size apart: 2 bytes for 8-bit
                    // planes and 4 for 16-bit ones. The gaps hold pattern bytes as well, so a loop
                    // that assumes packed samples gives wrong values instead of zeros.
                    const int64_t column_step = int64_t{bytes} * spread;
                    std::vector<uint8_t> data(static_cast<size_t>(width * height * column_step));
                    for (size_t i = 0; i < data.size(); ++i)
                        data[i] = static_cast<uint8_t>(i * 151 + 7);
                    FrameHolder whole(data.data(), width, height, datatype, column_step,
                                      width * column_step);
                    int32_t area[4] = {2, 1, width - 1, height - 1};
                    orv3d::core::Frame* sub = nullptr;
                    ASSERT_EQ(orv3d_frame_new_subframe(whole.get(), area, &sub, nullptr), 0);
                    for (orv3d::core::Frame* frame : {whole.get(), sub}) {
                        SCOPED_TRACE("model " + std::to_string(model) + " format " +
                                     std::to_string(format) + " plane " + std::to_string(datatype) +
                                     " spread " + std::to_string(spread) +
                                     (frame == sub ? " sub-frame" : ""));
                        orv3d::core::Frame* view = nullptr;
                        ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(frame, 1.0f, &view, nullptr),
                                  0);
                        // 16-bit planes use resolution 2, the 12-bit setting, so the shifting and
                        // masking of samples is covered; 8-bit planes use 0.
                        VzxPeakFinderConfig config{
                            model, 2, datatype == 16 ? 2 : 0, 0, points, 0, format, 1024};
                        if (model == F2) {
                            config.width = 0;
                            config.height = points;
                        }
                        FinderHolder finder(config);
                        for (Routine r : {Routine::Profile, Routine::Quality, Routine::Width,
                                          Routine::LineScan}) {
                            // Set again for each routine, because the loop over the faster levels
                            // below leaves its own level in force for the whole process.
                            UseDecodeLevel(DecodeLevel::Baseline);
                            std::vector<float> direct(points, kUntouched),
                                checked(points, kUntouched);
                            orv3d_error err{};
                            // The code is compared, not required to be 0: F2 and F3 refuse line
                            // scans. Both calls must then fail alike, and the two untouched
                            // buffers still compare equal.
                            const int32_t rc =
                                Decode(r, finder.get(), frame, 0, direct, points, 0, &err);
                            EXPECT_EQ(Decode(r, finder.get(), view, 0, checked, points, 0, &err),
                                      rc);
                            EXPECT_EQ(direct, checked) << peakfinder_test::NameOf(r);
                            for (DecodeLevel level : faster) {
                                UseDecodeLevel(level);
                                std::vector<float> fast(points, kUntouched);
                                // Runs on the frame itself, not on the view, so the faster loop is
                                // measured against the baseline result for the same regular
                                // tables.
                                EXPECT_EQ(Decode(r, finder.get(), frame, 0, fast, points, 0, &err),
                                          rc);
                                EXPECT_EQ(fast, direct) << peakfinder_test::NameOf(r) << " level "
                                                        << static_cast<int>(level);
                            }
                        }
                        orv3d_frame_release(view, nullptr);
                    }
                    orv3d_frame_release(sub, nullptr);
                }
    // The level belongs to the process, not to a finder. Without this line, later tests in the
    // same run would keep whichever level the last pass chose.
    UseDecodeLevel(orv3d::vzxpeakfinder::BestDecodeLevel());
}

} // namespace
