// The line-scan window: zoom text, Save off before a frame and on after, the filter by depth,
// open errors, and closing that only hides.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "suite3d_test/scripted_prompts.h"
#include "vz3dsuite/frame_view_frame.h"

namespace {

using vz3dsuite::FrameViewFrame;

class FrameViewFrameTest : public testing::Test {
protected:
    void SetUp() override { frame = new FrameViewFrame(nullptr, wxID_ANY, "Linescan"); }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    void Command(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(e);
    }
    FrameViewFrame* frame = nullptr;
    suite3d_test::ScriptedPrompts prompts;
};

TEST_F(FrameViewFrameTest, ZoomTextAfterTwoZoomOuts) {
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Zoom 1/1 ");
    Command(wxID_ZOOM_OUT);
    Command(wxID_ZOOM_OUT);
    EXPECT_EQ(frame->GetView()->GetZoom(), -3);
    frame->ShowZoomText(); // what the 200 ms timer does
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Zoom 1/3 ");
    Command(wxID_ZOOM_IN);
    frame->ShowZoomText();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Zoom 1/2 ");
}

TEST_F(FrameViewFrameTest, SaveFollowsTheFrameAndItsDepth) {
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsEnabled(wxID_SAVE));
    Command(wxID_SAVE);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "No Frame to save");
    EXPECT_EQ(prompts.asked[0].caption, "Error Saving Image");

    frame->SetFrame(orv3d::Frame(8, 4, 1, ORV3D_DATATYPE_UINT16), true);
    EXPECT_TRUE(bar->IsEnabled(wxID_SAVE));
    Command(wxID_SAVE); // cancelled at the file selector
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].kind, "FileSelector");
    // A 16-bit frame is offered TIFF only; 8 bits, signed or not, every image format.
    EXPECT_STREQ(vz3dsuite::FrameViewSaveFilter(frame->GetView()->GetFrame()),
                 vz3dsuite::kFrameViewTiffFilter);
    for (orv3d_datatype type : {orv3d_datatype{ORV3D_DATATYPE_UINT8}, orv3d_datatype{0x108}})
        EXPECT_STREQ(vz3dsuite::FrameViewSaveFilter(orv3d::Frame(2, 2, 1, type)),
                     vz3dsuite::kFrameViewImageFilter);
}

TEST_F(FrameViewFrameTest, OpenErrorKeepsTheFrame) {
    prompts.files = {"/nonexistent/none.png"};
    Command(wxID_OPEN);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].caption, "Error Opening Image");
    EXPECT_FALSE(frame->GetView()->HasFrame());
}

TEST_F(FrameViewFrameTest, ClosingHides) {
    frame->Show();
    Command(wxID_CLOSE);
    EXPECT_FALSE(frame->IsShown());
    frame->Show();
    frame->Close(false); // the close box
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(frame->IsBeingDeleted());
}

} // namespace
