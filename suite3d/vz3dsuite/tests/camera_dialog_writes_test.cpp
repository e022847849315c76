// A camera dialog's writes on the fixture camera of the camera plug-in framework (every property
// type, limits, an event child, an inactive property) and on the Quorv camera (unsigned numbers,
// a mode value no item has), through the real camera-access library: which user action writes
// what, and what the dialog does with each answer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "log_records.h"
#include "platform/temp_dir.h"
#include "simulators/mcam_models.h"
#include "suite_fixture.h"
#include "test_resource.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/suite_events.h"

namespace {

using vz3dsuite::dynEvtDialog;

constexpr int kFixturePort = 0;

const char* const kResource = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="D_writes">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Exposure"/></object>
      <object class="sizeritem"><object class="wxSpinCtrl" name="P_FrameTime"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Offset"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Gain"/></object>
      <object class="sizeritem"><object class="wxChoice" name="P_Trigger.Source">
        <content><item>Off</item><item>Line</item><item>Lut</item><item>Soft</item></content>
      </object></object>
      <object class="sizeritem"><object class="wxCheckBox" name="P_Trigger.Enable"/></object>
      <object class="sizeritem"><object class="wxButton" name="P_Trigger.Software"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_UserName"/></object>
      <object class="sizeritem"><object class="wxSlider" name="P_Binning"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_LutData"/></object>
    </object>
  </object>
  <object class="wxDialog" name="D_quorv">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Counter0.Duration"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Counter0.Value"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_FrameCycles"/></object>
      <object class="sizeritem"><object class="wxChoice" name="P_Counter0.Status">
        <content><item>CounterIdle</item><item>CounterTriggerWait</item>
          <item>CounterActive</item><item>CounterCompleted</item><item>CounterOverflow</item>
        </content></object></object>
    </object>
  </object>
  <object class="wxDialog" name="D_events">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Gain"/></object>
    </object>
  </object>
</resource>
)";

class CameraDialogWritesTest : public suite3d_test::SuiteTest {
protected:
    // The fixture camera on port 0, and the dialog of the resource that fits it.
    virtual const char* Device() const { return "vzfixture"; }
    virtual const char* DialogName() const { return "D_writes"; }
    virtual size_t Bound() const { return 10; }

    // Between the test devices' registration and the port list.
    virtual void BeforePorts() {}

    void SetUp() override {
        SuiteTest::SetUp();
        BeforePorts();
        UsePorts(Device());
        static const bool loaded = suite3d_test::LoadTestResource("writes", kResource);
        ASSERT_TRUE(loaded);
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
        parent->Bind(vz3dsuite::wxEVT_PROPERTY_CHANGED,
                     [this](wxCommandEvent& e) { changes.push_back(e.GetInt()); });
        dialog = new dynEvtDialog(parent, DialogName(),
                                  vz3dsuite::OwnedPort(new vz3dcam::Port(kFixturePort)));
        dialog->init(kFixturePort, "fixture");
        wxInitDialogEvent init(XRCID("ID_NOTEBOOK"));
        dialog->GetEventHandler()->ProcessEvent(init);
        ASSERT_EQ(dialog->BoundCount(), Bound());
        port = std::make_unique<vz3dcam::Port>(kFixturePort);
    }
    void TearDown() override {
        if (port)
            port->close();
        SuiteTest::TearDown();
    }
    wxWindow* Control(const char* name) { return dialog->FindWindow(XRCID(name)); }
    // A user's action on a control: its event as the toolkit makes it, climbing to the dialog.
    void Act(const char* name, wxEventType type, int number, const wxString& text = {}) {
        wxWindow* control = Control(name);
        ASSERT_NE(control, nullptr) << name;
        wxCommandEvent event(type, control->GetId());
        if (type == wxEVT_SCROLL_THUMBRELEASE || type == wxEVT_SCROLL_LINEUP ||
            type == wxEVT_SCROLL_PAGEUP) {
            wxScrollEvent scroll(type, control->GetId(), number);
            scroll.SetEventObject(control);
            control->GetEventHandler()->ProcessEvent(scroll);
        } else {
            event.SetEventObject(control);
            event.SetInt(number);
            event.SetString(text);
            control->GetEventHandler()->ProcessEvent(event);
        }
        wxTheApp->ProcessPendingEvents();
    }
    VZValue Read(const char* name) {
        VZValue v{};
        char text[80] = {};
        v.value.p = text;
        v.type = VZ_STRING;
        v.len = sizeof text;
        port->lookup(name).get(&v);
        if (v.type == VZ_STRING)
            v.value.p = nullptr; // the buffer goes with this frame
        return v;
    }
    std::string ReadText(const char* name) {
        char text[80] = {};
        vzDevice_GetProperty_String(kFixturePort, port->lookup(name).token(), text, sizeof text);
        return text;
    }
    int Asked(const std::string& caption) const {
        int n = 0;
        for (const auto& p : prompts.asked)
            n += p.caption == caption;
        return n;
    }

    wxFrame* parent = nullptr;
    dynEvtDialog* dialog = nullptr;
    std::unique_ptr<vz3dcam::Port> port;
    std::vector<int> changes;
};

TEST_F(CameraDialogWritesTest, EachKindWritesItsValue) {
    const struct {
        const char* control;
        wxEventType type;
        int number;
        const char* text;
        const char* property;
        const char* expected; // the camera's text afterwards
    } cases[] = {
        {"P_Offset", wxEVT_TEXT_ENTER, 0, "321", "Offset", "321"},
        {"P_Gain", wxEVT_TEXT_ENTER, 0, "2.5", "Gain", "2.5000"},
        {"P_Trigger.Source", wxEVT_CHOICE, 3, "", "Trigger.Source", "#3"},
        {"P_Trigger.Enable", wxEVT_CHECKBOX, 1, "", "Trigger.Enable", "1"},
        {"P_Trigger.Enable", wxEVT_CHECKBOX, 0, "", "Trigger.Enable", "0"},
        {"P_UserName", wxEVT_TEXT_ENTER, 0, "line 4", "UserName", "line 4"},
        {"P_FrameTime", wxEVT_SPINCTRL, 777, "", "FrameTime", "777"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        changes.clear();
        prompts.asked.clear();
        Act(c.control, c.type, c.number, c.text);
        EXPECT_EQ(ReadText(c.property), c.expected);
        EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().message;
        EXPECT_EQ(changes, std::vector<int>{kFixturePort}); // the parent hears of each write
    }
    // A command is written at once when its name asks nothing.
    changes.clear();
    Act("P_Trigger.Software", wxEVT_BUTTON, 0);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(CameraDialogWritesTest, ActionsThatWriteNothing) {
    Act("P_FrameTime", wxEVT_SPINCTRL, 500);
    changes.clear();
    // The spin control set back to the camera's value, a line step of a slider.
    Act("P_FrameTime", wxEVT_SPINCTRL, 500);
    Act("P_Binning", wxEVT_SCROLL_LINEUP, 3);
    // Letters for a float: the value box, nothing written.
    Act("P_Gain", wxEVT_TEXT_ENTER, 0, "2.5");
    changes.clear();
    Act("P_Gain", wxEVT_TEXT_ENTER, 0, "fast");
    EXPECT_EQ(Read("Gain").value.f, 2.5f);
    EXPECT_EQ(Asked("Value error"), 1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(CameraDialogWritesTest, LettersForAnIntegerWriteTheCurrentValueBack) {
    Act("P_Offset", wxEVT_TEXT_ENTER, 0, "40");
    prompts.asked.clear();
    changes.clear();
    auto* offset = static_cast<wxTextCtrl*>(Control("P_Offset"));
    offset->ChangeValue("4o");
    Act("P_Offset", wxEVT_TEXT_ENTER, 0, "4o");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Error message");
    EXPECT_EQ(prompts.asked[0].message, vzGetErrorString(-994));
    EXPECT_EQ(Read("Offset").value.i, 40);
    EXPECT_EQ(offset->GetValue(), "4o"); // kept until the next binding walk
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(CameraDialogWritesTest, ValuesOutsideTheLimitsAreClamped) {
    const struct {
        const char* control;
        const char* text;
        const char* property;
        const char* expected;
        int boxes; // integers tell the user; floats do not
    } cases[] = {
        {"P_Exposure", "99999999", "Exposure", "16777215", 1},
        {"P_Exposure", "5", "Exposure", "10", 1},
        {"P_Gain", "30", "Gain", "24.0000", 0},
        {"P_Gain", "-1", "Gain", "0.0000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.asked.clear();
        Act(c.control, wxEVT_TEXT_ENTER, 0, c.text);
        EXPECT_EQ(ReadText(c.property), c.expected);
        EXPECT_EQ(Asked("Error message"), c.boxes);
        // The control shows what was written.
        EXPECT_EQ(static_cast<wxTextCtrl*>(Control(c.control))->GetValue().ToStdString(),
                  vz3dsuite::ValueToText(Read(c.property)).ToStdString());
    }
}

TEST_F(CameraDialogWritesTest, EventChildrenNameTheControlsToReadAgain) {
    // Exposure names the frame time: its spin control shows the camera's frame time again.
    Act("P_FrameTime", wxEVT_SPINCTRL, 640);
    auto* frameTime = static_cast<wxSpinCtrl*>(Control("P_FrameTime"));
    frameTime->SetValue(3);
    auto* exposure = static_cast<wxTextCtrl*>(Control("P_Exposure"));
    exposure->ChangeValue("stale");
    EXPECT_TRUE(dialog->handlePropertyEvent(port->lookup("Exposure")));
    EXPECT_EQ(frameTime->GetValue(), 640);
    EXPECT_TRUE(frameTime->IsEnabled());
    EXPECT_EQ(exposure->GetValue(), "stale"); // not an event target
    // A property without event children changes nothing.
    frameTime->SetValue(3);
    EXPECT_TRUE(dialog->handlePropertyEvent(port->lookup("Gain")));
    EXPECT_EQ(frameTime->GetValue(), 3);
}

TEST_F(CameraDialogWritesTest, AnInactivePropertyShowsItsStatus) {
    EXPECT_FALSE(Control("P_Binning")->IsEnabled());
    Act("P_Binning", wxEVT_SCROLL_THUMBRELEASE, 2);
    ASSERT_EQ(Asked("Error message"), 1);
    EXPECT_EQ(prompts.asked.back().message, vzGetErrorString(7));
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(CameraDialogWritesTest, UnboundOrUnknownControlsWriteNothing) {
    wxCommandEvent orphan(wxEVT_TEXT_ENTER, XRCID("P_Offset"));
    dialog->OnPropertyChange(orphan); // no event object: logged only
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(changes.empty());
}

// The fixture camera of the other link: a write of a property with an event child, and any float
// write, answer that another property changed.
class CameraDialogEventsTest : public CameraDialogWritesTest {
protected:
    const char* Device() const override { return "vzfixture_m"; }
    const char* DialogName() const override { return "D_events"; }
    size_t Bound() const override { return 1; }
};

TEST_F(CameraDialogEventsTest, AFloatWriteAnsweredWithAnotherChangeShowsTheWrittenValue) {
    auto* gain = static_cast<wxTextCtrl*>(Control("P_Gain"));
    Act("P_Gain", wxEVT_TEXT_ENTER, 0, "1.5");
    EXPECT_EQ(Read("Gain").value.f, 1.5f);
    EXPECT_EQ(gain->GetValue(), "1.500000");
    EXPECT_TRUE(gain->IsEnabled());
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(changes.size(), 1u);
}

// The Quorv camera's unsigned 32-bit counters and frame cycles, and a status mode, on a camera
// the test reaches into.
class CameraDialogQuorvTest : public CameraDialogWritesTest {
protected:
    const char* Device() const override { return "quorv_b3u_s8_g7"; }
    const char* DialogName() const override { return "D_quorv"; }
    size_t Bound() const override { return 4; }
    void BeforePorts() override {
        simulators::mcam::register_model_camera(*simulators::mcam::find_model(Device()), &camera);
    }
    void TearDown() override {
        CameraDialogWritesTest::TearDown();
        // The other tests of this program get the camera of the catalogue again.
        simulators::mcam::register_model_camera(*simulators::mcam::find_model(Device()));
    }
    void Rebind() {
        wxInitDialogEvent init(XRCID("ID_NOTEBOOK"));
        dialog->GetEventHandler()->ProcessEvent(init);
    }

    simulators::mcam::QuorvCamera* camera = nullptr;
};

TEST_F(CameraDialogQuorvTest, UnsignedTextIsReadCheckedAndWrittenAsA32BitNumber) {
    auto* duration = static_cast<wxTextCtrl*>(Control("P_Counter0.Duration"));
    ASSERT_NE(camera, nullptr);
    const struct {
        const char* control;
        const char* text;
        const char* property;
        const char* expected; // the camera's text afterwards
        int boxes;
    } cases[] = {
        {"P_Counter0.Duration", "4000000000", "Counter0.Duration", "4000000000", 0},
        {"P_Counter0.Duration", "4294967295", "Counter0.Duration", "4294967295", 0},
        {"P_Counter0.Duration", "7", "Counter0.Duration", "7", 0},
        // Refused as a signed number's letters are: the range box, the camera's value back.
        {"P_Counter0.Duration", "-1", "Counter0.Duration", "7", 1},
        {"P_Counter0.Duration", "4294967296", "Counter0.Duration", "7", 1},
        {"P_Counter0.Duration", "12x", "Counter0.Duration", "7", 1},
        // Outside the limits of 100 .. 16777215: clamped, with the range box.
        {"P_FrameCycles", "99", "FrameCycles", "100", 1},
        {"P_FrameCycles", "20000000", "FrameCycles", "16777215", 1},
        {"P_FrameCycles", "3000", "FrameCycles", "3000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.text);
        prompts.asked.clear();
        changes.clear();
        Act(c.control, wxEVT_TEXT_ENTER, 0, c.text);
        EXPECT_EQ(ReadText(c.property), c.expected);
        EXPECT_EQ(Asked("Error message"), c.boxes);
        EXPECT_EQ(prompts.asked.size(), static_cast<size_t>(c.boxes));
        EXPECT_EQ(changes.size(), 1u);
    }
    // Shown as the camera holds them: above 2^31 not as a negative number; a read-only counter
    // shows its value and takes no input.
    Act("P_Counter0.Duration", wxEVT_TEXT_ENTER, 0, "3000000000");
    camera->poke32(0xA40, 4100000000u);
    Rebind();
    EXPECT_EQ(duration->GetValue(), "3000000000");
    auto* value = static_cast<wxTextCtrl*>(Control("P_Counter0.Value"));
    EXPECT_EQ(value->GetValue(), "4100000000");
    EXPECT_FALSE(value->IsEnabled());
    EXPECT_TRUE(duration->IsEnabled());
}

TEST_F(CameraDialogQuorvTest, AModeValueNoItemHasShowsAsUnknownAndIsReportedOnce) {
    auto* status = static_cast<wxChoice*>(Control("P_Counter0.Status"));
    EXPECT_EQ(status->GetSelection(), 0); // CounterIdle
    suite3d_test::LogRecords log;
    camera->poke32(0xA48, 0); // no counter state has the value 0
    Rebind();
    Rebind();
    EXPECT_EQ(status->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().caption;
    EXPECT_TRUE(log.at(wxLOG_Error).empty());
    const auto warnings = log.at(wxLOG_Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'Counter0.Status' reads the value 0"), std::string::npos)
        << warnings[0];
    // A value an item has is shown again, without a word.
    camera->poke32(0xA48, 4);
    Rebind();
    EXPECT_EQ(status->GetSelection(), 2); // CounterActive
    EXPECT_EQ(log.at(wxLOG_Warning).size(), 1u);
}

} // namespace
