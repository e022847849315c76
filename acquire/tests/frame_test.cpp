// Frames: own and caller layouts, every data type and plane count, allocation failures,
// subframes, transposed views, views outliving their source, and every function's errors.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "acquire/frame.h"
#include "test_support.h"

using acquire_test::FrameRef;
using acquire_test::Get;
using acquire_test::Put;
using acquire_test::Sample;
using acquire_test::StaleRecord;
using orv3d::core::Frame;

namespace {

// Where the samples of one plane lie. Sample (x, y) is at base + vpa[x].column + vpa[y].row, so
// one table serves both axes.
struct Plane {
    char* base;
    const VpaEntry* vpa;
};

// Starts from null pointers, so a failed lookup returns nulls and not leftovers. The table is
// borrowed from the frame and must not be freed.
Plane PlaneOf(Frame* f, int p) {
    Plane plane{};
    EXPECT_EQ(orv3d_frame_get_vpa(f, p, &plane.base, &plane.vpa, nullptr), 0);
    return plane;
}

// Records the calls a frame makes to give back a caller's buffer. The frame holds its address as
// the context, so the log must outlive every frame and view on that buffer.
struct ReleaseLog {
    int calls = 0;
    void* data = nullptr;
    // Static, so that it can be passed as a plain function pointer; the log to update comes in
    // through the context.
    static void Callback(void* data, void* context) {
        auto* log = static_cast<ReleaseLog*>(context);
        ++log->calls;
        log->data = data;
    }
};

} // namespace

TEST(Frame, OwnLayout) {
    FrameRef f;
    orv3d_error e = StaleRecord();
    ASSERT_EQ(orv3d_frame_new(100, 50, 3, f.out(), &e), 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.message[0], 0);
    EXPECT_EQ(orv3d_frame_get_width(f.get(), &e), 100);
    EXPECT_EQ(orv3d_frame_get_height(f.get(), &e), 50);
    EXPECT_EQ(orv3d_frame_get_dimension(f.get(), &e), 3);
    const Plane p0 = PlaneOf(f.get(), 0);
    const Plane p1 = PlaneOf(f.get(), 1);
    // The first sample of the frame starts on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p0.base) % 64, 0u);
    // 100 bytes per row are padded up to the next multiple of 64, which is 128, and the planes
    // follow each other without a gap.
    EXPECT_EQ(p1.base - p0.base, 6400); // 128-byte pitch x 50 rows
    EXPECT_EQ(p0.vpa[1].row, 128);
    // The table has an entry for each of the 100 columns even though there are only 50 rows.
    EXPECT_EQ(p0.vpa[99].column, 99);
    EXPECT_EQ(p0.vpa[60].row, 0); // beyond the shorter dimension
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(orv3d_frame_get_data_type(f.get(), p, nullptr), 8);

    FrameRef g;
    // A 12-bit sample occupies two whole bytes, so columns step by 2, and the 20 bytes of a row
    // are padded to 64.
    ASSERT_EQ(orv3d_frame_new_with_datatype(10, 2, 1, 12, g.out(), nullptr), 0);
    const Plane q = PlaneOf(g.get(), 0);
    EXPECT_EQ(q.vpa[1].column, 2);
    EXPECT_EQ(q.vpa[1].row, 64);
}

TEST(Frame, EveryDataTypeAndPlaneCountLivesAndDies) {
    const int types[] = {1,     8,     12,    16, 0x108, 0x110, 24,   32,
                         0x120, 0x320, 0x340, 48, 64,    0x140, 0x20, 0x340};
    for (int type : types)
        for (int planes : {1, 2, 3, 4}) {
            // Names the combination in any failure message, since all of them run through the same
            // checks.
            SCOPED_TRACE(testing::Message() << "type " << type << " planes " << planes);
            Frame* f = nullptr;
            ASSERT_EQ(orv3d_frame_new_with_datatype(7, 5, planes, type, &f, nullptr), 0);
            // The low byte of a type is its size in bits, rounded up here to whole bytes: 12 gives
            // 2, 1 gives 1, and 0x340 has the low byte 0x40, which is 64 bits or 8 bytes.
            const int bytes = ((type & 0xff) + 7) / 8;
            for (int p = 0; p < planes; ++p) {
                EXPECT_EQ(orv3d_frame_get_data_type(f, p, nullptr), type);
                // Each byte of a sample is set to plane + x + y, at most 3 + 6 + 4 = 13, so the
                // expected value in any view can be worked out from its coordinates.
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 7; ++x)
                        std::memset(Sample(f, p, x, y), p + x + y, bytes);
            }
            // A second reference, so the first release below must return 1 and only the second one
            // destroys the frame.
            EXPECT_EQ(orv3d_frame_share(f, nullptr), 2);
            // Both corners belong to the area, so this one is 5 columns by 3 rows.
            int32_t area[4] = {1, 1, 5, 3};
            Frame* sub = nullptr;
            Frame* one = nullptr;
            Frame* zoom = nullptr;
            Frame* copy = nullptr;
            ASSERT_EQ(orv3d_frame_new_subframe(f, area, &sub, nullptr), 0);
            // Takes the last plane, which becomes plane 0 of the new frame.
            ASSERT_EQ(orv3d_frame_new_from_frameplane(f, planes - 1, &one, nullptr), 0);
            ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(f, 1.5f, &zoom, nullptr), 0);
            // Copies the subframe and not the whole frame, so the copy's coordinates are also
            // shifted by (1, 1).
            ASSERT_EQ(orv3d_frame_new_copy_from_frame(sub, &copy, nullptr), 0);
            EXPECT_EQ(orv3d_frame_release(f, nullptr), 1);
            EXPECT_EQ(orv3d_frame_release(f, nullptr), 0);
            // The views keep the buffer alive.
            EXPECT_EQ(*Sample(sub, 0, 0, 0), 2);
            // Source plane planes - 1 at (2, 1) was filled with planes - 1 + 2 + 1.
            EXPECT_EQ(*Sample(one, 0, 2, 1), planes - 1 + 3);
            // (4, 2) in the copy is (5, 3) in the source, hence the 8.
            EXPECT_EQ(*Sample(copy, planes - 1, 4, 2), planes - 1 + 8);
            // 7 x 1.5 is 10.5, and the fraction is dropped.
            EXPECT_EQ(orv3d_frame_get_width(zoom, nullptr), 10);
            for (Frame* v : {sub, one, zoom, copy})
                EXPECT_EQ(orv3d_frame_release(v, nullptr), 0);
        }
}

TEST(Frame, AllocationFailures) {
    struct Case {
        int width, height, planes, type;
    };
    // The last case needs 2^30 x 2^20 x 4 x 8 = 2^55 bytes. That still fits in 64 bits, so it has
    // to fail in the allocation itself, while the case before it does not fit in 64 bits at all.
    const Case cases[] = {
        {0, 10, 1, 8},
        {10, -1, 1, 8},
        {10, 10, 0, 8},
        {10, 10, 1, 0x100},              // empty
        {INT_MAX, INT_MAX, INT_MAX, 64}, // overflowing
        {1 << 30, 1 << 20, 4, 0x340},    // far too large
    };
    for (const Case& c : cases) {
        // A marker that is never dereferenced; each failure must leave the output pointer as it
        // was.
        Frame* f = reinterpret_cast<Frame*>(0x1);
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_new_with_datatype(c.width, c.height, c.planes, c.type, &f, &e), -1);
        EXPECT_STREQ(e.message, "Unknown error");
        EXPECT_EQ(f, reinterpret_cast<Frame*>(0x1));
    }
}

TEST(Frame, CopyReportsAllocationFailure) {
    // A foreign frame far larger than memory: its copy fails with the allocation's -2 text.
    static char byte = 0;
    // Both steps are 0, so every sample has the address of the one static byte and the frame costs
    // no pixel memory. A real copy would need 2^20 x 2^20 x 8 bytes, which is 8 TiB. The failure
    // has to come before any sample is read, because a sample is wider than the byte behind it.
    FrameRef big;
    ASSERT_EQ(orv3d_frame_new_from_pointer(&byte, 1 << 20, 1 << 20, 1, 0x340, 0, 0, 0, nullptr,
                                           nullptr, nullptr, big.out(), nullptr),
              0);
    Frame* copy = nullptr;
    orv3d_error e = StaleRecord();
    EXPECT_EQ(orv3d_frame_new_copy_from_frame(big.get(), &copy, &e), -2);
    EXPECT_NE(std::string(e.message).find("_aligned_malloc failed"), std::string::npos);
    EXPECT_EQ(copy, nullptr);
}

TEST(Frame, FromPointerLayouts) {
    // Interleaved RGB: plane k reads bytes k, k + 3, ...
    std::vector<unsigned char> rgb(4 * 2 * 3);
    // Each byte holds its own offset, so a value read through a frame tells directly which address
    // was used.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i);
    ReleaseLog log;
    {
        // The inner block ends the frame's life before the log is checked again.
        FrameRef f;
        // The steps are 3 bytes per pixel, 12 per row and 1 per plane. Sample (2, 0) of plane p is
        // therefore at 2 x 3 + p, and (1, 1) at 12 + 3 + p.
        ASSERT_EQ(orv3d_frame_new_from_pointer(rgb.data(), 4, 2, 3, 8, 3, 12, 1, nullptr,
                                               ReleaseLog::Callback, &log, f.out(), nullptr),
                  0);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(Get<uint8_t>(f.get(), p, 0, 0), p);
            EXPECT_EQ(Get<uint8_t>(f.get(), p, 2, 0), 6 + p);
            EXPECT_EQ(Get<uint8_t>(f.get(), p, 1, 1), 15 + p);
        }
        EXPECT_EQ(log.calls, 0);
    }
    // The buffer is given back exactly once, with the pointer that was passed in.
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.data, rgb.data());

    // Planar with a plane order: plane 0 is the third plane in memory.
    const int order[3] = {2, 0, 1};
    FrameRef g;
    // Here a pixel is 1 byte, a row 4 and a plane 8. Plane 0 is memory plane 2 and starts at 16;
    // plane 1 is memory plane 0, where (3, 1) is at 4 + 3 = 7.
    ASSERT_EQ(orv3d_frame_new_from_pointer(rgb.data(), 4, 2, 3, 8, 1, 4, 8, order, nullptr, nullptr,
                                           g.out(), nullptr),
              0);
    EXPECT_EQ(Get<uint8_t>(g.get(), 0, 0, 0), 16);
    EXPECT_EQ(Get<uint8_t>(g.get(), 1, 3, 1), 7);

    // A negative row step walks a bottom-up image.
    FrameRef h;
    // The pointer names the top row, which is the last one in memory, at offset 4. Sample (1, 0)
    // is at 4 + 1 = 5, and one row down it is 4 - 4 + 1 = 1.
    ASSERT_EQ(orv3d_frame_new_from_pointer(rgb.data() + 4, 4, 2, 1, 8, 1, -4, 0, nullptr, nullptr,
                                           nullptr, h.out(), nullptr),
              0);
    EXPECT_EQ(Get<uint8_t>(h.get(), 0, 1, 0), 5);
    EXPECT_EQ(Get<uint8_t>(h.get(), 0, 1, 1), 1);
}

TEST(Frame, SubframeAreas) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new_with_datatype(640, 480, 2, 16, f.out(), nullptr), 0);
    // A mark at the point that becomes the subframe's origin, in plane 1 so that the second
    // plane's offset is checked too.
    Put<uint16_t>(f.get(), 1, 2, 3, 4242);

    int32_t area[4] = {2, 3, 1000, 1000};
    FrameRef sub;
    ASSERT_EQ(orv3d_frame_new_subframe(f.get(), area, sub.out(), nullptr), 0);
    // A second corner past the edge is clipped, and the clipped values are written back into the
    // caller's array.
    EXPECT_EQ(area[2], 639);
    EXPECT_EQ(area[3], 479);
    // Both corners count, so the width is 639 - 2 + 1 = 638 and the height 479 - 3 + 1 = 477.
    EXPECT_EQ(orv3d_frame_get_width(sub.get(), nullptr), 638);
    EXPECT_EQ(orv3d_frame_get_height(sub.get(), nullptr), 477);
    EXPECT_EQ(Get<uint16_t>(sub.get(), 1, 0, 0), 4242);

    struct Case {
        int32_t area[4];
        const char* text;
    };
    // The first corner is not clipped: outside the frame it is an error, and 640 is already one
    // past the last column. In the last case x runs backwards, from 5 to 4.
    const Case cases[] = {
        {{640, 7, 700, 8}, "First area point (640, 7) out of boundaries (0, 0, 639, 479)"},
        {{-1, 0, 5, 5}, "First area point (-1, 0) out of boundaries (0, 0, 639, 479)"},
        {{5, 5, 4, 9}, "Second area point (4, 9) is at the top or right of the first point (5, 5)"},
    };
    for (const Case& c : cases) {
        // The call takes a writable array, since it may store clipped values there.
        int32_t a[4] = {c.area[0], c.area[1], c.area[2], c.area[3]};
        Frame* out = nullptr;
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_new_subframe(f.get(), a, &out, &e), -10);
        EXPECT_STREQ(e.message, c.text);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(Frame, TransposeAndViewsOfIt) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new(5, 3, 1, f.out(), nullptr), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            Put<uint8_t>(f.get(), 0, x, y, static_cast<uint8_t>(10 * y + x));
    const Plane before = PlaneOf(f.get(), 0);
    // Transposing changes the frame's table, so the entries are copied first. There are 5 of them,
    // the larger of width and height.
    const std::vector<VpaEntry> saved(before.vpa, before.vpa + 5);

    // Made before the transpose, so it shows that a view has tables of its own even though the
    // pixels are shared.
    FrameRef other;
    ASSERT_EQ(orv3d_frame_new_from_frameplane(f.get(), 0, other.out(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_transpose(f.get(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_get_width(f.get(), nullptr), 3);
    EXPECT_EQ(orv3d_frame_get_height(f.get(), nullptr), 5);
    // Transposed (2, 4) is source (4, 2), which holds 10 x 2 + 4 = 24. No pixel moves; the tables
    // change.
    EXPECT_EQ(Get<uint8_t>(f.get(), 0, 2, 4), 24);
    EXPECT_EQ(Get<uint8_t>(other.get(), 0, 4, 2), 24); // sharing frames are not affected

    // The area is given in transposed coordinates. Sample (1, 2) of the subframe is transposed (2,
    // 4), and so source (4, 2).
    int32_t area[4] = {1, 2, 2, 4};
    FrameRef sub;
    ASSERT_EQ(orv3d_frame_new_subframe(f.get(), area, sub.out(), nullptr), 0);
    EXPECT_EQ(Get<uint8_t>(sub.get(), 0, 0, 0), 12); // transposed (1, 2) is source (2, 1)
    EXPECT_EQ(Get<uint8_t>(sub.get(), 0, 1, 2), 24);

    // A second transpose must restore every entry, including the row entries past the frame's
    // height.
    EXPECT_EQ(orv3d_frame_transpose(f.get(), nullptr), 0);
    const Plane after = PlaneOf(f.get(), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(after.vpa[i].column, saved[i].column);
        EXPECT_EQ(after.vpa[i].row, saved[i].row);
    }
}

TEST(Frame, ViewsOutliveTheirSource) {
    static char pixels[16];
    ReleaseLog log;
    Frame* f = nullptr;
    ASSERT_EQ(orv3d_frame_new_from_pointer(pixels, 4, 4, 1, 8, 1, 4, 0, nullptr,
                                           ReleaseLog::Callback, &log, &f, nullptr),
              0);
    int32_t area[4] = {1, 1, 2, 2};
    Frame* sub = nullptr;
    ASSERT_EQ(orv3d_frame_new_subframe(f, area, &sub, nullptr), 0);
    EXPECT_EQ(orv3d_frame_release(f, nullptr), 0);
    // The source frame is gone, but its buffer must not be given back while the subframe still
    // reads from it.
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(orv3d_frame_release(sub, nullptr), 0);
    EXPECT_EQ(log.calls, 1);
}

TEST(Frame, PlaneAndTypeErrors) {
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new(4, 4, 2, f.out(), nullptr), 0);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    // The two values just outside the valid planes 0 and 1.
    for (int plane : {-1, 2}) {
        orv3d_error e = StaleRecord();
        EXPECT_EQ(orv3d_frame_get_vpa(f.get(), plane, &base, &vpa, &e), -4);
        EXPECT_STREQ(e.message, "Plane out of range");
        EXPECT_EQ(orv3d_frame_get_data_type(f.get(), plane, &e), -4);
        Frame* one = nullptr;
        // Extracting a plane reports a bad number with a code and text of its own, unlike the
        // lookups above.
        EXPECT_EQ(orv3d_frame_new_from_frameplane(f.get(), plane, &one, &e), -35);
        EXPECT_STREQ(e.message, "Plane does not exist in the source Frame");
    }
}

TEST(Frame, HandleTestsOnEveryFunction) {
    // A null handle; each call below must refuse it with -3.
    auto* bogus = reinterpret_cast<Frame*>(static_cast<void*>(nullptr));
    orv3d_error e = StaleRecord();
    Frame* out = nullptr;
    int32_t area[4] = {0, 0, 1, 1};
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    EXPECT_EQ(orv3d_frame_new_subframe(bogus, area, &out, &e), -3);
    EXPECT_EQ(orv3d_frame_new_from_frameplane(bogus, 0, &out, &e), -3);
    EXPECT_EQ(orv3d_frame_new_copy_from_frame(bogus, &out, &e), -3);
    EXPECT_EQ(orv3d_frame_transpose(bogus, &e), -3);
    EXPECT_EQ(orv3d_frame_set_fg_reference(bogus, nullptr, &e), -3);
    EXPECT_EQ(orv3d_frame_get_width(bogus, &e), -3);
    EXPECT_EQ(orv3d_frame_get_height(bogus, &e), -3);
    EXPECT_EQ(orv3d_frame_get_dimension(bogus, &e), -3);
    EXPECT_EQ(orv3d_frame_get_data_type(bogus, 0, &e), -3);
    EXPECT_EQ(orv3d_frame_get_vpa(bogus, 0, &base, &vpa, &e), -3);
    EXPECT_EQ(orv3d_frame_share(bogus, &e), -3);
    EXPECT_EQ(orv3d_frame_release(bogus, &e), -3);
    EXPECT_EQ(orv3d_frame_refcount(bogus, &e), -3);
    // The other pointers are null as well, so the handle has to be tested before any of them is
    // used.
    EXPECT_EQ(orv3d_frame_new_scale_depth(bogus, 8, nullptr, nullptr, nullptr, nullptr, &out,
                                          nullptr, nullptr, &e),
              -3);
    EXPECT_EQ(orv3d_frame_new_from_frame_with_zoom(bogus, 2, &out, &e), -3);
    EXPECT_EQ(orv3d_frame_save_to_file(bogus, "x.png", &e), -3);
    EXPECT_EQ(orv3d_frame_to_bitmap_argb(bogus, nullptr, 0, &e), -3);
    // The record holds the text of the last call only; the earlier calls are checked by their
    // return codes.
    EXPECT_STREQ(e.message, "Not a frame");
    EXPECT_EQ(out, nullptr);

    // A frame handed a non-grabber keeps no grabber and still succeeds.
    FrameRef f;
    ASSERT_EQ(orv3d_frame_new(2, 2, 1, f.out(), nullptr), 0);
    EXPECT_EQ(orv3d_frame_set_fg_reference(
                  f.get(), reinterpret_cast<orv3d::core::FrameGrabber*>(f.get()), &e),
              0);
    // The object passed as the grabber is the frame itself, so a count of 1 shows that no
    // reference was taken on it.
    EXPECT_EQ(orv3d_frame_refcount(f.get(), nullptr), 1);
}

namespace {

// Whether the steps a frame reports for a plane describe its tables for every column and row.
testing::AssertionResult StepsDescribeTables(Frame* f, int p) {
    // Filled in by the call below and then compared with the real tables, so a wrong answer is
    // caught as well as a refusal.
    orv3d::PlaneSteps s;
    if (!orv3d::RegularPlaneSteps(f, p, &s))
        return testing::AssertionFailure() << "plane " << p << " not reported regular";
    const Plane plane = PlaneOf(f, p);
    // Tests offset == origin + i x step. The arithmetic is unsigned because it wraps in a defined
    // way: with step -12 and i = 2, adding the wrapped product gives the same bits as origin - 24,
    // and no signed overflow can occur.
    const auto on_line = [](int64_t offset, int64_t origin, int64_t step, int i) {
        return static_cast<uint64_t>(offset) ==
               static_cast<uint64_t>(origin) +
                   static_cast<uint64_t>(i) * static_cast<uint64_t>(step);
    };
    // Columns are checked up to the width and rows up to the height, since entries past the
    // shorter side are not on the line.
    for (int x = 0; x < orv3d_frame_get_width(f, nullptr); ++x)
        if (!on_line(plane.vpa[x].column, s.column_origin, s.column_step, x))
            return testing::AssertionFailure() << "column " << x << " off the line";
    for (int y = 0; y < orv3d_frame_get_height(f, nullptr); ++y)
        if (!on_line(plane.vpa[y].row, s.row_origin, s.row_step, y))
            return testing::AssertionFailure() << "row " << y << " off the line";
    return testing::AssertionSuccess();
}

} // namespace

// Every construction that lays the tables on a line reports its steps; zoomed views, null
// handles and planes out of range report none.
TEST(Frame, RegularPlaneSteps) {
    FrameRef own;
    ASSERT_EQ(orv3d_frame_new_with_datatype(7, 4, 2, 16, own.out(), nullptr), 0);
    std::vector<unsigned char> bytes(64);
    FrameRef foreign;
    // Starts at byte 40 and walks backwards by 12 per row. The three rows of both planes cover
    // offsets 16 to 50, inside the 64 bytes.
    ASSERT_EQ(orv3d_frame_new_from_pointer(bytes.data() + 40, 4, 3, 2, 8, 3, -12, 1, nullptr,
                                           nullptr, nullptr, foreign.out(), nullptr),
              0);
    int32_t area[4] = {2, 1, 5, 3};
    FrameRef sub;
    ASSERT_EQ(orv3d_frame_new_subframe(own.get(), area, sub.out(), nullptr), 0);
    FrameRef single;
    ASSERT_EQ(orv3d_frame_new_from_frameplane(foreign.get(), 1, single.out(), nullptr), 0);
    FrameRef copy;
    ASSERT_EQ(orv3d_frame_new_copy_from_frame(sub.get(), copy.out(), nullptr), 0);
    // A separate subframe to turn, so that own and sub keep their orientation for the checks
    // below.
    FrameRef turned;
    ASSERT_EQ(orv3d_frame_new_subframe(own.get(), area, turned.out(), nullptr), 0);
    ASSERT_EQ(orv3d_frame_transpose(turned.get(), nullptr), 0);
    // The turned view is 3 wide and 4 high; this keeps its last two columns and all four rows.
    int32_t turned_area[4] = {1, 0, 2, 3};
    FrameRef sub_of_turned;
    ASSERT_EQ(orv3d_frame_new_subframe(turned.get(), turned_area, sub_of_turned.out(), nullptr), 0);
    for (Frame* f :
         {own.get(), foreign.get(), sub.get(), copy.get(), turned.get(), sub_of_turned.get()})
        for (int p = 0; p < 2; ++p)
            EXPECT_TRUE(StepsDescribeTables(f, p));
    // A frame made from one plane has only plane 0, so it stays out of the loop above.
    EXPECT_TRUE(StepsDescribeTables(single.get(), 0));

    orv3d::PlaneSteps s;
    orv3d::RegularPlaneSteps(sub.get(), 0, &s);
    // The area starts at column 2 and a sample has 2 bytes, which puts the first column at offset
    // 4.
    EXPECT_EQ(s.column_origin, 4);
    EXPECT_EQ(s.column_step, 2);
    orv3d::RegularPlaneSteps(turned.get(), 0, &s);
    // After the transpose, going down a row means going along a source column, so the row step is
    // the 2-byte sample size.
    EXPECT_EQ(s.row_step, 2);

    FrameRef zoomed;
    // Even a factor of 1 counts as zoomed, so callers must handle the refusal whatever the factor
    // is.
    ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(own.get(), 1.0f, zoomed.out(), nullptr), 0);
    EXPECT_FALSE(orv3d::RegularPlaneSteps(zoomed.get(), 0, &s));
    EXPECT_FALSE(orv3d::RegularPlaneSteps(own.get(), 2, &s));
    EXPECT_FALSE(orv3d::RegularPlaneSteps(own.get(), -1, &s));
    EXPECT_FALSE(orv3d::RegularPlaneSteps(nullptr, 0, &s));
}
