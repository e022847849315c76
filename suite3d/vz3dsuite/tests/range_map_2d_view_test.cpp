// The 2D map view as a window: the newest of many maps is shown, a map without rows changes
// nothing, grey and colour re-convert the same map, and closing the view during a conversion
// ends its thread without a picture being delivered.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>

#include "../src/plane_access.h"
#include "conversion_threads.h"
#include "vz3dsuite/range_map_2d_view.h"
#include "vz3dsuite/suite_events.h"

namespace {

using vz3dsuite::wxRangeMap2DView2;
using vz3dsuite::wxRangeMap2DView2Thread;

orv3d::RangeMap MakeMap(int length, int rows, float base) {
    orv3d::RangeMap map(length, rows);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < length; ++i)
            p.values()[i] = base + static_cast<float>(i + r);
    }
    return map;
}

using suite3d_test::DeliverUntil;

class RangeMap2DViewTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "map", wxDefaultPosition, wxSize(300, 200));
        view = new wxRangeMap2DView2(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
        frame->Show();
    }
    void TearDown() override {
        if (frame != nullptr)
            frame->Destroy();
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(suite3d_test::ConversionThreadsEnded());
    }
    bool Shows(int width, int planes) {
        return view->HasFrame() && view->GetFrame().get_width() == width &&
               view->GetFrame().get_dimension() == planes;
    }

    wxFrame* frame = nullptr;
    wxRangeMap2DView2* view = nullptr;
};

TEST_F(RangeMap2DViewTest, ShowsTheNewestOfManyMaps) {
    for (int i = 1; i <= 10; ++i)
        view->SetRangeMap(MakeMap(10 + i, 4, static_cast<float>(i)));
    ASSERT_TRUE(DeliverUntil([&] { return Shows(20, 3); }));
    EXPECT_EQ(view->GetFrame().get_height(), 4);
    // The highest value of the last map is red at its last point.
    const vz3dsuite::PlaneAccess red(view->GetFrame(), 0), blue(view->GetFrame(), 2);
    EXPECT_EQ(red.byte(19, 3), 255);
    EXPECT_EQ(blue.byte(0, 0), 255);
}

TEST_F(RangeMap2DViewTest, AMapWithoutRowsIsKeptButNotShown) {
    view->SetRangeMap(orv3d::RangeMap(8, 2));
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(view->HasFrame());
    EXPECT_EQ(view->GetRangeMap().get_profiles_length(), 8);
    view->SetGrayscale(1); // nothing with rows to convert
    wxTheApp->ProcessPendingEvents();
    EXPECT_FALSE(view->HasFrame());

    view->SetRangeMap(MakeMap(6, 2, 1.0f));
    ASSERT_TRUE(DeliverUntil([&] { return Shows(6, 1); }));
    view->SetGrayscale(0);
    ASSERT_TRUE(DeliverUntil([&] { return Shows(6, 3); }));
    // A later map without rows leaves the picture.
    view->SetRangeMap(orv3d::RangeMap(9, 1));
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(Shows(6, 3));
}

TEST_F(RangeMap2DViewTest, ClosingDuringAConversionEndsTheThread) {
    int delivered = 0;
    frame->Bind(vz3dsuite::wxEVT_RANGE_MAP_FRAME_READY, [&](wxCommandEvent&) { ++delivered; });
    view->SetRangeMap(MakeMap(2048, 1024, 1.0f));
    view->Destroy();
    view = nullptr;
    EXPECT_TRUE(suite3d_test::ConversionThreadsEnded());
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(delivered, 0);
}

// What the program's exit does: once the views are gone, the wait returns with no thread left.
TEST_F(RangeMap2DViewTest, ExitWaitsForTheConversionThreads) {
    view->SetRangeMap(MakeMap(2048, 512, 1.0f));
    frame->Destroy();
    frame = nullptr;
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(wxRangeMap2DView2Thread::WaitUntilAllEnded(std::chrono::seconds(60)));
    EXPECT_EQ(wxRangeMap2DView2Thread::Running(), 0);
}

} // namespace
