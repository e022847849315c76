// The conveyer control on simulated conveyer controllers through the real camera-access library
// and the plug-in trundle: what the device is sent (read back through trundle's conversions),
// the device check, the texts, the direction toggles, the settings and the main frame's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

#include "held_port.h"
#include "model_testing/transfers.h"
#include "suite3d_test/cut_texts.h"
#include "suite_fixture.h"
#include "vz3dsuite/conveyer_control.h"
#include "vz3dsuite/main_frame.h"

namespace {

using vz3dsuite::ConveyerControl;
using vz3dsuite::MainFrame;

constexpr int kConveyerPort = 0;

// A property of the conveyer as trundle converts it, the port opened around the read.
VZValue Read(const char* name) {
    vz3dcam::open_port(kConveyerPort);
    VZValue v{};
    EXPECT_EQ(vzDevice_GetProperty(kConveyerPort, vzProperty_ParseName(kConveyerPort, name), &v), 0)
        << name;
    vz3dcam::close_port(kConveyerPort);
    return v;
}

// Whether the device holds what trundle makes of `value` for the float property `name` (whose
// register property is `raw`): the register is read, then the value written directly and the
// register read again.
void ExpectSent(const char* name, const char* raw, float value) {
    const int32_t held = Read(raw).value.i;
    vz3dcam::open_port(kConveyerPort);
    VZValue v{};
    v.type = VZ_FLOAT;
    v.value.f = value;
    v.len = 4;
    EXPECT_EQ(vzDevice_SetProperty(kConveyerPort, vzProperty_ParseName(kConveyerPort, name), &v),
              0);
    vz3dcam::close_port(kConveyerPort);
    EXPECT_EQ(held, Read(raw).value.i) << name << " " << value;
}

class ConveyerTest : public suite3d_test::SuiteTest {
protected:
    MainFrame* Start(const char* conveyer) {
        UsePorts(conveyer);
        frame = new MainFrame();
        return frame;
    }
    ConveyerControl* Control() const { return frame->GetConveyerControl(); }
    wxWindow* Find(int id) const { return Control()->FindWindow(id); }
    void Toggle(int id) {
        auto* button = dynamic_cast<wxToggleButton*>(Find(id));
        button->SetValue(true);
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, id);
        e.SetEventObject(button);
        Control()->ProcessWindowEvent(e);
    }
    void Command(int id) {
        wxCommandEvent e(wxEVT_MENU, id);
        frame->ProcessWindowEvent(e);
    }
    bool Pressed(int id) const { return dynamic_cast<wxToggleButton*>(Find(id))->GetValue(); }
    // Bits 2 (right) and 3 (left) of each write to the belt register since the log was cleared.
    static std::vector<int> BeltWrites() {
        std::vector<uint8_t> sent;
        for (const auto& e : suite3d_test::LastConveyer()->device().log())
            if (e.to_camera)
                sent.push_back(e.byte);
        std::vector<int> bits;
        for (const auto& t :
             model_testing::at(model_testing::writes(model_testing::transfers(sent)), 0x06))
            bits.push_back((t.data[0] >> 2) & 3);
        return bits;
    }

    MainFrame* frame = nullptr;
};

TEST_F(ConveyerTest, SendsTheStoredValuesAndStartsManualAndStopped) {
    vz3dsuite::UserConfig().Write("/ConveyerControl/Mode", 0L); // automatic stored
    Start("trundle");
    ASSERT_NE(Control(), nullptr);
    EXPECT_TRUE(prompts.asked.empty());
    Control()->Show();
    wxTheApp->Yield(true);
    for (const std::string& cut : suite3d_test::CutTexts(Control()))
        ADD_FAILURE() << cut;
    EXPECT_TRUE(Control()->IsManual());
    EXPECT_EQ(Control()->GetDirection(), 0);
    EXPECT_EQ(Read("ConveyerLift").value.i, 1556);
    EXPECT_EQ(Read("ConveyerMode").value.i, 1);
    EXPECT_EQ(Read("ConveyerRight").value.i, 0);
    EXPECT_EQ(vz3dsuite::ConveyerLiftValue(20, 1024), 1556);
    EXPECT_EQ(vz3dsuite::LaserIntensityValue(0), 5000.0f);
    EXPECT_EQ(vz3dsuite::LaserIntensityValue(100), 0.0f);
    EXPECT_EQ(vz3dsuite::DirectionDelayValue(5), 5010.0f);
    ExpectSent("DirectionDelay", "DirectionDelayMSB", 5010.0f);

    // The laser slider sends its value and shows it.
    auto* slider = dynamic_cast<wxSlider*>(Find(10003));
    slider->SetValue(80);
    wxScrollEvent scrolled(wxEVT_SCROLL_CHANGED, 10003, 80);
    scrolled.SetEventObject(slider);
    Control()->ProcessWindowEvent(scrolled);
    EXPECT_EQ(vz3dsuite::LaserIntensityValue(80), 1000.0f);
    ExpectSent("LaserIntensity", "LaserIntensityAUX", 1000.0f);
    wxStaticText* label = nullptr;
    for (wxWindow* box : Control()->GetChildren())
        for (wxWindow* w : box->GetChildren())
            if (auto* t = dynamic_cast<wxStaticText*>(w); t != nullptr && t->GetLabel() == "[80 %]")
                label = t;
    EXPECT_NE(label, nullptr);
    EXPECT_TRUE(prompts.asked.empty());
}

// The dialog's texts, top to bottom, are English: the manual mode and its box say "Manual".
TEST_F(ConveyerTest, TheDialogsTextsAreEnglish) {
    Start("trundle");
    ASSERT_NE(Control(), nullptr);
    std::vector<std::string> labels;
    std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* control = dynamic_cast<wxControl*>(child);
                control != nullptr && !control->GetLabel().empty())
                labels.push_back(control->GetLabel().utf8_string());
            collect(child);
        }
    };
    collect(Control());
    std::sort(labels.begin(), labels.end());
    std::vector<std::string> english{"Conveyer Control",
                                     "Set conveyer mode:",
                                     "Auto",
                                     "Manual",
                                     "Automatic",
                                     "Interval [cm]",
                                     "Set interval",
                                     "Delay [s]",
                                     " Set delay",
                                     "Manual",
                                     "Left",
                                     "Stop",
                                     "Right",
                                     "Laser control",
                                     "Laser intensity ",
                                     "[100 %]",
                                     "Close"};
    std::sort(english.begin(), english.end());
    EXPECT_EQ(labels, english);
}

TEST_F(ConveyerTest, RightWhileLeftStopsBothWaitsAndRunsRight) {
    Start("conveyer_ok");
    ASSERT_NE(Control(), nullptr);
    Toggle(10002); // Left
    EXPECT_EQ(Read("ConveyerLeft").value.i, 1);
    // A stop takes the two writes; a change of direction waits 500 ms more.
    uint64_t before = clock.now();
    Toggle(10011);
    const uint64_t stop = clock.now() - before;
    Toggle(10002);
    suite3d_test::LastConveyer()->device().clear_log();
    before = clock.now();
    Toggle(10001); // Right
    EXPECT_GE(clock.now() - before, stop + 500);
    // Right := 0 (left still on), Left := 0, then Right := 1.
    EXPECT_EQ(BeltWrites(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(Read("ConveyerRight").value.i, 1);
    EXPECT_EQ(Read("ConveyerLeft").value.i, 0);
    EXPECT_TRUE(Pressed(10001));
    EXPECT_FALSE(Pressed(10002));
    EXPECT_FALSE(Pressed(10011));
    EXPECT_EQ(Control()->GetDirection(), 1);
}

TEST_F(ConveyerTest, TheDeviceCheck) {
    const struct {
        const char* conveyer;
        bool accepted;
        const char* message;
        const char* caption;
    } cases[] = {
        {"conveyer_ok", true, nullptr, nullptr},
        {"conveyer_old", true,
         "The conveyer control Firmware is not up to date. Please contact Velzora AG.", "Warning"},
        {"conveyer_new", true,
         "There is an update available for the VZ 3D Suite. Please contact Velzora AG.", "Warning"},
        {"conveyer_105", false, "The conected USB device is not a valid conveyer control.",
         "Error"},
        {"makerA0", false, nullptr, nullptr}, // no conveyer port at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conveyer);
        prompts.asked.clear();
        Start(c.conveyer);
        EXPECT_EQ(Control() != nullptr, c.accepted);
        EXPECT_EQ(frame->GetMenuBar()->GetMenuCount(), c.accepted ? 7u : 6u);
        EXPECT_EQ(frame->ToolRowOf(6033) != nullptr, c.accepted);
        if (c.message == nullptr) {
            EXPECT_TRUE(prompts.asked.empty());
        } else {
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].message, c.message);
            EXPECT_EQ(prompts.asked[0].caption, c.caption);
            EXPECT_EQ(prompts.asked[0].style & wxICON_ERROR, c.accepted ? 0 : wxICON_ERROR);
        }
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
}

TEST_F(ConveyerTest, IntervalAndDelayTexts) {
    Start("trundle");
    ASSERT_NE(Control(), nullptr);
    auto* delay = dynamic_cast<wxTextCtrl*>(Find(10006));
    auto* interval = dynamic_cast<wxTextCtrl*>(Find(10005));
    const struct {
        wxTextCtrl* text;
        const char* typed;
        const char* message;
        const char* left;
    } cases[] = {
        {delay, "abc", "The value entered is not valid", "5"},
        {delay, "150", "The value entered is out of range", "10"},
        {delay, "-3", "The value entered is out of range", "10"},
        {delay, "7", nullptr, "7"},
        {interval, "x1", "The value entered is not valid", "10"},
        {interval, "", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.asked.clear();
        c.text->SetValue(c.typed);
        EXPECT_EQ(c.text->GetValue(), c.left);
        ASSERT_EQ(prompts.asked.size(), c.message != nullptr ? 1u : 0u);
        if (c.message != nullptr) {
            EXPECT_EQ(prompts.asked[0].message, c.message);
        }
    }
    // Nothing is sent until the button: " Set delay" sends 7 s.
    const int32_t held = Read("DirectionDelayMSB").value.i;
    delay->ChangeValue("7");
    wxCommandEvent set(wxEVT_BUTTON, 10007);
    Control()->ProcessWindowEvent(set);
    EXPECT_NE(Read("DirectionDelayMSB").value.i, held);
    ExpectSent("DirectionDelay", "DirectionDelayMSB", 7010.0f);
}

TEST_F(ConveyerTest, FrameCommandsMoveSwitchModeAndKeepTheToolsInStep) {
    Start("trundle");
    ASSERT_NE(Control(), nullptr);
    wxToolBar* tools = frame->ToolRowOf(6030);
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->GetToolState(6032)); // stopped
    EXPECT_FALSE(tools->GetToolState(6033));
    Command(6030); // back
    EXPECT_EQ(Read("ConveyerLeft").value.i, 1);
    EXPECT_TRUE(tools->GetToolState(6030));
    EXPECT_FALSE(tools->GetToolState(6032));
    Command(6033); // to automatic
    EXPECT_FALSE(Control()->IsManual());
    EXPECT_EQ(Read("ConveyerMode").value.i, 0);
    EXPECT_TRUE(tools->GetToolState(6033));
    for (int id : {6030, 6031, 6032}) {
        EXPECT_FALSE(tools->GetToolEnabled(id)) << id;
        EXPECT_FALSE(tools->GetToolState(id)) << id;
    }
    Command(6033); // back to manual
    EXPECT_TRUE(tools->GetToolEnabled(6031));
    // Ctrl-C's command shows the dialog.
    Command(6029);
    EXPECT_TRUE(Control()->IsShown());
    EXPECT_EQ(Control()->GetTitle(), "Conveyer Control");
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Find(10008))->GetValue());
}

// A controller that stops answering: the command shows the failure and the program goes on.
TEST_F(ConveyerTest, AControllerThatStopsAnswering) {
    Start("conveyer_ok");
    ASSERT_NE(Control(), nullptr);
    suite3d_test::LastConveyer()->device().set_echo_rounds(-1);
    Command(6031);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, "Error");
    EXPECT_NE(prompts.asked[0].message.find("The conveyer control could not be reached"),
              std::string::npos)
        << prompts.asked[0].message;
    EXPECT_EQ(Control()->GetDirection(), 0);
    suite3d_test::LastConveyer()->device().set_echo_rounds(0);
    Command(6031);
    EXPECT_EQ(Control()->GetDirection(), 1);
}

// The conveyer's port is opened around each operation: when another program holds the device on
// that port meanwhile (the port list is built again while the dialog has no port open, and port 0
// is now such a device), the error box names the port as in use; once the holder lets it go the
// failure is the plain one again.
TEST_F(ConveyerTest, APortThatAnotherProgramHoldsIsNamedAsInUse) {
    Start("conveyer_ok");
    ASSERT_NE(Control(), nullptr);
    ASSERT_EQ(Control()->GetPort(), kConveyerPort);
    {
        const suite3d_test::HeldPort held(suite3d_test::CameraPorts());
        ASSERT_EQ(held.count(), 7);
        Command(6031); // forward
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].caption, "Error");
        const std::string& message = prompts.asked[0].message;
        EXPECT_EQ(message.rfind("The conveyer control could not be reached: ", 0), 0u) << message;
        EXPECT_NE(message.find(": Port 0 (" + held.path() +
                               "): port in use (another program has it open). End that program, "
                               "or let it close the port, and try again."),
                  std::string::npos)
            << message;
        EXPECT_EQ(Control()->GetDirection(), 0);
    }
    // Let go: the device on port 0 no longer answers as a held one.
    Command(6031);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].message.find("port in use"), std::string::npos)
        << prompts.asked[1].message;
}

TEST_F(ConveyerTest, ClosingTheProgramStoresTheFiveSettings) {
    Start("trundle");
    frame->Close(true);
    LetClosedWindowsGo();
    EXPECT_TRUE(wxTopLevelWindows.empty());
    const std::string ini = IniText();
    EXPECT_NE(ini.find("[ConveyerControl]\nMode=1\nLift=20\nInterval=5\nLaser=100\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find("[ConveyerControl/Parameter]\nEncoder=1024\n"), std::string::npos) << ini;
}

} // namespace
