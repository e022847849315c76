// The main frame's small commands on the real camera interface: about box text, the help book,
// quitting, the image-info bookkeeping and the normalization sliders.
#include <gtest/gtest.h>

#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/menu.h>
#include <wx/slider.h>

#include "suite_fixture.h"
#include "vz3dsuite/about.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/suite_events.h"

namespace {

namespace cmd = vz3dsuite::cmd;

// Drives a main frame through the commands a user would trigger and checks the visible result. A
// fresh frame is built for each fixture test after the base set-up has run. Menu commands and
// slider moves are delivered as synthetic events through the frame's and sliders' own handlers, so
// the real event bindings run without a mouse or an event loop. The about text is checked without
// a frame.
class SmallCommandsTest : public suite3d_test::SuiteTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        frame = new vz3dsuite::MainFrame();
    }
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    wxSlider* Slider(int id) { return dynamic_cast<wxSlider*>(frame->FindWindow(id)); }
    // Sets the position first, because SetValue itself sends no scroll event, then sends the event
    // by hand. Scroll events are command events, so one the slider leaves unhandled travels up to
    // the frame.
    void Scroll(int id, int value, wxEventType type) {
        wxSlider* slider = Slider(id);
        slider->SetValue(value);
        wxScrollEvent event(type, id, value);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }

    // wxWidgets deletes a top-level window itself after it is closed, so the test never deletes
    // this pointer, and it dangles once the exit command has run its course.
    vz3dsuite::MainFrame* frame = nullptr;
};

TEST(AboutBox, NameSeriesAndDescription) {
    const vz3dsuite::AboutText text = vz3dsuite::AboutBoxText();
    EXPECT_EQ(text.name, "VZ3DSuite");
    EXPECT_EQ(text.version, "2.50"); // not 2.50.0
    EXPECT_EQ(text.description, "Configuration and Visualization Tool for Velzora 3D Cameras");
}

TEST_F(SmallCommandsTest, HelpOpensTheBookBesideTheProgram) {
    Command(cmd::kHelpContents);
    wxHtmlHelpController* help = frame->GetHelpController();
    ASSERT_NE(help, nullptr);
    // No prompt was recorded, so the book opened without an error box.
    EXPECT_TRUE(prompts.asked.empty());
    wxHtmlHelpFrame* window = help->GetFrame();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    const auto& books = help->GetHelpWindow()->GetData()->GetBookRecArray();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].GetTitle(), "VZ3DSuite Help");
    // Again: the same book, not a second copy.
    Command(cmd::kHelpContents);
    EXPECT_EQ(help->GetHelpWindow()->GetData()->GetBookRecArray().size(), 1u);
}

TEST_F(SmallCommandsTest, NormalizationKeepsTheUpperBoundOnTop) {
    const struct {
        int upper, lower; // before
        int moved;        // the slider the user moves, to `to`
        int to;
        int lowerAfter;
    } cases[] = {
        {200, 100, cmd::kUpperSlider, 80, 80},   // the upper pulls the lower down
        {200, 100, cmd::kLowerSlider, 230, 200}, // the lower snaps back to the upper
        {150, 100, cmd::kLowerSlider, 120, 120}, // inside: as moved
        {90, 90, cmd::kUpperSlider, 90, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Both values are reset for each case because the loop reuses one frame.
        Slider(cmd::kUpperSlider)->SetValue(c.upper);
        Slider(cmd::kLowerSlider)->SetValue(c.lower);
        Scroll(c.moved, c.to, wxEVT_SCROLL_THUMBTRACK);
        EXPECT_EQ(Slider(cmd::kLowerSlider)->GetValue(), c.lowerAfter);
    }
}

TEST_F(SmallCommandsTest, ImageInfoClosedUnchecksTheItemAndExitCloses) {
    // Check sends no menu event; it only gives the closed event something to undo.
    frame->GetMenuBar()->Check(cmd::kSharpnessInfo, true);
    wxCommandEvent closed(vz3dsuite::wxEVT_IMAGE_INFO_CLOSED, 0);
    frame->GetEventHandler()->ProcessEvent(closed);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(cmd::kSharpnessInfo));

    bool destroyed = false;
    // Destroy events of child windows also propagate here, so only the one whose object is the
    // frame counts.
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        destroyed = destroyed || e.GetEventObject() == frame;
        e.Skip();
    });
    Command(cmd::kExit);
    // Closing a frame only schedules its deletion, so the flag is read after the pending windows
    // are gone.
    LetClosedWindowsGo();
    EXPECT_TRUE(destroyed);
}

} // namespace
