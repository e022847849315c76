// The main frame's histogram and line-scan windows: created once with their titles, raised
// again without a second window, closing that destroys the histogram and hides the line scan.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "double_fixture.h"
#include "suite3d_test/cut_texts.h"
#include "vz3dsuite/frame_view_frame.h"
#include "vz3dsuite/histogram_frame.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"

namespace {

using vz3dsuite::MainFrame;

class MainFrameWindowsTest : public suite3d_test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        frame = new MainFrame();
        frame->Show();
    }
    void Command(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        frame->ProcessWindowEvent(e);
    }
    MainFrame* frame = nullptr;
};

TEST_F(MainFrameWindowsTest, HistogramWindowsOfBothPeaks) {
    for (const auto& [id, title] :
         {std::pair{6012, "Histogram - Linear"}, std::pair{6018, "Histogram Peak1 - Linear"}}) {
        Command(id);
        auto* window = dynamic_cast<vz3dsuite::HistogramFrame*>(frame->SecondaryWindow(id));
        ASSERT_NE(window, nullptr) << id;
        EXPECT_EQ(window->GetTitle(), title);
        EXPECT_TRUE(window->IsShown());
        EXPECT_EQ(window->GetParent(), frame);
        // Opened at a size that shows the bars (no stored geometry here).
        EXPECT_GE(window->GetSize().x, 300);
        EXPECT_GE(window->GetSize().y, 200);
        Command(id);
        EXPECT_EQ(frame->SecondaryWindow(id), window);
        window->Close(true);
        wxTheApp->ProcessIdle();
        EXPECT_EQ(frame->SecondaryWindow(id), nullptr);
    }
    // The live image at start is black: every pixel in bin 0.
    Command(6012);
    auto* window = dynamic_cast<vz3dsuite::HistogramFrame*>(frame->SecondaryWindow(6012));
    ASSERT_NE(window, nullptr);
    EXPECT_GT(window->GetView()->GetData()[0], 0);
}

TEST_F(MainFrameWindowsTest, LineScanWindowIsHiddenNotDestroyed) {
    for (const auto& [id, title] :
         {std::pair{6017, "Linescan"}, std::pair{6023, "Linescan Peak1"}}) {
        Command(id);
        auto* window = dynamic_cast<vz3dsuite::FrameViewFrame*>(frame->SecondaryWindow(id));
        ASSERT_NE(window, nullptr) << id;
        EXPECT_EQ(window->GetTitle(), title);
        EXPECT_TRUE(window->IsShown());
        window->Close(false);
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(window->IsShown());
        EXPECT_EQ(frame->SecondaryWindow(id), window);
        Command(id);
        EXPECT_TRUE(window->IsShown());
    }
}

// The frame and every window it opens show their texts whole at this desktop's fonts.
TEST_F(MainFrameWindowsTest, EveryWindowShowsItsTextsWhole) {
    for (int id = vz3dsuite::cmd::kHistogram; id <= vz3dsuite::cmd::kHistogramPeak1 + 5; ++id)
        Command(id);
    wxCommandEvent info(wxEVT_MENU, vz3dsuite::cmd::kSharpnessInfo);
    info.SetInt(1);
    frame->ProcessWindowEvent(info);
    wxTheApp->Yield(true);
    int windows = 0;
    for (wxWindow* window : wxTopLevelWindows) {
        if (!window->IsShown())
            continue;
        ++windows;
        SCOPED_TRACE(window->GetLabel().utf8_string());
        for (const std::string& cut : suite3d_test::CutTexts(window))
            ADD_FAILURE() << cut;
    }
    EXPECT_GE(windows, 10);
}

} // namespace
