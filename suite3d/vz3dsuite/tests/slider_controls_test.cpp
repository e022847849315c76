// The slider controls as a dialog resource makes them: created by class name with their
// children (also on a page never shown), what a slider move and a typed number send, and the
// texts they keep.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "platform/temp_dir.h"
#include "suite3d_test/scripted_prompts.h"
#include "test_resource.h"
#include "vz3dsuite/slider_controls.h"

namespace {

// Puts two sliders on the notebook's first page and two on its second. The fixture loads this
// dialog anew for each test, finds the controls by their names, and plays the user by handing
// events to their children. What the controls send climbs through the parent windows to the
// dialog, which collects it in `sent`; message boxes are collected in `prompts`.
const char* const kResource = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="D_sliders">
    <object class="wxNotebook" name="ID_NOTEBOOK">
      <object class="notebookpage"><label>shown</label>
        <object class="wxPanel">
          <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
            <object class="sizeritem"><object class="IntSlider" name="P_Int"/></object>
            <object class="sizeritem"><object class="CurvixSlider" name="P_Curvix"/></object>
          </object>
        </object>
      </object>
      <object class="notebookpage"><label>hidden</label>
        <object class="wxPanel">
          <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
            <object class="sizeritem"><object class="LogSlider" name="P_Log"/></object>
            <object class="sizeritem"><object class="ValueSlider" name="P_Value"/></object>
          </object>
        </object>
      </object>
    </object>
  </object>
</resource>
)";

class SliderControlsTest : public testing::Test {
protected:
    void SetUp() override {
        // The static registers the resource once per process, while the dialog is made again for
        // each test.
        static const bool loaded = suite3d_test::LoadTestResource("sliders", kResource);
        ASSERT_TRUE(loaded);
        dialog = wxXmlResource::Get()->LoadDialog(nullptr, "D_sliders");
        ASSERT_NE(dialog, nullptr);
        // Command events propagate to parent windows, so one binding on the dialog hears the
        // sliders of both pages.
        dialog->Bind(wxEVT_TEXT_ENTER,
                     [this](wxCommandEvent& e) { sent.push_back(e.GetString().utf8_string()); });
    }
    void TearDown() override { dialog->Destroy(); }
    template <typename T>
    T* Control(const char* name) {
        // Null when no child has that name or when it is of another class than T, so a wrong class
        // name in the resource shows up here too.
        return dynamic_cast<T*>(dialog->FindWindow(XRCID(name)));
    }
    // The user moves the slider of `control` to `position`.
    static void Move(vz3dsuite::SliderPanel* control, int position,
                     wxEventType type = wxEVT_SCROLL_THUMBRELEASE) {
        // Setting the value from code sends no scroll event, so the event a user's move would
        // cause is built by hand. ProcessEvent runs the handlers before it returns, and the checks
        // can follow at once.
        control->GetSlider()->SetValue(position);
        wxScrollEvent event(type, vz3dsuite::kSliderChildId, position);
        event.SetEventObject(control->GetSlider());
        control->GetSlider()->GetEventHandler()->ProcessEvent(event);
    }
    static void Type(vz3dsuite::SliderPanel* control, const char* text) {
        // ChangeValue, unlike SetValue, sends no text event, so the control hears only the Enter
        // built below.
        control->GetText()->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, vz3dsuite::kSliderTextId);
        enter.SetEventObject(control->GetText());
        enter.SetString(text);
        control->GetText()->GetEventHandler()->ProcessEvent(enter);
    }

    suite3d_test::ScriptedPrompts prompts;
    wxDialog* dialog = nullptr;
    std::vector<std::string> sent;
};

TEST_F(SliderControlsTest, MadeByClassNameWithTheirChildren) {
    for (const char* name : {"P_Int", "P_Curvix", "P_Log", "P_Value"}) {
        SCOPED_TRACE(name);
        auto* control = Control<vz3dsuite::SliderPanel>(name);
        ASSERT_NE(control, nullptr);
        // The names in the resource follow the classes: "P_Int" without its first two characters,
        // plus "Slider", is "IntSlider".
        EXPECT_EQ(control->GetClassInfo()->GetClassName(), wxString(name).Mid(2) + "Slider");
        // The toolkit's class information gives wxPanel as the base, although the C++ cast to
        // SliderPanel above succeeds.
        EXPECT_EQ(wxString(control->GetClassInfo()->GetBaseClassName1()), "wxPanel");
        ASSERT_NE(control->GetSlider(), nullptr);
        EXPECT_EQ(control->GetSlider()->GetName(), "slider");
        EXPECT_EQ(control->GetText()->GetName(), "text");
    }
    // A control on the page never shown takes its range and value.
    auto* log = Control<vz3dsuite::LogSlider>("P_Log");
    log->SetRange(0, 100);
    log->SetValue(0.25f);
    EXPECT_EQ(log->GetSlider()->GetMin(), 1);
    EXPECT_EQ(log->GetText()->GetValue(), "0.250");
    EXPECT_TRUE(sent.empty()); // SetRange and SetValue send nothing
}

TEST_F(SliderControlsTest, MovesAndTypedNumbersSendTheText) {
    auto* integer = Control<vz3dsuite::IntSlider>("P_Int");
    integer->SetRange(0, 1000);
    // The range is split into 100 steps, here of 10: position 37 means 370, and a typed 123 puts
    // the slider at 12.
    EXPECT_EQ(integer->GetSlider()->GetMax(), 100);
    Move(integer, 37);
    Move(integer, 38, wxEVT_SCROLL_THUMBTRACK); // integer sliders send while dragging too
    Type(integer, "123");
    // The typed number arrives once: the Enter from the text child does not reach the dialog as a
    // second "123".
    EXPECT_EQ(sent, (std::vector<std::string>{"370", "380", "123"}));
    EXPECT_EQ(integer->GetSlider()->GetValue(), 12);
    Type(integer, "5000"); // beyond max: sent as typed
    EXPECT_EQ(sent.back(), "5000");

    auto* curvix = Control<vz3dsuite::CurvixSlider>("P_Curvix");
    curvix->SetRange(0, 100);
    curvix->SetValue(50);
    EXPECT_EQ(curvix->GetSlider()->GetValue(), 14);
    EXPECT_EQ(curvix->GetText()->GetValue(), "50");
    // Position 14 stands for 49 on this scale, so a move to the place the slider already has still
    // turns the text 50 into 49.
    Move(curvix, 14);
    EXPECT_EQ(curvix->GetText()->GetValue(), "49");

    // Float sliders send at the release, not while dragging.
    auto* value = Control<vz3dsuite::ValueSlider>("P_Value");
    value->SetRange(0, 20000);
    // Drops what the integer sliders sent, so that the checks below see the float slider alone.
    sent.clear();
    Move(value, 61, wxEVT_SCROLL_THUMBTRACK);
    // One position is 20000 / 100 = 200, so 61 gives 12200. A moved text has fewer decimals as the
    // number grows: one here, two for 1200.00 below.
    EXPECT_EQ(value->GetText()->GetValue(), "12200.0");
    EXPECT_TRUE(sent.empty());
    // A page step has no release after it, so it sends at once.
    Move(value, 6, wxEVT_SCROLL_PAGEUP);
    EXPECT_EQ(sent, std::vector<std::string>{"1200.00"});
    // Home moves the slider without a value.
    Move(value, 0, wxEVT_SCROLL_TOP);
    // The text and the sent list still hold the value of position 6, though the slider now stands
    // at 0.
    EXPECT_EQ(value->GetText()->GetValue(), "1200.00");
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SliderControlsTest, LettersRestoreTheLastNumber) {
    auto* integer = Control<vz3dsuite::IntSlider>("P_Int");
    // This is the number the refused text must fall back to; setting it sends nothing, which the
    // last check of this test relies on.
    integer->SetValue(42);
    Type(integer, "4x2");
    EXPECT_EQ(integer->GetText()->GetValue(), "42");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Value error");
    EXPECT_EQ(prompts.asked[0].message, "You didn't enter a integer value");
    auto* value = Control<vz3dsuite::ValueSlider>("P_Value");
    value->SetValue(2.5f);
    Type(value, "two");
    EXPECT_EQ(value->GetText()->GetValue(), "2.500");
    EXPECT_EQ(prompts.asked.back().message,
              "You didn't enter a float value\nType it with a decimal point, as in 0.5 (not 0,5).");
    EXPECT_TRUE(sent.empty());
}

// The frame binds no handler for the text, and the fixture's dialog is not among the control's
// parents, so the event finds no taker and the control reports it in a box.
TEST_F(SliderControlsTest, NobodyListeningIsTold) {
    auto* lonely = new vz3dsuite::IntSlider();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "alone");
    // Construction and creation are separate steps here: the window exists only after Create.
    lonely->Create(frame, wxID_ANY);
    Move(lonely, 3);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Couldn't find event handler");
    EXPECT_EQ(prompts.asked[0].caption, "Info");
    // Destroying the frame also deletes the control, its child.
    frame->Destroy();
}

} // namespace
