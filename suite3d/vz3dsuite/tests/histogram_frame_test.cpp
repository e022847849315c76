// The histogram window: its menu and titles, the scale choice reaching the view, and its picture
// checked by pixels.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include "vz3dsuite/histogram_frame.h"

namespace {

using vz3dsuite::HistogramFrame;

TEST(HistogramFrame, ScaleMenuSetsTitleAndView) {
    auto* frame = new HistogramFrame(nullptr, wxID_ANY, "Histogram");
    EXPECT_EQ(frame->GetTitle(), "Histogram - Linear");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMenuLabelText(0), "Scale");
    EXPECT_TRUE(bar->IsChecked(6000));
    EXPECT_FALSE(frame->HasFlag(wxMINIMIZE_BOX));

    wxCommandEvent log(wxEVT_MENU, 6001);
    frame->GetEventHandler()->ProcessEvent(log);
    EXPECT_EQ(frame->GetTitle(), "Histogram - Logarithmic");
    EXPECT_EQ(frame->GetView()->GetScale(), 1);
    wxCommandEvent linear(wxEVT_MENU, 6000);
    frame->GetEventHandler()->ProcessEvent(linear);
    EXPECT_EQ(frame->GetTitle(), "Histogram - Linear");
    EXPECT_EQ(frame->GetView()->GetScale(), 0);

    int32_t counts[256] = {};
    counts[7] = 3;
    frame->SetHistogram(counts);
    EXPECT_EQ(frame->GetView()->GetData()[7], 3);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST(HistogramPicture, BarsStandOnTheBaselineInBlackOnWhite) {
    vz3dsuite::HistogramBins bins{};
    bins[100] = 1000;
    bins[200] = 500;
    const wxSize size(400, 200);
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        vz3dsuite::PaintHistogram(dc, bins, 0, size);
    }
    const wxImage image = bitmap.ConvertToImage();
    wxMemoryDC measure;
    const int tw = measure.GetTextExtent("1000.0 ").x;
    const int th = measure.GetTextExtent("1000.0 ").y;
    const int baseline = size.y - th - 2;
    auto dark = [&](int x, int y) { return image.GetRed(x, y) < 128; };
    // The tallest bar reaches from the baseline to the top edge; the half one half way.
    EXPECT_TRUE(dark(tw + 100, baseline - 1));
    EXPECT_TRUE(dark(tw + 100, 1));
    EXPECT_TRUE(dark(tw + 200, baseline - baseline / 2 + 2));
    EXPECT_FALSE(dark(tw + 200, baseline / 4));
    // Empty bins are 1 pixel: white above it, and white to the right of the bars.
    EXPECT_FALSE(dark(tw + 50, baseline - 3));
    EXPECT_FALSE(dark(size.x - 2, baseline / 2));
}

} // namespace
