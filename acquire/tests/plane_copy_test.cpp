// Compact copies of every layout a plane can have, against the sample-by-sample walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_impl.h"
#include "plane_copy.h"

using orv3d::Ref;
using orv3d::core::Frame;

namespace {

// A frame over foreign memory with the given steps, its bytes numbered so that every sample
// differs from its neighbours.
struct Foreign {
    // The frame points into this buffer without owning it. The destructor body releases the frame
    // before the members are destroyed, so the memory outlives it.
    std::vector<char> memory;
    Frame* frame = nullptr;
    Foreign(int width, int height, int datatype, int64_t column_step, int64_t row_step,
            int64_t offset)
        : memory(static_cast<size_t>(offset + (width + 1) * column_step + (height + 1) * row_step) +
                 64) {
        // 7 * i alone repeats after 256 bytes, so the second term shifts the pattern: byte 0 is 0,
        // while byte 256 is 1792 + 1, which is 1 in a char.
        for (size_t i = 0; i < memory.size(); ++i)
            memory[i] = static_cast<char>(i * 7 + i / 251);
        EXPECT_EQ(orv3d_frame_new_from_pointer(memory.data() + offset, width, height, 1, datatype,
                                               column_step, row_step, 0, nullptr, nullptr, nullptr,
                                               &frame, nullptr),
                  0);
    }
    ~Foreign() { orv3d_frame_release(frame, nullptr); }
};

// Each value picks one branch of the switch below, which turns the source frame into the view
// under test.
enum class Layout { Compact, Transposed, TransposedSubframe, Zoomed, Spread };

struct Case {
    Layout layout;
    const char* name;
};

const Case kLayouts[] = {{Layout::Compact, "compact"},
                         {Layout::Transposed, "transposed"},
                         {Layout::TransposedSubframe, "transposed subframe"},
                         {Layout::Zoomed, "zoomed"},
                         {Layout::Spread, "spread columns"}};

TEST(PlaneCopy, EveryLayoutAndSampleSizeMatchesTheWalk) {
    // Sizes around the 2-, 4- and 8-sample blocks and the 64-sample tiles.
    const int kSizes[][2] = {{1, 1}, {3, 2}, {8, 8}, {9, 17}, {64, 64}, {70, 131}, {130, 65}};
    // bytes has to match the datatype, because it sets the column step and is passed to the copies
    // as the sample size.
    const struct {
        int datatype, bytes;
    } kTypes[] = {{8, 1}, {16, 2}, {24, 3}, {0x320, 4}, {0x340, 8}};
    for (const Case& layout : kLayouts)
        for (const auto& type : kTypes)
            for (const auto& size : kSizes) {
                SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(type.bytes) +
                             " bytes " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
                const int b = type.bytes;
                const bool spread = layout.layout == Layout::Spread;
                // Memory of width x height samples (3 bytes apart in the spread layout), rows
                // padded, starting off any alignment.
                Foreign source(size[0], size[1], type.datatype, spread ? b + 3 : b,
                               int64_t{size[0]} * (spread ? b + 3 : b) + 5, 3);
                Frame* view = source.frame;
                // The test needs a reference of its own: view is released at the end or when
                // another frame replaces it, and the destructor of source releases the first one.
                orv3d_frame_share(view, nullptr);
                switch (layout.layout) {
                case Layout::Compact:
                case Layout::Spread:
                    break;
                case Layout::Transposed:
                    orv3d_frame_transpose(view, nullptr);
                    break;
                case Layout::TransposedSubframe: {
                    orv3d_frame_transpose(view, nullptr);
                    // The area starts one sample in and asks for more than the 131 samples of the
                    // largest side. The call is still expected to succeed, and the real size is
                    // read from the view afterwards.
                    int32_t area[4] = {1, 1, 1000, 1000};
                    Frame* sub = nullptr;
                    // With a side of one sample nothing is left beyond the offset, so such sizes
                    // stay a plain transposed view.
                    if (orv3d_frame_get_width(view, nullptr) > 1 &&
                        orv3d_frame_get_height(view, nullptr) > 1) {
                        ASSERT_EQ(orv3d_frame_new_subframe(view, area, &sub, nullptr), 0);
                        orv3d_frame_release(view, nullptr);
                        view = sub;
                    }
                    break;
                }
                case Layout::Zoomed: {
                    Frame* zoomed = nullptr;
                    orv3d_frame_transpose(view, nullptr);
                    ASSERT_EQ(orv3d_frame_new_from_frame_with_zoom(view, 1.5f, &zoomed, nullptr),
                              0);
                    orv3d_frame_release(view, nullptr);
                    view = zoomed;
                    break;
                }
                }
                // Read only now, since transposing, cutting and zooming change the size.
                const int w = orv3d_frame_get_width(view, nullptr);
                const int h = orv3d_frame_get_height(view, nullptr);
                // Each row has 16 spare bytes that start as zero in both buffers. Comparing the
                // whole buffers therefore also shows a copy that writes past its row; for 9
                // samples of 2 bytes the pitch is 34.
                const int64_t pitch = int64_t{w} * b + 16;
                std::vector<char> got(static_cast<size_t>(pitch * h), 0);
                std::vector<char> expected(got.size(), 0);
                orv3d::core::CopyPlaneCompact(view->planes[0], w, h, b, got.data(), pitch);
                orv3d::core::CopyPlaneCompactReference(view->planes[0], w, h, b, expected.data(),
                                                       pitch);
                EXPECT_EQ(got, expected);

                // The exported copy gives the same samples in the library's own layout.
                Frame* copy = nullptr;
                ASSERT_EQ(orv3d_frame_new_copy_from_frame(view, &copy, nullptr), 0);
                // Owns the copy, so a failed assertion that leaves the test still releases it.
                Ref<Frame> owned(copy);
                // Row by row, since the copy has its own row step, which can differ from pitch.
                for (int y = 0; y < h; ++y)
                    ASSERT_EQ(std::memcmp(copy->planes[0].sample(0, y), expected.data() + y * pitch,
                                          static_cast<size_t>(w * b)),
                              0)
                        << "row " << y;
                orv3d_frame_release(view, nullptr);
            }
}

} // namespace
