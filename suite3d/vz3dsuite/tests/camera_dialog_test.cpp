// A camera dialog from a small resource with one control per kind, on the simulated F4 camera
// through the real camera interface: what is bound, the values shown, the enabled state and the
// locks of the region-of-interest setup and of grabbing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "log_records.h"
#include "platform/temp_dir.h"
#include "simulators/ecam_models.h"
#include "simulators/mcam_models.h"
#include "simulators/nibblecam.h"
#include "simulators/textcam.h"
#include "suite3d_test/cut_texts.h"
#include "suite_fixture.h"
#include "test_resource.h"
#include "vz3dcam/port.h"
#include "vz3dsuite/camera_dialog.h"
#include "vz3dsuite/camera_dialog_rules.h"
#include "vz3dsuite/resource_paths.h"
#include "vz3dsuite/suite_events.h"

namespace {

using vz3dsuite::dynEvtDialog;

// Checks the camera dialog in three steps: its rules alone without a window, a dialog from the
// small resource below on the camera of port 3, and the resources found in the resource folders on
// simulated cameras. The dialog fills its controls when it gets an init event, and again when a
// geometry record for its port or a grab state arrives. The tests send these events themselves,
// process what was queued, and compare the controls with values read through a second port object.
// The toolkit's resource registry lasts for the whole run, so what one test loads stays loaded for
// the next.
constexpr int kF4Port = 3;

// Holds one control for each case of the binding walk: a known class with the P_ prefix, a class
// that is not bound (the gauge), a name without the prefix, one with a small p, a read-only
// property and a property the camera lacks. The tests expect 6 bound entries from this list, so a
// control added here changes that count.
const char* const kResource = R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="D_kinds">
    <object class="wxBoxSizer"><orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxSpinCtrl" name="P_Window.W"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Window.X"/></object>
      <object class="sizeritem"><object class="wxGauge" name="P_Window.Y"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="Window.H"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="p_OffsetY"/></object>
      <object class="sizeritem"><object class="wxChoice" name="P_PeakDetector.Mode">
        <content><item>2D</item><item>2D3D</item><item>3D</item></content></object></object>
      <object class="sizeritem"><object class="wxCheckBox" name="P_EnStatusLine"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_Header.Serial"/></object>
      <object class="sizeritem"><object class="wxTextCtrl" name="P_NoSuchProperty"/></object>
      <object class="sizeritem"><object class="wxButton" name="ID_SAVE_SETTINGS"/></object>
      <object class="sizeritem"><object class="wxButton" name="ID_LOAD_SETTINGS"/></object>
    </object>
  </object>
</resource>
)";

class CameraDialogTest : public suite3d_test::SuiteTest {
protected:
    void SetUp() override {
        SuiteTest::SetUp();
        // Loaded once for the run. A failed load stays false, so each later test of this fixture
        // stops in its setup as well.
        static const bool loaded = suite3d_test::LoadTestResource("kinds", kResource);
        ASSERT_TRUE(loaded);
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
        // The dialog takes the port over in an OwnedPort; the tests therefore open a port of their
        // own to read the camera.
        dialog =
            new dynEvtDialog(parent, "D_kinds", vz3dsuite::OwnedPort(new vz3dcam::Port(kF4Port)));
        dialog->init(kF4Port, "port");
        camera = suite3d_test::CameraOfType(2);
    }
    template <typename T>
    T* Control(const char* name) {
        // Gives null both for a name that is not in the dialog and for a control of another class
        // than T, so T must match the class in the resource.
        return dynamic_cast<T*>(dialog->FindWindow(XRCID(name)));
    }
    // Runs the binding walk by the init event alone, without showing the dialog. The event carries
    // the notebook's id although this resource has no notebook.
    void Rebind() {
        wxInitDialogEvent init(XRCID("ID_NOTEBOOK"));
        dialog->GetEventHandler()->ProcessEvent(init);
    }
    // Sends the record first and the grab state second, both handled at once, and then processes
    // what the handlers queued. After it returns the controls can be compared.
    void Send(const vz3dsuite::CameraGeometry& g, bool grabbing) {
        vz3dsuite::wxGeometryEvent geometry(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                                            vz3dsuite::kGeometryFromMainFrame, g);
        dialog->GetEventHandler()->ProcessEvent(geometry);
        vz3dsuite::wxGrabStateEvent grab(vz3dsuite::wxEVT_GRAB_STATE, 6000, grabbing);
        dialog->GetEventHandler()->ProcessEvent(grab);
        wxTheApp->ProcessPendingEvents();
    }
    // Asks the camera through a port of its own, so the result is the camera's value and not the
    // one the dialog holds or shows. The port is closed again at each call.
    int32_t Read(const char* name) {
        vz3dcam::Port port(kF4Port);
        const int32_t v = port.property(name).get_int();
        port.close();
        return v;
    }

    wxFrame* parent = nullptr;
    dynEvtDialog* dialog = nullptr;
    simulators::cam3d::Camera3D* camera = nullptr;
};

TEST(CameraDialogRules, KindsByExactClassNameAndTheLockLists) {
    // Class names match whole and by case: wxTextCtrl is kind 2 while wxtextctrl is 0, the number
    // for a control that is not bound.
    const struct {
        const char* className;
        int kind;
    } kinds[] = {{"wxSlider", 1},    {"wxTextCtrl", 2}, {"wxCheckBox", 3},
                 {"wxButton", 4},    {"wxSpinCtrl", 5}, {"wxRadioBox", 6},
                 {"ValueSlider", 7}, {"LogSlider", 8},  {"CurvixSlider", 9},
                 {"IntSlider", 10},  {"wxListBox", 11}, {"wxChoice", 12},
                 {"wxGauge", 0},     {"wxtextctrl", 0}, {"", 0}};
    for (const auto& k : kinds)
        EXPECT_EQ(vz3dsuite::ControlKindOf(k.className), k.kind) << k.className;
    // The prefix is a capital P and an underscore. Without exactly that the name comes back empty,
    // which means there is no property to bind.
    EXPECT_EQ(vz3dsuite::BoundPropertyName("P_Window.W"), "Window.W");
    EXPECT_EQ(vz3dsuite::BoundPropertyName("p_Window.W"), "");
    EXPECT_EQ(vz3dsuite::BoundPropertyName("Window.W"), "");
    // Trigger source and defaults are locked only while the region of interest is set up.
    for (const char* name : {"P_Trigger.Source", "P_Trigger.CFR", "P_StoreDefaults"}) {
        EXPECT_TRUE(vz3dsuite::LockedDuringRoiSetup(name)) << name;
        EXPECT_FALSE(vz3dsuite::LockedWhileGrabbing(name)) << name;
    }
    for (const char* name : {"P_Window.W", "P_PeakDetector.Mode", "P_Reset", "P_Window.Max"}) {
        EXPECT_TRUE(vz3dsuite::LockedDuringRoiSetup(name)) << name;
        EXPECT_TRUE(vz3dsuite::LockedWhileGrabbing(name)) << name;
    }
    EXPECT_FALSE(vz3dsuite::LockedWhileGrabbing("P_Exposure"));
    VZValue v{};
    // The type decides which member of the value is read, so it is set together with that member
    // each time.
    v.type = VZ_INT;
    v.value.i = -5;
    EXPECT_EQ(vz3dsuite::ValueToText(v), "-5");
    v.type = VZ_FLOAT;
    // A quarter is exact in binary, so the six decimals cannot differ by rounding.
    v.value.f = 0.25f;
    EXPECT_EQ(vz3dsuite::ValueToText(v), "0.250000");
    v.type = VZ_UINT;
    // Above the signed maximum of 2147483647: read as a signed number it would show as -294967296.
    v.value.ui = 4000000000u;
    EXPECT_EQ(vz3dsuite::ValueToText(v), "4000000000");
    // A buffer has no text form, and the fixed word stands in its place.
    v.type = VZ_BUFFER;
    EXPECT_EQ(vz3dsuite::ValueToText(v), "-INVALID-");
}

TEST(CameraDialogRules, CommandsThatAskFirstAndWritesTheRoiSetupKeeps) {
    // A command is looked up by its last part, but the question may depend on the full name:
    // SaveToFlash under Correction speaks of the correction, under Lut of the settings. The match
    // is by case, so storedefaults is written without a question.
    const struct {
        const char* own;
        const char* full;
        const char* caption; // null: written at once
        const char* words;   // a part of the question
    } commands[] = {
        {"StoreDefaults", "StoreDefaults", "Store Defaults?", "power-on defaults"},
        {"FactoryReset", "FactoryReset", "Factory Reset?", "delivery status"},
        {"SaveToFlash", "Correction.SaveToFlash", "Save To Flash?", "store the correction"},
        {"SaveToFlash", "Lut.SaveToFlash", "Save To Flash?", "store these settings"},
        {"SaveEeprom", "Lut.SaveEeprom", "Save LUT into EEPROM?", "selected LUT"},
        {"Reset", "Reset", nullptr, nullptr},
        {"storedefaults", "storedefaults", nullptr, nullptr},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.full);
        const auto question = vz3dsuite::QuestionBeforeCommand(c.own, c.full);
        // Fatal on a mismatch, so the texts below are compared only in rows that name a caption.
        ASSERT_EQ(question.has_value(), c.caption != nullptr);
        if (question) {
            EXPECT_STREQ(question->caption, c.caption);
            EXPECT_NE(std::string(question->message).find(c.words), std::string::npos);
        }
    }

    // The status tells the caller who took the write. 0 means the record took it, as with
    // Window.X, where 40 goes into x. No status means the property is not part of the record and
    // the record stays as it was, as with Exposure. Window.Max answers 32 and still changes the
    // record: x and width return to their defaults, whatever value was written.
    const struct {
        const char* property;
        int32_t value;
        std::optional<StatusCode> status;
        vz3dsuite::CameraGeometry expected;
    } writes[] = {
        {"Window.X", 40, 0,
         [] {
             vz3dsuite::CameraGeometry g;
             g.x = 40;
             return g;
         }()},
        {"Window.H", 300, 0,
         [] {
             vz3dsuite::CameraGeometry g;
             g.height = 300;
             return g;
         }()},
        {"MROI.Enable", 1, 0,
         [] {
             vz3dsuite::CameraGeometry g;
             g.multiRoi = true;
             return g;
         }()},
        {"Trigger.Source", 2, 0,
         [] {
             vz3dsuite::CameraGeometry g;
             g.triggerSource = 2;
             return g;
         }()},
        {"Window.Max", 99, 32, vz3dsuite::CameraGeometry{}},
        {"Exposure", 99, std::nullopt,
         [] {
             vz3dsuite::CameraGeometry g;
             g.x = 5;
             g.width = 10;
             return g;
         }()},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.property);
        vz3dsuite::CameraGeometry g;
        // These rows start from a record that differs from the defaults. Otherwise a record left
        // alone and a record reset would look the same.
        if (!w.status) {
            g.x = 5;
            g.width = 10;
        } else if (std::string(w.property) == "Window.Max") {
            g.x = 5;
            g.width = 10; // back to the whole 1024 x 1024 window
        }
        EXPECT_EQ(vz3dsuite::WriteIntoGeometry(w.property, w.value, g), w.status);
        // Compares the whole record, so a write that also touched another field fails.
        EXPECT_EQ(g, w.expected);
    }

    // Sliders write at the release and at page steps only; spin controls at Enter too.
    EXPECT_EQ(
        vz3dsuite::ChangeEventsOf(vz3dsuite::kSliderControl),
        (std::vector<int>{wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN}));
    EXPECT_EQ(vz3dsuite::ChangeEventsOf(vz3dsuite::kSpinControl),
              (std::vector<int>{wxEVT_SPINCTRL, wxEVT_TEXT_ENTER}));
    // Unlike the plain slider this control reports a change by a single event, the one for Enter
    // in a text field.
    EXPECT_EQ(vz3dsuite::ChangeEventsOf(vz3dsuite::kCurvixSliderControl),
              std::vector<int>{wxEVT_TEXT_ENTER});
    EXPECT_TRUE(vz3dsuite::ChangeEventsOf(vz3dsuite::kNoControl).empty());
}

TEST_F(CameraDialogTest, DuringTheRoiSetupWindowWritesGoIntoTheRecord) {
    const int32_t cameraX = Read("Window.X");
    vz3dsuite::CameraGeometry roi;
    // The record must carry the dialog's own port, since a record for another port does not bind
    // the controls again.
    roi.port = kF4Port;
    roi.roiSetup = true;
    Send(roi, false);
    int changed = 0;
    std::optional<vz3dsuite::CameraGeometry> sent;
    // Both handlers sit on the parent because the dialog reports upwards. They write into locals
    // of this test.
    parent->Bind(vz3dsuite::wxEVT_PROPERTY_CHANGED, [&](wxCommandEvent&) { ++changed; });
    parent->Bind(vz3dsuite::wxEVT_GEOMETRY_UPDATE, [&](vz3dsuite::wxGeometryEvent& e) {
        // The id keeps out records that travel the other way, so only one sent by the dialog
        // counts.
        if (e.GetId() == vz3dsuite::kGeometryFromCameraDialog)
            sent = e.GetGeometry();
    });
    auto* x = Control<wxTextCtrl>("P_Window.X");
    // An Enter made by hand. It carries the control as its object and the typed text as its
    // string, as the toolkit's own event would.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, x->GetId());
    enter.SetEventObject(x);
    // Set relative to the camera's value, so the new number differs from it whatever the simulator
    // starts with.
    enter.SetString(wxString::Format("%d", cameraX + 9));
    x->GetEventHandler()->ProcessEvent(enter);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(Read("Window.X"), cameraX); // the camera is not written
    EXPECT_EQ(dialog->Geometry().x, cameraX + 9);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->x, cameraX + 9);
    EXPECT_TRUE(sent->roiSetup);
    // One write gives one change message, also when the value goes into the record instead of the
    // camera.
    EXPECT_EQ(changed, 1);
}

TEST_F(CameraDialogTest, BindsPrefixedControlsOfKnownKindsAndShowsTheirValues) {
    Rebind();
    // Bound: Window.W, Window.X, the mode, the status line, the serial and the unknown property
    // (under token 0: red and disabled, as a control of another model that shares the
    // resource); not the gauge or the names without the prefix.
    EXPECT_EQ(dialog->BoundCount(), 6u);
    // Token 0 stands for a name the camera does not know; the control is kept under it so that it
    // can be marked and disabled.
    EXPECT_EQ(dialog->ControlOf(0), XRCID("P_NoSuchProperty"));
    auto* width = Control<wxSpinCtrl>("P_Window.W");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->GetValue(), Read("Window.W"));
    // The upper limit of the spin control comes from the companion property with .Max added to the
    // name.
    EXPECT_EQ(width->GetMax(), Read("Window.W.Max"));
    EXPECT_EQ(Control<wxTextCtrl>("P_Window.X")->GetValue(),
              wxString::Format("%d", Read("Window.X")));
    EXPECT_EQ(Control<wxChoice>("P_PeakDetector.Mode")->GetSelection(), Read("PeakDetector.Mode"));
    EXPECT_EQ(Control<wxCheckBox>("P_EnStatusLine")->GetValue(), Read("EnStatusLine") != 0);
    auto* serial = Control<wxTextCtrl>("P_Header.Serial");
    EXPECT_EQ(serial->GetValue(), wxString::Format("%d", Read("Header.Serial")));
    EXPECT_FALSE(serial->IsEnabled()); // read-only
    EXPECT_TRUE(width->IsEnabled());
    EXPECT_EQ(Control<wxTextCtrl>("P_NoSuchProperty")->GetForegroundColour(), *wxRED);
    EXPECT_FALSE(Control<wxTextCtrl>("P_NoSuchProperty")->IsEnabled());
    // Controls left out of the walk keep their empty text, which shows that nothing was written to
    // them.
    EXPECT_TRUE(Control<wxTextCtrl>("Window.H")->GetValue().empty());
    EXPECT_TRUE(Control<wxTextCtrl>("p_OffsetY")->GetValue().empty());
    // A bound control has its binding attached to its event handler as client data; the gauge has
    // none, the spin control below has one.
    EXPECT_EQ(Control<wxGauge>("P_Window.Y")->GetEventHandler()->GetClientData(), nullptr);
    EXPECT_NE(width->GetEventHandler()->GetClientData(), nullptr);

    // A second walk unbinds first: the same set, nothing held twice.
    Rebind();
    EXPECT_EQ(dialog->BoundCount(), 6u);
}

TEST_F(CameraDialogTest, RegionOfInterestSetupAndGrabbingLockTheirControls) {
    const int32_t cameraX = Read("Window.X");
    vz3dsuite::CameraGeometry roi;
    roi.port = kF4Port;
    roi.roiSetup = true;
    // Moved away from the camera's value, so the check below can tell a number from the record
    // from one read from the camera.
    roi.x = cameraX + 17;
    // Selects the third item, as choices count from 0.
    roi.mode = 2;
    Send(roi, false);
    EXPECT_EQ(Control<wxTextCtrl>("P_Window.X")->GetValue(), wxString::Format("%d", cameraX + 17));
    EXPECT_EQ(Control<wxChoice>("P_PeakDetector.Mode")->GetSelection(), 2);
    // Locked by name although the property itself can be written; the save and load buttons are
    // locked along with it.
    EXPECT_FALSE(Control<wxSpinCtrl>("P_Window.W")->IsEnabled());
    EXPECT_FALSE(Control<wxButton>("ID_SAVE_SETTINGS")->IsEnabled());
    EXPECT_FALSE(Control<wxButton>("ID_LOAD_SETTINGS")->IsEnabled());

    // Grabbing only: the window is locked, loading too, saving is not.
    vz3dsuite::CameraGeometry plain;
    // This record has no region-of-interest setup, so the dialog goes back to the camera's values,
    // and only the grab state still locks controls.
    plain.port = kF4Port;
    Send(plain, true);
    EXPECT_EQ(Control<wxTextCtrl>("P_Window.X")->GetValue(), wxString::Format("%d", cameraX));
    EXPECT_FALSE(Control<wxSpinCtrl>("P_Window.W")->IsEnabled());
    EXPECT_TRUE(Control<wxButton>("ID_SAVE_SETTINGS")->IsEnabled());
    EXPECT_FALSE(Control<wxButton>("ID_LOAD_SETTINGS")->IsEnabled());
    // The status line is on neither lock list, so grabbing leaves it usable.
    EXPECT_TRUE(Control<wxCheckBox>("P_EnStatusLine")->IsEnabled());

    // Neither: everything back as the properties make it.
    Send(plain, false);
    EXPECT_TRUE(Control<wxSpinCtrl>("P_Window.W")->IsEnabled());
    EXPECT_TRUE(Control<wxButton>("ID_LOAD_SETTINGS")->IsEnabled());

    // Another port's record is kept but does not re-bind.
    vz3dsuite::CameraGeometry other = roi;
    other.port = kF4Port + 1;
    // Sent by itself, since Send would add a grab state event and the test could not tell which of
    // the two had an effect.
    vz3dsuite::wxGeometryEvent geometry(vz3dsuite::wxEVT_GEOMETRY_UPDATE,
                                        vz3dsuite::kGeometryFromMainFrame, other);
    dialog->GetEventHandler()->ProcessEvent(geometry);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(dialog->Geometry().roiSetup);
    // The record says 17 more than this; the unchanged text proves that the controls were not
    // filled from it.
    EXPECT_EQ(Control<wxTextCtrl>("P_Window.X")->GetValue(), wxString::Format("%d", cameraX));
}

} // namespace

namespace {

// Every P_ window below `window`.
void CollectBound(wxWindow* window, std::vector<wxWindow*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->GetName().StartsWith("P_"))
            out.push_back(child);
        // Goes on below a matching window too, as controls sit at any depth inside pages and
        // panels.
        CollectBound(child, out);
    }
}

TEST_F(CameraDialogTest, EveryGeneratedResourceLoadsAndTheSimulatedCamerasBindsWhole) {
    int dialogs = 0;
    for (const std::filesystem::path& folder : vz3dsuite::ResourceFolders()) {
        std::error_code ec;
        // With the error code a folder that cannot be read gives an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".xrc")
                continue;
            SCOPED_TRACE(entry.path().string());
            ASSERT_TRUE(wxXmlResource::Get()->Load(entry.path().string()));
            const wxXmlNode* root =
                wxXmlResource::Get()->GetResourceNode(entry.path().stem().string());
            (void)root;
            ++dialogs;
        }
    }
    EXPECT_GT(dialogs, 1);

    const auto resource = vz3dsuite::FindResource("vz3dfixture_wdr.xrc");
    ASSERT_TRUE(resource.has_value());
    ASSERT_TRUE(wxXmlResource::Get()->Load(resource->string()));
    auto* fixture =
        new dynEvtDialog(parent, "D_vz3dfixture", vz3dsuite::OwnedPort(new vz3dcam::Port(kF4Port)));
    fixture->init(kF4Port, "fixture");
    wxInitDialogEvent init(XRCID("ID_NOTEBOOK"));
    fixture->GetEventHandler()->ProcessEvent(init);
    std::vector<wxWindow*> bound;
    CollectBound(fixture, bound);
    ASSERT_FALSE(bound.empty());
    // Equal counts mean that each P_ control has an entry of its own: two controls sharing one, as
    // unknown names do under token 0, would make the bound count smaller.
    EXPECT_EQ(fixture->BoundCount(), bound.size());
    EXPECT_EQ(fixture->ControlOf(0), wxID_NONE); // no control names an unknown property
    for (wxWindow* control : bound) {
        // Red is the mark of a property the camera does not know.
        EXPECT_NE(control->GetForegroundColour(), *wxRED) << control->GetName();
        EXPECT_NE(control->GetName(), "P_XMLResource"); // hidden properties have no control
    }
    EXPECT_NE(fixture->FindWindow(XRCID("ID_SAVE_SETTINGS")), nullptr);
    EXPECT_NE(fixture->FindWindow(XRCID("ID_LOAD_SETTINGS")), nullptr);
}

} // namespace

namespace {

class ModelResourceTest : public suite3d_test::SuiteTest {};

// Every camera model's resource on its own simulated camera (as the only camera-access device
// before the 3D cameras; models of every link), loaded and shown as "Select Camera" does: the
// binding walk covers every control (a property this firmware does not offer, or one that a
// shared resource holds for another model, only disables its control, and those are named), the
// dialog opens at a size that shows its first page's controls, and it opens and closes with no
// box, no error and no value that its item lists lack.
TEST_F(ModelResourceTest, EveryModelsDialogBindsWholeAndShowsItsFirstPage) {
    wxXmlResource::Get()->InitAllHandlers();
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(0, 0), wxSize(300, 200));
    int models = 0;
    // Collects one bit for each kind of link met; 1 + 2 + 4 + 8 = 15 at the end means that each of
    // the four had at least one model with a resource.
    unsigned links = 0;
    for (const std::filesystem::path& folder : vz3dsuite::ResourceFolders()) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string stem = entry.path().stem().string();
            // The link of the model's simulated camera, as a bit: E 1, M 2, nibble 4, text 8.
            const unsigned link = simulators::ecam_models::find_model(stem) != nullptr ? 1u
                                  : simulators::mcam::find_model(stem) != nullptr      ? 2u
                                  : simulators::nibblecam::find_model(stem) != nullptr ? 4u
                                  : simulators::textcam::find_model(stem) != nullptr   ? 8u
                                                                                       : 0u;
            // The model's name is the stem of its shared library, so the other files in the folder
            // are passed over, as are libraries without a simulator.
            if (entry.path().extension() != ".so" || link == 0)
                continue; // not a model with a simulated camera
            SCOPED_TRACE(stem);
            // Puts the model's simulated camera on port 0, which the dialog and the property calls
            // below then use.
            UsePorts(stem);
            prompts.asked.clear();
            // Lives for one pass, so the records checked below belong to this model only.
            suite3d_test::LogRecords log;
            vz3dsuite::OwnedPort port(new vz3dcam::Port(0));
            const auto resource =
                vz3dsuite::FindResource(port->property("XMLResource").get_string());
            if (!resource)
                continue; // the tree names no resource of its own
            ++models;
            links |= link;
            ASSERT_TRUE(wxXmlResource::Get()->Load(resource->string()));
            // Read before the next line moves the port into the dialog; after that this pointer is
            // empty.
            const std::string dialogName = port->property("XMLDialog").get_string();
            auto* dialog = new dynEvtDialog(parent, dialogName, std::move(port));
            dialog->init(0, stem);
            wxInitDialogEvent init(XRCID("ID_NOTEBOOK"));
            dialog->GetEventHandler()->ProcessEvent(init);
            std::vector<wxWindow*> bound;
            CollectBound(dialog, bound);
            ASSERT_FALSE(bound.empty());
            // No box, no error (the program shows those in a box), and no value that the
            // resource's item lists lack.
            for (const auto& p : prompts.asked)
                ADD_FAILURE() << p.caption << ": " << p.message;
            // The toolkit numbers its log levels from the gravest up, so this lets plain messages
            // and finer ones pass and fails on warnings and errors.
            for (const auto& r : log.records)
                EXPECT_GT(r.level, wxLOG_Warning) << r.message;
            // Controls of properties this model lacks share the record of token 0.
            const size_t others = static_cast<size_t>(
                std::count_if(bound.begin(), bound.end(), [](wxWindow* control) {
                    // Mid(2) cuts off the P_ prefix; a token of 0 means that this model does not
                    // know the name.
                    return vzProperty_ParseName(
                               0, control->GetName().Mid(2).utf8_string().c_str()) == 0;
                }));
            // Unknown names share a single entry. With 40 controls, 3 of them unknown, the count
            // is 40 - 3 + 1 = 38; with none unknown it is 40.
            EXPECT_EQ(dialog->BoundCount(), bound.size() - others + (others > 0 ? 1 : 0));
            std::string disabled;
            for (wxWindow* control : bound) {
                const std::string name = control->GetName().utf8_string();
                const PropertyToken token = vzProperty_ParseName(0, name.substr(2).c_str());
                if (token == 0) {
                    EXPECT_FALSE(control->IsEnabled()) << name << " is not this model's";
                } else {
                    // A value or a command this firmware does not offer: its control stays off.
                    char text[80] = {};
                    VZValue value{};
                    // For a string the caller lends the memory: the pointer and its length have to
                    // be set before the call.
                    value.value.p = text;
                    value.type = VZ_STRING;
                    value.len = sizeof text;
                    // Only this status is taken as not offered; with another result the control
                    // may be enabled or not, and nothing is claimed about it.
                    if (vzDevice_GetProperty(0, token, &value) == -1000) {
                        EXPECT_FALSE(control->IsEnabled()) << name << " is not offered";
                    }
                }
                if (!control->IsEnabled())
                    disabled += " " + name;
            }
            // Printed for whoever reads the test's output; the list itself makes nothing fail.
            if (!disabled.empty())
                std::printf("%s: disabled:%s\n", stem.c_str(), disabled.c_str());

            // The first page, as the user first sees it.
            dialog->Show();
            auto* notebook = dynamic_cast<wxNotebook*>(dialog->FindWindow(XRCID("ID_NOTEBOOK")));
            // The checks that follow use the notebook and its first page, so these are fatal and
            // end the test for the remaining models too.
            ASSERT_NE(notebook, nullptr);
            ASSERT_GT(notebook->GetPageCount(), 0u);
            std::vector<wxWindow*> first;
            CollectBound(notebook->GetPage(0), first);
            ASSERT_FALSE(first.empty());
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // A control has a height of at most one pixel until its page is laid out, which takes
            // some rounds of events after Show. The wait ends at the first real size or after five
            // seconds, and the checks below then report what is there.
            while (first[0]->GetSize().y <= 1 && std::chrono::steady_clock::now() < end)
                wxTheApp->Yield(true);
            const wxRect shown = dialog->GetScreenRect();
            EXPECT_GE(shown.width, 420);
            EXPECT_GE(shown.height, 520);
            // Every page's texts whole.
            for (const std::string& cut : suite3d_test::CutTexts(dialog))
                ADD_FAILURE() << cut;
            const wxRect control = first[0]->GetScreenRect();
            EXPECT_GT(control.height, 1);
            // Both rectangles are in screen coordinates, since the control's own position counts
            // from its page and not from the dialog. Contains asks for the whole control, not just
            // a corner of it.
            EXPECT_TRUE(shown.Contains(control))
                << "first control at " << control.x << "," << control.y << " " << control.width
                << "x" << control.height;
            // Closed as the user closes it, with Escape: nothing asked on the way out either.
            bool destroyed = false;
            dialog->Bind(wxEVT_DESTROY, [&destroyed, dialog](wxWindowDestroyEvent& e) {
                // The destroy events of child windows travel up to the dialog as well, so only the
                // one whose object is the dialog counts, and once set the flag stays set.
                destroyed = destroyed || e.GetEventObject() == dialog;
                e.Skip();
            });
            // The key goes to the first control, as if the focus were there, and travels up from
            // it to the dialog.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(first[0]);
            first[0]->GetEventHandler()->ProcessEvent(escape);
            // Closing only marks the dialog for deletion; idle processing carries it out, and
            // several rounds leave room for steps that queue further ones.
            for (int i = 0; i < 10; ++i)
                wxTheApp->ProcessIdle();
            EXPECT_TRUE(destroyed) << "Escape closes the dialog";
            for (const auto& p : prompts.asked)
                ADD_FAILURE() << "on closing: " << p.caption << ": " << p.message;
            prompts.asked.clear();
        }
    }
    // Guards against an empty run: without a model found, the loops above would check nothing and
    // still pass.
    EXPECT_GT(models, 1);
    EXPECT_EQ(links, 15u); // models of all four links
}

} // namespace
