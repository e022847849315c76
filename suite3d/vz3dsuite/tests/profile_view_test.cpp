// The profile views as windows: the slider and range of maps with and without rows, a newer
// map with fewer rows, the visible columns reaching the plot, and the plot checked by pixels.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/slider.h>

#include <wx/dcmemory.h>

#include "conversion_threads.h"
#include "vz3dsuite/frame_view.h"
#include "vz3dsuite/profile_view.h"
#include "vz3dsuite/suite_events.h"

namespace {

using vz3dsuite::wxRangeMapProfileView2;

orv3d::RangeMap MakeMap(int rows, float base) {
    orv3d::RangeMap map(5, rows > 0 ? rows : 1);
    for (int r = 0; r < rows; ++r) {
        auto p = map.get_new_profile();
        for (int i = 0; i < 5; ++i)
            p.values()[i] = i == 0 ? 0.0f : base + static_cast<float>(r + i);
    }
    return map;
}

class ProfileViewTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "profile", wxDefaultPosition, wxSize(400, 400));
        view = new wxRangeMapProfileView2(frame, wxID_ANY);
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessIdle();
        EXPECT_TRUE(suite3d_test::ConversionThreadsEnded());
    }
    wxFrame* frame = nullptr;
    wxRangeMapProfileView2* view = nullptr;
};

TEST_F(ProfileViewTest, RowsRangeAndSlider) {
    EXPECT_FALSE(view->GetSlider()->IsEnabled());
    view->SetRangeMap(MakeMap(0, 0.0f), false);
    EXPECT_TRUE(view->GetSlider()->IsEnabled());
    EXPECT_EQ(view->GetSlider()->GetValue(), 0);
    EXPECT_EQ(view->GetProfileView()->GetValueMin(), 1.0f);
    EXPECT_EQ(view->GetProfileView()->GetValueMax(), 2.0f);
    EXPECT_EQ(view->GetProfileView()->GetValues(), (std::vector<float>{0.0f, 0.0f}));

    view->SetRangeMap(MakeMap(6, 10.0f), false);
    EXPECT_EQ(view->GetSlider()->GetMax(), 5);
    EXPECT_EQ(view->GetProfileView()->GetValueMin(), 11.0f); // zeros are not the minimum
    EXPECT_EQ(view->GetProfileView()->GetValueMax(), 19.0f);
    view->SelectRow(4);
    EXPECT_EQ(view->GetSlider()->GetValue(), 4);
    EXPECT_EQ(view->GetProfileView()->GetValues()[1], 15.0f);
    // A newer map with fewer rows: the slider is clamped and that row shown.
    view->SetRangeMap(MakeMap(3, 10.0f), false);
    EXPECT_EQ(view->GetSlider()->GetValue(), 2);
    EXPECT_EQ(view->GetProfileView()->GetValues()[1], 13.0f);
    view->SetRangeMap(MakeMap(3, 10.0f), true);
    EXPECT_EQ(view->GetSlider()->GetValue(), 0);
}

TEST_F(ProfileViewTest, PlotDrawnInBlackAcrossTheVisibleWidth) {
    orv3d::RangeMap map(4, 1);
    auto p = map.get_new_profile();
    for (int i = 0; i < 4; ++i)
        p.values()[i] = 5.0f;
    view->SetRangeMap(map, true);
    view->GetProfileView()->SetRange(1.0f, 9.0f);
    vz3dsuite::FrameViewVisibleColumns columns{0, 90, 0, 3};
    wxCommandEvent visible(vz3dsuite::wxEVT_FRAMEVIEW_VISIBLE_COLUMNS);
    visible.SetClientData(&columns);
    view->GetEventHandler()->ProcessEvent(visible);

    auto* plot = view->GetProfileView();
    const wxSize size(100, 41);
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        plot->Paint(dc, size);
    }
    const wxImage image = bitmap.ConvertToImage();
    const int h = image.GetHeight();
    const int y = static_cast<int>((h - 1) - 4.0f * (h - 1) / 8.0f);
    EXPECT_LT(image.GetRed(10, y), 128);
    EXPECT_LT(image.GetRed(55, y), 128);
    // The last value is not plotted: nothing right of 60 (= 2 x 90 / 3).
    EXPECT_GT(image.GetRed(75, y), 128);
    EXPECT_GT(image.GetRed(10, 1), 128);
}

} // namespace
