// Cutting buffers into frames: end markers, the bytes each frame gets, and what counts as lost.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "acquire/frame.h"
#include "frame_assembly.h"
#include "frame_pixels.h"

namespace {

using namespace orv3d::core::driver;
using gige_test::At;
using gige_test::Pixels;

// A buffer of F frames of R rows of W pixels of B bytes, each byte telling its frame and row.
std::vector<uint8_t> Buffer(int32_t width, int32_t rows, int32_t frames, int32_t bytes) {
    std::vector<uint8_t> b(static_cast<size_t>(width * rows * frames * bytes));
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

void Mark(std::vector<uint8_t>& b, const FrameLayout& l, int32_t frame, int32_t rows) {
    const size_t row_bytes = static_cast<size_t>(l.width * l.column_step);
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* p = b.data() + (static_cast<size_t>(frame * l.rows_per_frame + r)) * row_bytes;
        p[0] = 0xBB;
        p[1] = 0x44;
        p[2] = 0;
        p[3] = 0;
    }
}

FrameLayout Combined(int32_t width, int32_t rows, int32_t frames) {
    FrameLayout l;
    l.width = width;
    l.height = rows * frames;
    l.row_step = width;
    l.rows_per_frame = rows;
    l.frames_per_buffer = frames;
    return l;
}

struct Queue {
    std::deque<orv3d::driver::FrameRef> frames;
};

TEST(GigeAssembly, AnEndMarkerInTheThirdFrameLeavesTwo) {
    const FrameLayout l = Combined(16, 5, 4);
    auto b = Buffer(16, 5, 4, 1);
    Mark(b, l, 2, 5);
    Queue q;
    const Assembly a = AssembleFrames(b.data(), b.size(), l, q.frames);
    EXPECT_TRUE(a.end_marker);
    EXPECT_EQ(a.queued, 2);
    EXPECT_EQ(a.lost, 0);
    ASSERT_EQ(q.frames.size(), 2u);
    // Frame 1 is rows 5..9 of the buffer, copied.
    orv3d_error e{};
    const uint8_t* data = Pixels(q.frames[1].get());
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, b.data() + 5 * 16);
    EXPECT_EQ(std::memcmp(data, b.data() + 5 * 16, 5 * 16), 0);
    EXPECT_EQ(orv3d_frame_get_height(q.frames[1].get(), &e), 5);
    EXPECT_EQ(orv3d_frame_get_width(q.frames[1].get(), &e), 16);
}

TEST(GigeAssembly, MarkersNeedEveryCountedRow) {
    struct Case {
        int32_t rows;   // rows per frame
        int32_t marked; // rows that carry the marker
        bool marker;
    };
    // Frames of 2, 3 or 4 rows are marked in all of them, any other in their first five.
    const Case cases[] = {{5, 5, true},  {5, 4, false}, {2, 2, true},
                          {3, 2, false}, {4, 4, true},  {10, 5, true}};
    for (const auto& c : cases) {
        const FrameLayout l = Combined(8, c.rows, 2);
        auto b = Buffer(8, c.rows, 2, 1);
        Mark(b, l, 0, c.marked);
        bool marker = false;
        EXPECT_EQ(FramesBeforeEndMarker(b.data(), b.size(), l, marker), c.marker ? 0 : 2)
            << c.rows << " " << c.marked;
        EXPECT_EQ(marker, c.marker);
    }
}

TEST(GigeAssembly, AMarkerFirstQueuesNothing) {
    const FrameLayout l = Combined(16, 5, 1);
    auto b = Buffer(16, 5, 1, 1);
    Mark(b, l, 0, 5);
    Queue q;
    const Assembly a = AssembleFrames(b.data(), b.size(), l, q.frames);
    EXPECT_TRUE(a.end_marker);
    EXPECT_EQ(a.queued, 0);
    EXPECT_TRUE(q.frames.empty());
}

TEST(GigeAssembly, SixteenBitFramesGetAllTheirBytes) {
    FrameLayout l = Combined(16, 13, 1);
    l.datatype = 16;
    l.column_step = 2;
    l.row_step = 32;
    auto b = Buffer(16, 13, 1, 2);
    Queue q;
    const Assembly a = AssembleFrames(b.data(), b.size(), l, q.frames);
    ASSERT_EQ(a.queued, 1);
    orv3d_error e{};
    EXPECT_EQ(std::memcmp(Pixels(q.frames[0].get()), b.data(), b.size()), 0);
    EXPECT_EQ(orv3d_frame_get_data_type(q.frames[0].get(), 0, &e), 16);
    // The last pixel is the buffer's last two bytes: two bytes a pixel, 32 a row.
    EXPECT_EQ(At(q.frames[0].get(), 15, 12), Pixels(q.frames[0].get()) + b.size() - 2);
}

TEST(GigeAssembly, FramesOutsideTheBufferAreLost) {
    struct Case {
        FrameLayout layout;
        size_t size;
        int32_t queued, lost;
    };
    FrameLayout no_rows = Combined(16, 5, 4);
    no_rows.rows_per_frame = -1; // combined frames without a row count cannot be found
    FrameLayout tall = Combined(16, 5, 1);
    tall.height = 6; // one row more than the buffer holds
    const Case cases[] = {
        {Combined(16, 5, 4), 16 * 5 * 4, 4, 0},
        {Combined(16, 5, 4), 16 * 5 * 3 + 10, 3, 1}, // a short buffer
        {no_rows, 16 * 5 * 4, 0, 4},
        {tall, 16 * 5, 0, 1},
    };
    for (const auto& c : cases) {
        auto b = Buffer(16, 5, 4, 1);
        Queue q;
        const Assembly a = AssembleFrames(b.data(), c.size, c.layout, q.frames);
        EXPECT_EQ(a.queued, c.queued);
        EXPECT_EQ(a.lost, c.lost);
        EXPECT_FALSE(a.end_marker);
    }
}

TEST(GigeAssembly, QueuedFramesOwnTheirPixelsAndNoGrabber) {
    const FrameLayout l = Combined(16, 5, 1);
    auto b = Buffer(16, 5, 1, 1);
    Queue q;
    AssembleFrames(b.data(), b.size(), l, q.frames);
    ASSERT_EQ(q.frames.size(), 1u);
    std::fill(b.begin(), b.end(), 0); // the buffer goes back to the stream
    orv3d_error e{};
    EXPECT_EQ(Pixels(q.frames[0].get())[0], 1);
    EXPECT_EQ(orv3d_frame_refcount(q.frames[0].get(), &e), 1);
}

} // namespace
