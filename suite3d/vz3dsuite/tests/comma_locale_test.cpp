// The suite's number fields and texts under a German desktop (run with LC_ALL=de_DE.UTF-8, whose
// decimal separator is a comma): a camera dialog's float field on the fixture camera shows and
// reads numbers with a decimal point, refuses a comma and text left over, and the texts of the
// sliders, the histogram, the status bar and the stored factors are the C locale's.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "suite3d_test/cut_texts.h"
#include "suite_fixture.h"
#include "test_resource.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/float_setting.h"
#include "vz3dsuite/histogram.h"
#include "vz3dsuite/live_status.h"
#include "vz3dsuite/slider_controls.h"
#include "vz3dsuite/slider_scales.h"

namespace {

using vz3dsuite::dynEvtDialog;

constexpr int kFixturePort = 0;

const char* const kResource = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="D_text">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Gain"/></object>
    </object>
  </object>
  <object class="wxDialog" name="D_slider">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="ValueSlider" name="P_Gain"/></object>
    </object>
  </object>
</resource>
)";

// The program's C library in the environment's locale, as the toolkit's start on a desktop
// leaves it.
bool TakeTheEnvironmentsLocale() {
    std::setlocale(LC_ALL, "");
    return std::string(std::localeconv()->decimal_point) == ",";
}

class CommaLocaleTest : public suite3d_test::SuiteTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        if (!TakeTheEnvironmentsLocale())
            GTEST_SKIP() << "the environment's locale has no decimal comma (de_DE.UTF-8 missing?)";
        UsePorts("vzfixture");
        static const bool loaded = suite3d_test::LoadTestResource("comma-locale", kResource);
        ASSERT_TRUE(loaded);
        port = std::make_unique<vz3dcam::Port>(kFixturePort);
    }
    void TearDown() override {
        if (port)
            port->close();
        SuiteTest::TearDown();
    }
    // A camera dialog of the resource's `name` bound to the fixture camera's gain.
    dynEvtDialog* Open(const char* name) {
        auto* dialog =
            new dynEvtDialog(nullptr, name, vz3dsuite::OwnedPort(new vz3dcam::Port(kFixturePort)));
        dialog->init(kFixturePort, "fixture");
        wxInitDialogEvent init(XRCID("ID_NOTEBOOK"));
        dialog->GetEventHandler()->ProcessEvent(init);
        EXPECT_EQ(dialog->BoundCount(), 1u);
        return dialog;
    }
    float Gain() {
        VZValue v{};
        v.type = VZ_FLOAT;
        port->lookup("Gain").get(&v);
        return v.value.f;
    }
    void SetGain(float gain) {
        VZValue v{};
        v.type = VZ_FLOAT;
        v.value.f = gain;
        ASSERT_GE(port->lookup("Gain").set(&v), 0);
    }
    int Asked(const std::string& caption) const {
        int n = 0;
        for (const auto& p : prompts.asked)
            n += p.caption == caption;
        return n;
    }
    // A refusal says the form wanted, for the user of a comma desktop who typed "12,5".
    void ExpectTheFormIsNamed() const {
        for (const auto& p : prompts.asked) {
            if (p.caption == "Value error") {
                EXPECT_EQ(p.message, "You didn't enter a float value\n"
                                     "Type it with a decimal point, as in 0.5 (not 0,5).");
            }
        }
    }

    std::unique_ptr<vz3dcam::Port> port;
};

// What the user types into the gain, as a text field and as a slider's text: the value the
// camera holds afterwards (starting from 3), and whether the "Value error" box came.
struct Typed {
    const char* text;
    float gain;
    bool refused;
};
const Typed kTyped[] = {
    {"12.5", 12.5f, false},
    {"12,5", 3.0f, true},
    {"12.5abc", 3.0f, true},
    {"0.25", 0.25f, false},
};

TEST_F(CommaLocaleTest, TheGainFieldShowsAndReadsADecimalPoint) {
    SetGain(12.5f);
    dynEvtDialog* dialog = Open("D_text");
    auto* field = static_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("P_Gain")));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetValue().utf8_string(), "12.500000");
    for (const Typed& c : kTyped) {
        SCOPED_TRACE(c.text);
        SetGain(3.0f);
        prompts.asked.clear();
        field->ChangeValue(c.text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        enter.SetString(c.text);
        field->GetEventHandler()->ProcessEvent(enter);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(Gain(), c.gain);
        EXPECT_EQ(Asked("Value error"), c.refused ? 1 : 0);
        ExpectTheFormIsNamed();
    }
}

TEST_F(CommaLocaleTest, TheGainSliderShowsAndReadsADecimalPoint) {
    SetGain(12.5f);
    dynEvtDialog* dialog = Open("D_slider");
    auto* slider = dynamic_cast<vz3dsuite::SliderPanel*>(dialog->FindWindow(XRCID("P_Gain")));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetText()->GetValue().utf8_string(), "12.500");
    dialog->Show();
    wxTheApp->Yield(true);
    for (const std::string& cut : suite3d_test::CutTexts(dialog))
        ADD_FAILURE() << cut; // the slider's number shown whole
    for (const Typed& c : kTyped) {
        SCOPED_TRACE(c.text);
        SetGain(3.0f);
        prompts.asked.clear();
        slider->GetText()->ChangeValue(c.text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, vz3dsuite::kSliderTextId);
        enter.SetEventObject(slider->GetText());
        enter.SetString(c.text);
        slider->GetText()->GetEventHandler()->ProcessEvent(enter);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(Gain(), c.gain);
        EXPECT_EQ(Asked("Value error"), c.refused ? 1 : 0);
        ExpectTheFormIsNamed();
    }
}

TEST_F(CommaLocaleTest, ShownAndStoredTextsAreTheCLocales) {
    using vz3dsuite::SliderScale;
    VZValue gain{};
    gain.type = VZ_FLOAT;
    gain.value.f = 12.5f;
    const struct {
        std::string shown;
        const char* expected;
    } cases[] = {
        {vz3dsuite::ValueToText(gain).utf8_string(), "12.500000"},
        {vz3dsuite::SliderMoveText(SliderScale::Value, 12.5), "12.500"},
        {vz3dsuite::SliderMoveText(SliderScale::Log, 1234.5), "1234.50"},
        {vz3dsuite::SliderMoveText(SliderScale::Value, 12345.75), "12345.8"},
        {vz3dsuite::SliderSetText(SliderScale::Log, 0.25), "0.250"},
        {vz3dsuite::HistogramLabel(12.5f), "12.5 "},
        {vz3dsuite::FrameRateStatus(1, 1, 1, 12.5f), "Zoom 1/1    Grabbing at 12.50 FPS..."},
        {vz3dsuite::FloatSettingText(0.1f).utf8_string(), "0.100000001"},
        {vz3dsuite::FloatSettingText(2.5f).utf8_string(), "2.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, c.expected);

    const struct {
        const char* text;
        bool taken;
        float value;
    } factors[] = {{"2.5", true, 2.5f},
                   {"0.1", true, 0.1f},
                   {"2,5", false, 7.0f},
                   {"2.5abc", false, 7.0f},
                   {"1e39", false, 7.0f}};
    for (const auto& f : factors) {
        float value = 7.0f;
        EXPECT_EQ(vz3dsuite::ParseFactorText(f.text, value), f.taken) << f.text;
        EXPECT_EQ(value, f.value) << f.text;
    }
}

} // namespace
