// The 3D map window: its View menu, factors, the image save, and the factors dialog.
#include "vz3dsuite/range_map_3d_frame.h"

#include <wx/intl.h>
#include <wx/menu.h>

#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/factors_dialog.h"
#include "vz3dsuite/histogram_frame.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/range_map_3d_view.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/window_geometry.h"

namespace vz3dsuite {

namespace {

// Hosts one 3D view of a range map and turns menu commands into calls on it. The identifiers below
// tie the menus built in CreateMenus to the event table, and several handlers read the choice back
// from the event's id. Maps and factors come in through SetRangeMap and SetFactors and go straight
// to the view. Results leave as events: new factors are processed at once through this window's
// own handler, while a saved picture is queued for the parent.
constexpr int kChangeFactors = 6000;
constexpr int kSaveImage = 6001;
constexpr int kResetOrientation = 6002;
// The ids of each group of choices must stay consecutive and in order, since the event table
// catches them as ranges and OnLighting subtracts the first one.
constexpr int kMonochrome = 6003;
constexpr int kGradient = 6004;
constexpr int kPointed = 6005;
constexpr int kWired = 6006;
constexpr int kSolid = 6007;
constexpr int kNoLighting = 6008;
constexpr int kFrontLighting = 6009;
constexpr int kFullLighting = 6010;
constexpr int kShowAxes = 6012;

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(RangeMap3DFrame, wxFrame)
    EVT_CLOSE(RangeMap3DFrame::OnClose)
    EVT_MENU(kSaveImage, RangeMap3DFrame::OnSaveImage)
    EVT_MENU(kChangeFactors, RangeMap3DFrame::OnChangeFactors)
    EVT_MENU(kResetOrientation, RangeMap3DFrame::OnResetOrientation)
    EVT_MENU_RANGE(kMonochrome, kGradient, RangeMap3DFrame::OnColorMode)
    EVT_MENU_RANGE(kPointed, kSolid, RangeMap3DFrame::OnRenderMode)
    EVT_MENU_RANGE(kNoLighting, kFullLighting, RangeMap3DFrame::OnLighting)
    EVT_MENU(kShowAxes, RangeMap3DFrame::OnShowAxes)
    EVT_SIZE(RangeMap3DFrame::OnSize)
wxEND_EVENT_TABLE()
    // clang-format on

    RangeMap3DFrame::RangeMap3DFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, id, title, pos, size, wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT,
              "frame") {
    view = new wxRangeMap3DView(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN,
                                "RangeMap 3D View");
    // Mode 0 agrees with Pointed, which the menu shows as chosen because it is the first of its
    // radio group.
    view->SetRenderMode(0);
    CreateMenus();
    // Needs the menu bar from CreateMenus. The item stays off until SetRangeMap delivers the first
    // map.
    GetMenuBar()->Enable(kResetOrientation, false);
    RestoreWindowGeometry(GeometryName(), this);
    CloseOnEscape(*this);
}

// The window with id 6020 has a geometry name of its own; all other ids share one.
const char* RangeMap3DFrame::GeometryNameFor(wxWindowID id) {
    return id == 6020 ? "RangeMap3DPeak1" : "RangeMap3D";
}

void RangeMap3DFrame::CreateMenus() {
    auto* file = new wxMenu;
    file->Append(kSaveImage, _("Save as image...") + "\tCtrl+I", wxEmptyString);

    auto* v = new wxMenu;
    v->AppendRadioItem(kMonochrome, _("&Monochrome Colour") + "\tCtrl-M", _("Use a single colour"));
    v->AppendRadioItem(kGradient, _("&Gradient Colour") + "\tCtrl-G",
                       _("Use a gradient of colors based on position along Z axis"));
    // The separators matter: adjoining radio items form one group, so without them choosing a
    // lighting would clear the colour choice.
    v->AppendSeparator();
    v->AppendRadioItem(kPointed, _("&Pointed") + "\tCtrl-P",
                       _("Show only the points of the image"));
    v->AppendRadioItem(kWired, _("&Wired") + "\tCtrl-W", _("Show the image wired"));
    v->AppendRadioItem(kSolid, _("&Solid") + "\tCtrl-S", _("Show the image filled"));
    v->AppendSeparator();
    v->AppendRadioItem(kNoLighting, _("&No Lighting") + "\tCtrl-N", _("Use no lighting"));
    v->AppendRadioItem(kFrontLighting, _("&Front Face Lighting") + "\tCtrl-F",
                       _("Use lighting only for front faces"));
    v->AppendRadioItem(kFullLighting, _("Full &Lighting") + "\tCtrl-L",
                       _("Use lighting for front and back faces"));
    v->AppendSeparator();
    v->AppendCheckItem(kShowAxes, _("Show &Axes"),
                       _("Switch whether to show the XYZ reference axes"));
    v->AppendSeparator();
    v->Append(kResetOrientation, _("&Reset Orientation") + "\tCtrl-R",
              _("Reset the orientation of the 3D view"));
    // Without this the group would start with its first item, Monochrome, checked.
    v->Check(kGradient, true);

    auto* map = new wxMenu;
    map->Append(kChangeFactors, _("&Change 3D factors..."),
                _("Change the 3D factors of the range map."));

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(v, _("&View"));
    bar->Append(map, _("&Range Map"));
    SetMenuBar(bar);
}

void RangeMap3DFrame::SetRangeMap(const orv3d::RangeMap& map) {
    // The first map also resets the viewpoint; later ones keep the user's rotation, pan and
    // distance.
    view->SetRangeMap(map, firstMap);
    if (firstMap) {
        GetMenuBar()->Enable(kResetOrientation, true);
        firstMap = false;
    }
}

void RangeMap3DFrame::SetFactors(float u, float v, float g) {
    view->SetFactors(u, v, g);
}

void RangeMap3DFrame::OnColorMode(wxCommandEvent& event) {
    view->SetColored(event.GetId() == kGradient ? 1 : 0);
}

// Pointed turns lighting off and Solid turns on front face lighting, whereas Wired keeps the
// current lighting. Checking a menu item from code sends no command event, so the view's lighting
// is set beside each Check.
void RangeMap3DFrame::OnRenderMode(wxCommandEvent& event) {
    switch (event.GetId()) {
    case kPointed:
        view->SetRenderMode(0);
        view->SetLighting(0);
        GetMenuBar()->Check(kNoLighting, true);
        break;
    case kWired:
        view->SetRenderMode(1);
        break;
    default:
        view->SetRenderMode(2);
        view->SetLighting(1);
        GetMenuBar()->Check(kFrontLighting, true);
        break;
    }
}

void RangeMap3DFrame::OnLighting(wxCommandEvent& event) {
    // The ids become modes 0, 1 and 2: Full Lighting is 6010 - 6008 = 2.
    view->SetLighting(event.GetId() - kNoLighting);
}

void RangeMap3DFrame::OnShowAxes(wxCommandEvent&) {
    view->SetShowAxes(GetMenuBar()->IsChecked(kShowAxes));
}

void RangeMap3DFrame::OnResetOrientation(wxCommandEvent&) {
    view->ResetView();
}

void RangeMap3DFrame::OnSaveImage(wxCommandEvent&) {
    view->SetFocus();
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    // The picture travels by value: the window may be gone when the queued request runs.
    wxPictureEvent request(wxEVT_SAVE_3D_VIEW_IMAGE, 0, view->RenderPicture());
    parent->GetEventHandler()->AddPendingEvent(request);
}

void RangeMap3DFrame::OnChangeFactors(wxCommandEvent&) {
    FactorsDialog dialog(this, wxID_ANY);
    if (GetPrompts().ShowModal(dialog) != wxID_OK)
        return;
    // The event takes G first, then U and V, whereas SetFactors takes U, V, G. ProcessEvent
    // returns only when the handlers are done, so they run before the view gets the factors.
    wxFactorsEvent changed(wxEVT_FACTORS_CHANGED, GetId(), dialog.GetFactorG(), dialog.GetFactorU(),
                           dialog.GetFactorV());
    changed.SetEventObject(this);
    GetEventHandler()->ProcessEvent(changed);
    view->SetFactors(dialog.GetFactorU(), dialog.GetFactorV(), dialog.GetFactorG());
}

void RangeMap3DFrame::OnClose(wxCloseEvent& event) {
    // The geometry is saved while the window still exists; Skip then lets the default handling
    // destroy it.
    SaveWindowGeometry(GeometryName(), this);
    event.Skip();
}

void RangeMap3DFrame::OnSize(wxSizeEvent& event) {
    KeepParentShownOnSize(*this, event);
}

} // namespace vz3dsuite
