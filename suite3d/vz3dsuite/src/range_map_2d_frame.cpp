// The 2D map window: its menus and tools, the map or profile view, grey or colour, zoom, and the
// save requests sent to the main frame.
#include "vz3dsuite/range_map_2d_frame.h"

#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/frame_view_frame.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/histogram_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/map_files.h"
#include "vz3dsuite/profile_view.h"
#include "vz3dsuite/range_map_2d_view.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/window_geometry.h"

namespace vz3dsuite {

namespace {

constexpr int kSave = 6099;
constexpr int kSaveImage = 6101;
// The menu item and the tool share this id, so both arrive at `OnViewProfile`, and `ShowProfile`
// has to set the check mark of each.
constexpr int kViewProfile = 6107;
constexpr int kGrayscale = 6109;
constexpr int kColor = 6110;

// The "View Profile" tool: a profile curve over a base line.
wxBitmap ProfileToolImage() {
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(1, 14, 15, 14);
    const wxPoint curve[] = {{1, 12}, {4, 9}, {6, 10}, {9, 3}, {11, 6}, {14, 4}};
    dc.SetPen(wxPen(*wxBLUE, 2));
    dc.DrawLines(6, curve);
    // The bitmap is released from the DC before it is returned, as a bitmap still selected into a
    // DC must not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(RangeMap2DFrame, wxFrame)
    EVT_CLOSE(RangeMap2DFrame::OnClose)
    EVT_MENU(kSave, RangeMap2DFrame::OnSave)
    EVT_MENU(kSaveImage, RangeMap2DFrame::OnSaveImage)
    EVT_MENU(kViewProfile, RangeMap2DFrame::OnViewProfile)
    EVT_MENU(kGrayscale, RangeMap2DFrame::OnColorMode)
    EVT_MENU(kColor, RangeMap2DFrame::OnColorMode)
    EVT_MENU(cmd::kZoomIn, RangeMap2DFrame::OnZoomIn)
    EVT_MENU(cmd::kZoomOut, RangeMap2DFrame::OnZoomOut)
    EVT_SIZE(RangeMap2DFrame::OnSize)
    EVT_TIMER(wxID_ANY, RangeMap2DFrame::OnTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    RangeMap2DFrame::RangeMap2DFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& pos, const wxSize& size)
    : wxFrame(parent, id, title, pos, size, wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT,
              "frame") {
    timer.SetOwner(this);
    mapView = new wxRangeMap2DView2(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxCLIP_CHILDREN, "rangemapview");
    RestoreWindowGeometry(GeometryName(), this);
    // Mode 0 is colour, in step with the Color item that `CreateMenus` checks.
    mapView->SetGrayscale(0);
    sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(mapView, 1, wxEXPAND, 0);
    SetSizer(sizer);

    toolBar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, "toolbar");
    toolBar->SetToolBitmapSize(wxSize(kToolImageSize, kToolImageSize));
    toolBar->AddTool(cmd::kZoomIn, _("Zoom In"), MainToolImage(cmd::kZoomIn), _("Zoom In"));
    toolBar->AddTool(cmd::kZoomOut, _("Zoom Out"), MainToolImage(cmd::kZoomOut), _("Zoom Out"));
    toolBar->AddSeparator();
    toolBar->AddCheckTool(kViewProfile, _("View Profile"), ProfileToolImage(), wxNullBitmap,
                          _("View Profile"));
    toolBar->Realize();
    toolBar->ToggleTool(kViewProfile, false);

    CreateMenus();
    // There is nothing to save yet; `SetRangeMap` enables both items. `CreateMenus` must have run
    // first, or there would be no menu bar to ask.
    GetMenuBar()->Enable(kSave, false);
    GetMenuBar()->Enable(cmd::kSaveVZMap, false);

    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0, "status_line");
    // Needs the status bar created just above, because it writes into its first field.
    ShowZoomText();
    // The zoom text is refreshed every 200 ms by asking the view, so a zoom changed by other means
    // than this window's commands shows up as well.
    timer.Start(200);

    // A menu command does not travel from a top-level window to its parent by itself.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            if (wxWindow* p = GetParent())
                p->GetEventHandler()->ProcessEvent(event);
        },
        cmd::kSaveVZMap);
    CloseOnEscape(*this);
}

// Gives the name under which a window's place is saved, chosen by window id: 6016 gives
// "QualityMap2D". Ids not listed share "RangeMap2D" and so share one saved place.
const char* RangeMap2DFrame::GeometryNameFor(wxWindowID id) {
    switch (id) {
    case 6015:
        return "WidthMap2D";
    case 6016:
        return "QualityMap2D";
    case 6019:
        return "RangeMap2DPeak1";
    case 6021:
        return "WidthMap2DPeak1";
    case 6022:
        return "QualityMap2DPeak1";
    default:
        return "RangeMap2D";
    }
}

RangeMap2DFrame::~RangeMap2DFrame() {
    timer.Stop();
}

void RangeMap2DFrame::CreateMenus() {
    auto* file = new wxMenu;
    file->Append(kSave, _("Save...") + "\tCtrl+S", wxEmptyString);
    file->Append(cmd::kSaveVZMap, _("Save VZMap...") + "\tCtrl+A", wxEmptyString);
    file->Append(kSaveImage, _("Save as image...") + "\tCtrl+I", wxEmptyString);
    viewMenu = new wxMenu;
    viewMenu->AppendRadioItem(kGrayscale, _("Grayscale"), wxEmptyString);
    viewMenu->AppendRadioItem(kColor, _("Color"), wxEmptyString);
    viewMenu->AppendSeparator();
    viewMenu->AppendCheckItem(kViewProfile, _("Profile"), wxEmptyString);
    // wxWidgets checks the first item of a radio group by itself, which would be Grayscale, so
    // Color is checked explicitly to match the view's starting mode.
    viewMenu->Check(kColor, true);
    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(viewMenu, _("&View"));
    SetMenuBar(bar);
}

// The window keeps its own copy, because `ShowProfile` builds views anew and each new one must be
// given the map again. The copy is stored first, as `ShowProfile` may already pass it on through
// `UpdateViews`.
void RangeMap2DFrame::SetRangeMap(const orv3d::RangeMap& map) {
    rangeMap = std::make_unique<orv3d::RangeMap>(map);
    // A map without profiles has no row to plot, so the window goes back to the plain map view and
    // the tool is switched off.
    if (rangeMap->count_profiles() < 1) {
        toolBar->EnableTool(kViewProfile, false);
        ShowProfile(false);
    } else {
        toolBar->EnableTool(kViewProfile, true);
    }
    UpdateViews();
    GetMenuBar()->Enable(kSave, true);
    GetMenuBar()->Enable(cmd::kSaveVZMap, true);
}

// `ShowProfile` keeps just one of the two views and sets the other pointer to null, hence the
// separate tests here and in the zoom and colour handlers. Before the first map there is nothing
// to hand on.
void RangeMap2DFrame::UpdateViews() {
    if (!rangeMap)
        return;
    if (profileView != nullptr)
        profileView->SetRangeMap(*rangeMap, false);
    if (mapView != nullptr)
        mapView->SetRangeMap(*rangeMap);
}

// The menu's radio items hold the colour mode, so a view created later can be set up from them.
bool RangeMap2DFrame::IsGrayscaleChecked() const {
    return GetMenuBar()->IsChecked(kGrayscale);
}

// Replaces one view by the other instead of hiding it. Asking for the view already shown changes
// nothing but the layout. A new view knows neither mode nor map, so both are handed to it, and
// then menu and tool are brought into step, whichever of them was clicked.
void RangeMap2DFrame::ShowProfile(bool on) {
    if (on && profileView == nullptr) {
        if (mapView != nullptr) {
            // The view leaves the sizer before it is destroyed, and its pointer is cleared at once
            // because the other methods test it to find the live view.
            sizer->Detach(mapView);
            mapView->Destroy();
            mapView = nullptr;
        }
        profileView = new wxRangeMapProfileView2(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                 wxBORDER_SUNKEN, "rangemapprofileview");
        profileView->SetGrayscale(IsGrayscaleChecked() ? 1 : 0);
        sizer->Insert(0, profileView, 1, wxEXPAND, 0);
        UpdateViews();
        // Setting a check mark from code sends no menu event, so this does not lead back into
        // `OnViewProfile`.
        viewMenu->Check(kViewProfile, true);
        toolBar->ToggleTool(kViewProfile, true);
    } else if (!on && mapView == nullptr) {
        if (profileView != nullptr) {
            sizer->Detach(profileView);
            profileView->Destroy();
            profileView = nullptr;
        }
        mapView = new wxRangeMap2DView2(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxCLIP_CHILDREN, "rangemapview");
        mapView->SetGrayscale(IsGrayscaleChecked() ? 1 : 0);
        sizer->Add(mapView, 1, wxEXPAND, 0);
        UpdateViews();
        viewMenu->Check(kViewProfile, false);
        toolBar->ToggleTool(kViewProfile, false);
    }
    Layout();
}

void RangeMap2DFrame::OnViewProfile(wxCommandEvent& event) {
    RunGuarded(MapWindowErrorBox(this), [&] { ShowProfile(event.IsChecked()); });
}

// Only the view now shown is told. The other one does not exist and will read the mode from the
// menu when it is created.
void RangeMap2DFrame::OnColorMode(wxCommandEvent& event) {
    const int32_t mode = event.GetId() == kGrayscale ? 1 : 0;
    if (profileView != nullptr)
        profileView->SetGrayscale(mode);
    if (mapView != nullptr)
        mapView->SetGrayscale(mode);
}

void RangeMap2DFrame::OnZoomIn(wxCommandEvent&) {
    if (profileView != nullptr)
        profileView->ZoomIn();
    if (mapView != nullptr)
        mapView->ZoomIn();
}

void RangeMap2DFrame::OnZoomOut(wxCommandEvent&) {
    if (profileView != nullptr)
        profileView->ZoomOut();
    if (mapView != nullptr)
        mapView->ZoomOut();
}

// Asks whichever view exists; 1 is only the value for when there is none.
void RangeMap2DFrame::ShowZoomText() {
    int zoom = profileView != nullptr ? profileView->GetZoom() : 1;
    if (mapView != nullptr)
        zoom = mapView->GetZoom();
    SetStatusText(ZoomText(zoom), 0);
}

void RangeMap2DFrame::OnTimer(wxTimerEvent&) {
    ShowZoomText();
}

// Asks the parent window to save: this window sends just the kind of map, not the map itself.
// Without a parent the request is dropped.
void RangeMap2DFrame::PostSaveRequest(wxEventType type) {
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    // The kind is looked up from the title at each request, so a changed title counts. A title
    // that is not known leaves `mapKind` as it was.
    if (const auto* kind = mapfiles::FindMapKindByTitle(GetTitle().ToStdString()))
        mapKind = kind->kind;
    // The kind travels by value: the window may be gone when the queued request runs.
    wxCommandEvent request(type, 0);
    request.SetInt(mapKind);
    // `AddPendingEvent` queues a copy of the event, so the local `request` may go out of scope.
    // The parent handles it later from its event loop, not inside this call.
    parent->GetEventHandler()->AddPendingEvent(request);
}

void RangeMap2DFrame::OnSave(wxCommandEvent&) {
    PostSaveRequest(wxEVT_SAVE_RANGE_MAP);
}

void RangeMap2DFrame::OnSaveImage(wxCommandEvent&) {
    PostSaveRequest(wxEVT_SAVE_RANGE_MAP_IMAGE);
}

void RangeMap2DFrame::OnClose(wxCloseEvent& event) {
    // The place is saved while the window still exists. `Skip` then lets the default close
    // handling run, which destroys the window; without it the window would stay open.
    SaveWindowGeometry(GeometryName(), this);
    event.Skip();
}

void RangeMap2DFrame::OnSize(wxSizeEvent& event) {
    KeepParentShownOnSize(*this, event);
}

} // namespace vz3dsuite
