// The main frame: menus and tools built from their tables, the panels, the command handlers'
// table, and the conveyer control opened when the port exists.
#include "vz3dsuite/main_frame.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>
#include <wx/toolbar.h>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/blank_frame.h"
#include "vz3dsuite/configure_camera_dialog.h"
#include "vz3dsuite/conveyer_control.h"
#include "vz3dsuite/grab_dialog.h"
#include "vz3dsuite/grabber_thread.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/image_info_dialog.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/main_frame_view.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/tool_images.h"
#include "vz3dsuite/window_geometry.h"
#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

// Builds the main window from the command tables and keeps its menus, tool rows and live-image
// panel in step with the grabber, camera and conveyer. The constructor binds the handlers, then
// finds out whether a conveyer controller answers, because the menu bar and the tool bar are built
// differently with and without one. The live-image panel follows once the window has its size,
// since it wraps a tool row that is too wide. Later state changes mostly pass through
// SetCommandEnabled, which switches a command's menu item and its tool by their shared id. The ids
// asserted here must equal the toolkit's stock ids, as MenuLabel relies on that for Exit.
static_assert(cmd::kOpen == wxID_OPEN && cmd::kSaveFrame == wxID_SAVE && cmd::kExit == wxID_EXIT &&
              cmd::kAbout == wxID_ABOUT && cmd::kHelpContents == wxID_HELP_CONTENTS &&
              cmd::kZoomIn == wxID_ZOOM_IN && cmd::kZoomOut == wxID_ZOOM_OUT);

namespace {

// Command id that maps to slot 0 of secondaryWindows; it is the main Windows menu's histogram, so
// the 3D viewer's 6014 lands in slot 2.
constexpr int kFirstSecondaryWindow = 6012;
// Delay of a one-shot timer: a single start gives a single tick, and further ticks need a new
// start.
constexpr int kStatusTimerMs = 60;

// One row binds an inclusive range of command ids to one method; a single command repeats its id
// in both fields.
struct CommandHandler {
    int first, last;
    void (MainFrame::*handler)(wxCommandEvent&);
};

// Joins the translated label and the key into the form the toolkit parses. Exit has an empty label
// and the key Ctrl-Q, so it becomes the stock label, a tab and Ctrl-Q; a stock item with neither
// stays empty, and the toolkit then supplies its own text.
wxString MenuLabel(const MenuItemSpec& item) {
    wxString label = wxGetTranslation(item.label);
    // A stock item keeps the toolkit's label when the table gives it a key of its own.
    if (label.empty() && item.accelerator[0] != '\0' && wxIsStockID(item.id))
        label = wxGetStockLabel(item.id, wxSTOCK_WITH_MNEMONIC);
    // The toolkit takes the text after the tab as the accelerator, so the tab must come last and
    // appear once.
    if (item.accelerator[0] != '\0')
        label += "\t" + wxString(item.accelerator);
    return label;
}

// Turns one table into a menu in table order. Neighbouring items with the same submenu name share
// one submenu: the Camera table gives a Camera Link submenu of three items, a GigE Vision submenu
// of five, then one check item at the top level. A name that came back after a different one would
// open a second submenu with the same title, so keep such rows together.
wxMenu* BuildMenu(const MenuSpec& spec) {
    auto* menu = new wxMenu();
    wxMenu* sub = nullptr;
    const char* subName = nullptr;
    for (const MenuItemSpec& item : spec.items) {
        wxMenu* target = menu;
        if (item.submenu != nullptr) {
            // Compares the text and not the pointers, because equal strings in the table need not
            // share an address.
            if (subName == nullptr || wxString(subName) != item.submenu) {
                sub = new wxMenu();
                subName = item.submenu;
                menu->AppendSubMenu(sub, wxGetTranslation(item.submenu));
            }
            target = sub;
        }
        switch (item.kind) {
        case ItemKind::Separator:
            target->AppendSeparator();
            break;
        case ItemKind::Check:
            target->AppendCheckItem(item.id, MenuLabel(item), wxGetTranslation(item.help));
            break;
        case ItemKind::Normal:
            target->Append(item.id, MenuLabel(item), wxGetTranslation(item.help));
            break;
        }
    }
    return menu;
}

// Appends the tools in table order, one toolbar entry for each row. WrapToolRow depends on this
// one-to-one match when it removes tools by position.
void AddTools(wxToolBar* bar, const std::vector<ToolSpec>& tools) {
    for (const ToolSpec& tool : tools) {
        const wxString label = wxGetTranslation(tool.label);
        const wxString help = wxGetTranslation(tool.help);
        switch (tool.kind) {
        case ToolKind::Separator:
            bar->AddSeparator();
            break;
        case ToolKind::Normal:
            bar->AddTool(tool.id, label, ToolImage(tool.bitmap), help);
            break;
        case ToolKind::Check:
            bar->AddCheckTool(tool.id, label, ToolImage(tool.bitmap), wxNullBitmap, help);
            break;
        case ToolKind::ModeChoice: {
            const wxString choices[] = {_("2D only"), _("2D & 3D"), _("3D only")};
            // The toolkit's size fits the longest item beside the drop-down button.
            auto* box = new wxComboBox(bar, tool.id, choices[0], wxDefaultPosition, wxDefaultSize,
                                       3, choices, wxCB_READONLY, wxDefaultValidator, "comboBox");
            // The position of a choice has meaning: EnableModeControls passes the selected index
            // on, and index 0, "2D only", is the one for which PeakCountChoiceState gives no
            // answer.
            box->SetSelection(0);
            bar->AddControl(box);
            break;
        }
        case ToolKind::PeakCountChoice: {
            const wxString choices[] = {_("1 Peak"), _("2 Peaks")};
            auto* box = new wxComboBox(bar, tool.id, choices[0], wxDefaultPosition, wxDefaultSize,
                                       2, choices, wxCB_READONLY, wxDefaultValidator, "comboBox");
            box->SetSelection(0);
            // Starts disabled; EnableModeControls turns it on once the camera type and the
            // selected mode allow it.
            box->Enable(false);
            bar->AddControl(box);
            break;
        }
        case ToolKind::Label:
            bar->AddControl(new wxStaticText(bar, tool.id, label, wxDefaultPosition, wxDefaultSize,
                                             0, "staticText"));
            break;
        case ToolKind::Spin: {
            // Start values by id: 300 for the first horizontal crosshair, 600 for the second and
            // 1024 for any other field, each within the 0 to 2048 range given below.
            const int value = tool.id == cmd::kCrosshairH1   ? 300
                              : tool.id == cmd::kCrosshairH2 ? 600
                                                             : 1024;
            auto* spin =
                new wxSpinCtrl(bar, tool.id, wxEmptyString, wxDefaultPosition, wxSize(60, -1),
                               wxSP_ARROW_KEYS, 0, 2048, value, "wxSpinCtrl");
            // Stays off until EnableFreeze(true), since the crosshair fields are listed among the
            // freeze commands.
            spin->Enable(false);
            bar->AddControl(spin);
            break;
        }
        }
    }
    bar->SetToolBitmapSize(wxSize(kToolImageSize, kToolImageSize));
    // Added tools are not laid out before this call, so it has to follow the loop; the width that
    // WrapToolRow measures depends on it.
    bar->Realize();
}

// The table is built on the first call and kept, so the returned reference stays valid. One method
// may serve several rows: 6013 of the main view and 6019 of peak 1 both lead to OnRangeMap. A new
// menu or tool command needs a row here, or the constructor's loop binds nothing for it.
const std::vector<CommandHandler>& CommandHandlers() {
    static const std::vector<CommandHandler> table = {
        {cmd::kExit, cmd::kExit, &MainFrame::OnExit},
        {cmd::kAbout, cmd::kAbout, &MainFrame::OnAbout},
        {cmd::kHelpContents, cmd::kHelpContents, &MainFrame::OnHelpContents},
        {cmd::kConfigureCamera, cmd::kConfigureCamera, &MainFrame::OnConfigureCamera},
        {cmd::kSaveConfiguration, cmd::kSaveConfiguration, &MainFrame::OnSaveConfiguration},
        {cmd::kRegionOfInterest, cmd::kRegionOfInterest, &MainFrame::OnRegionOfInterest},
        {cmd::kRegionOfInterestPeak1, cmd::kRegionOfInterestPeak1,
         &MainFrame::OnRegionOfInterestCommand},
        {cmd::kLoadConfiguration, cmd::kLoadConfiguration, &MainFrame::OnLoadConfiguration},
        {cmd::kConfigAndGrab, cmd::kGrab, &MainFrame::OnConfigAndGrab},
        {cmd::kConveyerConfigure, cmd::kConveyerConfigure, &MainFrame::OnConveyerConfigure},
        {cmd::kConveyerSettings, cmd::kConveyerSettings, &MainFrame::OnConveyerConfigure},
        {cmd::kConveyerBack, cmd::kConveyerBack, &MainFrame::OnConveyerBack},
        {cmd::kConveyerForward, cmd::kConveyerForward, &MainFrame::OnConveyerForward},
        {cmd::kConveyerStop, cmd::kConveyerStop, &MainFrame::OnConveyerStop},
        {cmd::kConveyerMode, cmd::kConveyerMode, &MainFrame::OnConveyerToggleMode},
        {cmd::kHistogram, cmd::kHistogram, &MainFrame::OnHistogram},
        {cmd::kHistogramPeak1, cmd::kHistogramPeak1, &MainFrame::OnHistogram},
        {cmd::kLinescan, cmd::kLinescan, &MainFrame::OnLinescanImage},
        {6023, 6023, &MainFrame::OnLinescanImage}, // "Linescan image..." of peak 1
        {cmd::kFreeze, cmd::kFreeze, &MainFrame::OnFreeze},
        {cmd::kGigEDevice, cmd::kGigEDisconnect, &MainFrame::OnGigECommand},
        {cmd::kCrosshairs, cmd::kCrosshairs, &MainFrame::OnCrosshairs},
        {cmd::kPeakPositions, cmd::kPeakPositions, &MainFrame::OnPeakPositions},
        {cmd::kPeakThreshold, cmd::kPeakThreshold, &MainFrame::OnPeakThreshold},
        {cmd::kSharpnessInfo, cmd::kSharpnessInfo, &MainFrame::OnSharpnessInfo},
        {cmd::kZoomIn, cmd::kZoomIn, &MainFrame::OnZoomIn},
        {cmd::kZoomOut, cmd::kZoomOut, &MainFrame::OnZoomOut},
        {cmd::kZoomInPeak1, cmd::kZoomInPeak1, &MainFrame::OnZoomInPeak1},
        {cmd::kZoomOutPeak1, cmd::kZoomOutPeak1, &MainFrame::OnZoomOutPeak1},
        {6013, 6013, &MainFrame::OnRangeMap},
        {6019, 6019, &MainFrame::OnRangeMap},
        {6015, 6015, &MainFrame::OnWidthMap},
        {6021, 6021, &MainFrame::OnWidthMap},
        {6016, 6016, &MainFrame::OnQualityMap},
        {6022, 6022, &MainFrame::OnQualityMap},
        {6014, 6014, &MainFrame::On3DViewer},
        {6020, 6020, &MainFrame::On3DViewer},
        {cmd::kOpen, cmd::kOpen, &MainFrame::OnOpenImage},
        {cmd::kOpenRangeMap, cmd::kOpenRangeMap + 2, &MainFrame::OnOpenMap},
        {cmd::kOpenVZMap, cmd::kOpenVZMap, &MainFrame::OnOpenVZMap},
        {cmd::kSaveFrame, cmd::kSaveFrame, &MainFrame::OnSaveFrame},
        {cmd::kSavePeakPositions, cmd::kSavePeakPositions, &MainFrame::OnSavePeakPositions},
    };
    return table;
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_CLOSE(MainFrame::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    std::vector<std::pair<int, int>> MainFrame::HandledCommands() {
    // Reads the same table the constructor binds, so the list cannot drift from the menu commands
    // actually handled. The timer, combo box and slider bindings are not part of it.
    std::vector<std::pair<int, int>> ids;
    for (const CommandHandler& h : CommandHandlers())
        ids.emplace_back(h.first, h.last);
    return ids;
}

// The order of the steps matters: frames before they are cleared, the conveyer check before the
// menus and tools, the tool bar before the window is sized, and the size before the panel that
// wraps the tool row.
MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, wxTheApp->GetAppName(), wxDefaultPosition, wxSize(640, 480),
              wxDEFAULT_FRAME_STYLE, "frame") {
    // One-pixel, 8-bit frames give the pointers something to point at before a camera delivers an
    // image; ClearFrame below dereferences liveFrame.
    liveFrame = std::make_unique<orv3d::Frame>(1, 1, 1, ORV3D_DATATYPE_UINT8);
    liveFrame1 = std::make_unique<orv3d::Frame>(1, 1, 1, ORV3D_DATATYPE_UINT8);
    blankFrame0 = std::make_unique<orv3d::Frame>(1, 1, 1, ORV3D_DATATYPE_UINT8);
    blankFrame1 = std::make_unique<orv3d::Frame>(1, 1, 1, ORV3D_DATATYPE_UINT8);
    statusTimer = std::make_unique<wxTimer>(this, cmd::kStatusTimer);
    for (const CommandHandler& h : CommandHandlers())
        Bind(wxEVT_MENU, h.handler, this, h.first, h.last);
    Bind(wxEVT_TIMER, &MainFrame::OnTimer, this, cmd::kStatusTimer);
    Bind(wxEVT_COMBOBOX, &MainFrame::OnPeakDetectorModeSelected, this, cmd::kModeChoice);
    Bind(wxEVT_COMBOBOX, &MainFrame::OnPeakCountSelected, this, cmd::kPeakCountChoice);
    Bind(wxEVT_PROPERTY_CHANGED, &MainFrame::OnCameraPropertyChanged, this);
    // Geometry events arrive from two senders, the camera dialog and the live view, and the id in
    // the binding is what sends each to its own handler. Binding either without an id would mix
    // them up.
    Bind(wxEVT_GEOMETRY_UPDATE, &MainFrame::OnCameraGeometryChanged, this,
         kGeometryFromCameraDialog);
    Bind(wxEVT_PIXEL_INFO, &MainFrame::OnPixelInfo, this, kGeometryFromLiveView);
    Bind(wxEVT_GEOMETRY_UPDATE, &MainFrame::OnViewGeometryChanged, this, kGeometryFromLiveView);
    Bind(wxEVT_IMAGE_INFO_CLOSED, &MainFrame::OnImageInfoClosed, this);
    // One handler gets each kind of slider movement. The two ids form an inclusive range, so the
    // upper slider's id must not be greater than the lower one's.
    for (const auto& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
          wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
          wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(type, &MainFrame::OnNormalizationScroll, this, cmd::kUpperSlider, cmd::kLowerSlider);
    BindMapWindowEvents();

    // The count is not kept: the call fills the interface's port table.
    vz3dcam::get_num_ports();
    // Must come before the menu bar and the tool bar, because both test conveyerControl to decide
    // whether to include the conveyer entries.
    OpenConveyerControl();
    CreateMenuBar();
    wxFrame::CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    CreateToolBar();
    ClearFrame(*liveFrame);

    // The tool bar already exists, so its width can be measured here. The size has to be settled
    // before CreateLiveImagePanel, which wraps the tools against the client width.
    SetClientSize(InitialClientWidth(), 1024);
    RestoreFirstWindowGeometry(kMainWindowName, this);

    // Before the tools are set: on a narrow screen the panel takes the tool row's last groups.
    CreateLiveImagePanel();
    UpdateConveyerTools();
    // The start state is idle: grabbing and opening files are possible, while freezing, saving a
    // frame, the camera commands, the mode choices and the region of interest wait for a later
    // change of state.
    EnableGrabCommands(true);
    EnableFreeze(false);
    EnableSaveFrameCommands(false);
    EnableCameraCommands(false);
    EnableModeControls(false);
    EnableRegionOfInterest(false);

    Bind(wxEVT_DESTROY, &MainFrame::OnChildWindowClosed, this);

    // The frame-rate field holds both zooms and the rate; the lost-frame count keeps a width
    // of its own so that a narrow window clips no text but the error's.
    wxStatusBar* status = GetStatusBar();
    const int lost = status->GetTextExtent(_("Lost Frames: 0000000")).x + 24;
    // Negative widths are shares of what the fixed last field leaves over: with 1000 pixels left,
    // the first three fields get about 500, 200 and 300.
    const int widths[] = {-5, -2, -3, lost};
    status->SetFieldsCount(4, widths);

    rangeMap0 = std::make_unique<orv3d::RangeMap>(1, 1);
    widthMap0 = std::make_unique<orv3d::RangeMap>(1, 1);
    qualityMap0 = std::make_unique<orv3d::RangeMap>(1, 1);
    lineScanFrame0 = std::make_unique<orv3d::Frame>(1, 1, 1, ORV3D_DATATYPE_UINT8);
    rangeMap1 = std::make_unique<orv3d::RangeMap>(1, 1);
    widthMap1 = std::make_unique<orv3d::RangeMap>(1, 1);
    qualityMap1 = std::make_unique<orv3d::RangeMap>(1, 1);
    lineScanFrame1 = std::make_unique<orv3d::Frame>(1, 1, 1, ORV3D_DATATYPE_UINT8);

    statusTimer->StartOnce(kStatusTimerMs);
}

MainFrame::~MainFrame() {
    // The children go after this body: their destruction is no longer ours to track.
    Unbind(wxEVT_DESTROY, &MainFrame::OnChildWindowClosed, this);
    // The dialog is a child and can outlive this body, so its destroy event would otherwise call a
    // method of a frame that is already partly gone.
    if (configureCameraDialog != nullptr)
        configureCameraDialog->Unbind(wxEVT_DESTROY, &MainFrame::OnConfigureCameraDialogDestroyed,
                                      this);
    // The timer and the grabber thread are released ahead of the maps and linescan frames, which
    // then go in the reverse of their creation order.
    statusTimer.reset();
    grabberThread.reset();
    lineScanFrame1.reset();
    qualityMap1.reset();
    widthMap1.reset();
    rangeMap1.reset();
    lineScanFrame0.reset();
    qualityMap0.reset();
    widthMap0.reset();
    rangeMap0.reset();
    // While the peak 1 menu hangs in a menu bar, that bar owns it as well; giving up the smart
    // pointer's claim prevents a second delete. A detached menu is still deleted by the smart
    // pointer.
    if (windowsPeak1Menu != nullptr && windowsPeak1Menu->GetMenuBar() != nullptr)
        windowsPeak1MenuOwned.release(); // the menu bar deletes it
}

void MainFrame::OpenConveyerControl() {
    if (conveyerControl == nullptr)
        conveyerControl = new ConveyerControl(this);
    // A controller that stops answering while it is checked counts as none.
    int status = ConveyerControl::kNoDevice;
    // The status starts as kNoDevice, so if the check is cut short by an error the start value
    // stands and the control is dropped below.
    RunGuarded(ConveyerErrorBox(this), [&] { status = conveyerControl->CheckDevice(); });
    if (status == ConveyerControl::kNoDevice) {
        // The pointer is cleared at once, because the menu and tool builders that run next read a
        // null pointer as "no conveyer".
        conveyerControl->Destroy();
        conveyerControl = nullptr;
    }
}

void MainFrame::CreateMenuBar() {
    auto* bar = new wxMenuBar();
    for (const MenuSpec& spec : MainMenus(conveyerControl != nullptr)) {
        wxMenu* menu = BuildMenu(spec);
        // The menu is recognised by its untranslated title, so a change to that title in the table
        // must be made here too, or windowsMenu is never set.
        if (wxString(spec.title) == "&Windows")
            windowsMenu = menu;
        bar->Append(menu, wxGetTranslation(spec.title));
    }
    const MenuSpec peak1 = WindowsPeak1Menu();
    // This menu is built but not put in the bar yet, so the frame owns it for now; the plain
    // pointer beside it is what the destructor uses to ask whether a bar has taken it over.
    windowsPeak1MenuOwned.reset(BuildMenu(peak1));
    windowsPeak1Menu = windowsPeak1MenuOwned.get();
    SetMenuBar(bar);
}

// Builds the complete row first, however wide it gets; CreateLiveImagePanel later moves groups off
// it if needed and looks up the two choices again.
void MainFrame::CreateToolBar() {
    wxToolBar* bar = wxFrame::CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, "toolbar");
    bar->SetToolBitmapSize(wxSize(kToolImageSize, kToolImageSize));
    AddTools(bar, MainTools(conveyerControl != nullptr));
    modeChoice = dynamic_cast<wxComboBox*>(bar->FindWindow(cmd::kModeChoice));
    peakCountChoice = dynamic_cast<wxComboBox*>(bar->FindWindow(cmd::kPeakCountChoice));
}

wxSizer* MainFrame::CreateNormalizationPanel(wxPanel* parent) {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, parent, _("Normalization"));
    // On a vertical slider the inverse style puts 255 at the top and 0 at the bottom.
    const long style = wxSL_VERTICAL | wxSL_INVERSE | wxSL_LABELS;
    const auto column = [&](const wxString& label, int id, int value) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // The label and the slider are children of the static box itself, as the toolkit advises
        // for controls laid out by a static box sizer.
        sizer->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, label), 0,
                   wxALIGN_CENTER_HORIZONTAL);
        auto* slider = new wxSlider(box->GetStaticBox(), id, value, 0, 255, wxDefaultPosition,
                                    wxDefaultSize, style, wxDefaultValidator, "slider");
        sizer->Add(slider, 1, wxEXPAND);
        box->Add(sizer, 1, wxEXPAND);
        return slider;
    };
    upperSlider = column(_("Max"), cmd::kUpperSlider, 255);
    lowerSlider = column(_("Min"), cmd::kLowerSlider, 0);
    return box;
}

// Width the tool row may take: the client width, cut to what the screen can show. With a client
// width of 1024, a border of 16 and a screen 1000 wide, the result is min(1024, 984) = 984.
int MainFrame::ToolRowRoom() {
    const int index = wxDisplay::GetFromWindow(this);
    // A window that lies on no display is measured against the first one.
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    const int border = GetSize().x - GetClientSize().x;
    return std::min(GetClientSize().x, display.GetClientArea().width - border);
}

// Moves whole groups from the end of the main row to a new bar until the row fits, and returns
// null if nothing had to move. Without a conveyer the table has 23 entries: the first pass finds
// the crosshair group starting at 19, deletes entries 18 to 22 and sets keep to 18, so the new bar
// starts at 19. The moved controls are created afresh, so pointers to the old ones must be looked
// up again.
wxToolBar* MainFrame::WrapToolRow(wxPanel* panel, int room) {
    wxToolBar* first = GetToolBar();
    const std::vector<ToolSpec> tools = MainTools(conveyerControl != nullptr);
    // The groups are the runs between separators; the last ones move while the row is too
    // wide, each with the separator in front of it.
    size_t keep = tools.size();
    while (first->GetBestSize().x > room) {
        size_t start = keep;
        while (start > 0 && tools[start - 1].kind != ToolKind::Separator)
            --start;
        if (start == 0)
            break; // one group left: it stays, cut as the screen cuts it
        // The group's tools and the separator in front of them: the row's last ones.
        for (size_t n = start - 1; n < keep; ++n)
            first->DeleteToolByPos(first->GetToolsCount() - 1);
        // Lays the shortened row out again, so that the loop's next width test sees its new size.
        first->Realize();
        keep = start - 1;
    }
    if (keep == tools.size())
        return nullptr;
    auto* second = new wxToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_NODIVIDER | wxNO_BORDER, "toolbar");
    second->SetToolBitmapSize(wxSize(kToolImageSize, kToolImageSize));
    // After a move, keep is the index of the separator in front of the first moved group; adding
    // one leaves that separator out, so the second row does not begin with it.
    AddTools(second,
             std::vector<ToolSpec>(tools.begin() + static_cast<long>(keep) + 1, tools.end()));
    return second;
}

// The main row comes first, then the second one if it exists. The peak 1 tool bar is left out, so
// lookups by id, and SetCommandEnabled with them, do not reach its buttons.
std::vector<wxToolBar*> MainFrame::GetToolRows() const {
    std::vector<wxToolBar*> rows;
    if (wxToolBar* first = GetToolBar())
        rows.push_back(first);
    if (secondToolRow != nullptr)
        rows.push_back(secondToolRow);
    return rows;
}

// A command's row depends on the screen width, so callers look it up by id and do not assume the
// main bar. The result is null for an id in neither row, such as a conveyer tool when no
// controller was found.
wxToolBar* MainFrame::ToolRowOf(int id) const {
    for (wxToolBar* row : GetToolRows())
        if (row->FindById(id) != nullptr)
            return row;
    return nullptr;
}

wxControl* MainFrame::ToolControl(int id) const {
    wxToolBar* row = ToolRowOf(id);
    return row != nullptr ? row->FindControl(id) : nullptr;
}

// Screen coordinate of the first pixel below the second row, or -1 if that row is absent or
// hidden. A row at y 100 with height 30 ends at 129, so the result is 130.
int MainFrame::BarsBottom() const {
    if (secondToolRow == nullptr || !secondToolRow->IsShown())
        return -1;
    return secondToolRow->GetScreenRect().GetBottom() + 1;
}

// Lays the panel out from top to bottom: the second tool row if there is one, then the sliders
// beside the live image box. That box holds the main view and, below it, the peak 1 group.
void MainFrame::CreateLiveImagePanel() {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    secondToolRow = WrapToolRow(panel, ToolRowRoom());
    // The choices may have moved to the second row.
    modeChoice = dynamic_cast<wxComboBox*>(ToolControl(cmd::kModeChoice));
    peakCountChoice = dynamic_cast<wxComboBox*>(ToolControl(cmd::kPeakCountChoice));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(CreateNormalizationPanel(panel), 0, wxEXPAND);

    auto* live = new wxStaticBoxSizer(wxVERTICAL, panel, _("Live image"));
    liveImageSizer = live;
    liveView0 = new MainFrameView(panel, cmd::kLiveView0, wxDefaultPosition, wxDefaultSize,
                                  wxHSCROLL | wxVSCROLL, "frameView");
    live->Add(liveView0, 1, wxALL | wxEXPAND, 3);

    peak1Sizer = new wxBoxSizer(wxVERTICAL);
    peak1ToolBar = new wxToolBar(panel, cmd::kLiveView0, wxDefaultPosition, wxDefaultSize,
                                 wxTB_HORIZONTAL | wxTB_NODIVIDER | wxNO_BORDER, "toolbar");
    peak1ToolBar->SetToolBitmapSize(wxSize(kToolImageSize, kToolImageSize));
    AddTools(peak1ToolBar, Peak1Tools());
    peak1Sizer->Add(peak1ToolBar, 0);
    liveView1 = new MainFrameView(panel, cmd::kLiveView1, wxDefaultPosition, wxDefaultSize,
                                  wxHSCROLL | wxVSCROLL, "frameView");
    peak1Sizer->Add(liveView1, 1, wxEXPAND);
    live->Add(peak1Sizer, 1, wxALL | wxEXPAND, 3);
    // The peak 1 group starts hidden; IsPeak1GroupShown asks the sizer for this state, so no
    // separate flag has to be kept in step.
    live->Show(peak1Sizer, false);

    row->Add(live, 1, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    if (secondToolRow != nullptr)
        column->Add(secondToolRow, 0, wxEXPAND);
    column->Add(row, 1, wxEXPAND);
    panel->SetSizer(column);
}

int MainFrame::InitialClientWidth() {
    // 1024 pixels, unless the tool row needs more to show its last controls (the crosshair
    // fields are wider on a desktop with the toolkit's usual theme); that widening stops at the
    // screen's width, and 1024 stays on a screen narrower than that.
    int width = 1024;
    if (wxToolBar* tools = GetToolBar())
        width = std::max(width, tools->GetBestSize().x);
    const int index = wxDisplay::GetFromWindow(this);
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    const int border = GetSize().x - GetClientSize().x;
    // With a border of 10, a tool row of 1300 on a 1280 screen gives 1270, while a screen of 800
    // still gives 1024.
    return std::max(1024, std::min(width, display.GetClientArea().width - border));
}

bool MainFrame::IsPeak1GroupShown() const {
    return liveImageSizer != nullptr && liveImageSizer->IsShown(peak1Sizer);
}

// Switches a command wherever it appears. Many ids exist in one place only, such as Open in the
// menu or the crosshair fields in a tool row, so each side is looked up first and skipped if
// absent. A control inside a tool row is enabled itself; a button goes through its bar.
void MainFrame::SetCommandEnabled(int id, bool on) {
    if (wxMenuBar* bar = GetMenuBar())
        if (bar->FindItem(id) != nullptr)
            bar->Enable(id, on);
    if (wxToolBar* tools = ToolRowOf(id)) {
        if (wxToolBarToolBase* tool = tools->FindById(id)) {
            if (tool->IsControl())
                tool->GetControl()->Enable(on);
            else
                tools->EnableTool(id, on);
        }
    }
}

void MainFrame::EnableGrabCommands(bool on) {
    for (int id : GrabCommandIds())
        SetCommandEnabled(id, on);
}

void MainFrame::EnableFreeze(bool on) {
    for (int id : FreezeCommandIds())
        SetCommandEnabled(id, on);
}

void MainFrame::EnableCameraCommands(bool on) {
    CameraCommandInputs in;
    in.on = on;
    in.gigeDriver = gigeDriverFlag;
    in.grabbing = grabbing;
    // With no camera the type stays empty, which CameraCommandStates treats differently from an
    // unlisted type: it turns the linescan command off.
    if (camera)
        in.cameraType = camera->get_type();
    for (const auto& [id, state] : CameraCommandStates(in))
        SetCommandEnabled(id, state);
}

void MainFrame::EnableModeControls(bool on) {
    if (modeChoice != nullptr)
        modeChoice->Enable(on);
    const int selection = modeChoice != nullptr ? modeChoice->GetSelection() : 0;
    // An empty answer means the peak-count choice keeps its present state. A missing mode choice
    // counts as selection 0, which gives that empty answer.
    if (const auto state = PeakCountChoiceState(on, cameraType, selection))
        if (peakCountChoice != nullptr)
            peakCountChoice->Enable(*state);
}

// Goes straight to the menu bar without a lookup, so every id in the list must be present in a
// menu.
void MainFrame::EnableSaveFrameCommands(bool on) {
    if (wxMenuBar* bar = GetMenuBar())
        for (int id : SaveFrameCommandIds())
            bar->Enable(id, on);
}

void MainFrame::EnableRegionOfInterest(bool on) {
    SetCommandEnabled(cmd::kRegionOfInterest, on);
}

bool MainFrame::IsSharpnessInfoShown() const {
    const wxMenuBar* bar = GetMenuBar();
    return bar != nullptr && bar->IsChecked(cmd::kSharpnessInfo);
}

// Remembers a window without owning it, in the slot given by its command id; an id outside the
// slots is ignored. OnChildWindowClosed empties the slot when the window goes.
void MainFrame::TrackSecondaryWindow(int id, wxWindow* window) {
    const int slot = id - kFirstSecondaryWindow;
    if (slot >= 0 && slot < static_cast<int>(secondaryWindows.size()))
        secondaryWindows[static_cast<size_t>(slot)] = window;
}

// Null means either an id outside the slots or a window that is not open, so callers must test the
// result.
wxWindow* MainFrame::SecondaryWindow(int id) const {
    const int slot = id - kFirstSecondaryWindow;
    if (slot < 0 || slot >= static_cast<int>(secondaryWindows.size()))
        return nullptr;
    return secondaryWindows[static_cast<size_t>(slot)];
}

// Destroy events travel up from child windows, so one handler clears the pointers for them. The
// object is compared by address and not used, since it is already being destroyed.
void MainFrame::OnChildWindowClosed(wxWindowDestroyEvent& event) {
    event.Skip();
    const wxObject* gone = event.GetEventObject();
    for (wxWindow*& window : secondaryWindows)
        if (window != nullptr && window == gone)
            window = nullptr;
    if (gone == conveyerControl && gone != nullptr)
        conveyerControl = nullptr;
}

// The grabber is stopped before the camera is released, and the geometry is saved while the window
// still exists. Handling the close event replaces the toolkit's default, so Destroy has to be
// called here. The close is not vetoed.
void MainFrame::OnClose(wxCloseEvent&) {
    SetUpRegionOfInterest(false, 0);
    StopGrabbing();
    cameraPort = -1;
    SaveWindowGeometry(kMainWindowName, this);
    camera.reset();
    Destroy();
}

void MainFrame::OnExit(wxCommandEvent&) {
    // Sends the close event, so the menu command takes the same shutdown path as the window's own
    // close button.
    Close(false);
}

void MainFrame::UpdateConveyerTools() {
    // The conveyer tools are the last group and the first to move to the second row, so their bar
    // is looked up.
    wxToolBar* bar = ToolRowOf(cmd::kConveyerMode);
    if (conveyerControl == nullptr || bar == nullptr)
        return;
    const bool manual = conveyerControl->IsManual();
    // A pressed mode button means automatic; the direction buttons can be used in manual mode
    // only.
    bar->ToggleTool(cmd::kConveyerMode, !manual);
    // The order is the direction code used by GetDirection and Move: 0 stops, 1 goes forward, 2
    // goes back. Changing it would press the wrong button.
    const int directions[] = {cmd::kConveyerStop, cmd::kConveyerForward, cmd::kConveyerBack};
    // These are separate check tools and not a radio group, so each is released by hand before the
    // current one is pressed.
    for (int id : directions) {
        bar->EnableTool(id, manual);
        bar->ToggleTool(id, false);
    }
    const int direction = conveyerControl->GetDirection();
    // In automatic mode, or with a direction outside 0 to 2, no button stays pressed.
    if (manual && direction >= 0 && direction <= 2)
        bar->ToggleTool(directions[direction], true);
}

void MainFrame::OnConveyerConfigure(wxCommandEvent&) {
    // The pointer is null if the check at start found no controller or the window has since been
    // destroyed, so a new control is made on demand.
    if (conveyerControl == nullptr)
        conveyerControl = new ConveyerControl(this);
    conveyerControl->UpdateControls();
    // A window that is already open is raised but not placed again, so it keeps the position the
    // user gave it.
    if (!conveyerControl->IsShown()) {
        PlaceToolWindow(*conveyerControl);
        conveyerControl->Show(true);
    }
    RaiseToolWindow(*conveyerControl);
    UpdateConveyerTools();
}

void MainFrame::OnConveyerBack(wxCommandEvent&) {
    if (conveyerControl == nullptr)
        return;
    RunGuarded(ConveyerErrorBox(this), [&] { conveyerControl->Move(2); });
    // Runs after a failed move as well: the click has already toggled the check tool, and this
    // sets the buttons back to the state the control reports.
    UpdateConveyerTools();
}

void MainFrame::OnConveyerForward(wxCommandEvent&) {
    if (conveyerControl == nullptr)
        return;
    RunGuarded(ConveyerErrorBox(this), [&] { conveyerControl->Move(1); });
    UpdateConveyerTools();
}

void MainFrame::OnConveyerStop(wxCommandEvent&) {
    if (conveyerControl == nullptr)
        return;
    RunGuarded(ConveyerErrorBox(this), [&] { conveyerControl->Move(0); });
    UpdateConveyerTools();
}

void MainFrame::OnConveyerToggleMode(wxCommandEvent&) {
    if (conveyerControl == nullptr)
        return;
    // Mode 1 is manual and 0 automatic, so this asks for the opposite of the present mode.
    RunGuarded(ConveyerErrorBox(this),
               [&] { conveyerControl->SetMode(conveyerControl->IsManual() ? 0 : 1); });
    UpdateConveyerTools();
}

} // namespace vz3dsuite
