// The frame view's Open and Save menu with filters by frame type, and the line-scan window with
// its zoom tools and status text.
#include "vz3dsuite/frame_view_frame.h"

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "vz3dsuite/frame_view_math.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/tool_images.h"

namespace vz3dsuite {

// Adds file handling to the frame view and wraps it in a window of its own. CreateMenu builds the
// entries and ConnectMenu binds them to OnOpen and OnSave on the view; Save is enabled once a
// frame is set or loaded. The window's zoom tools act on the view alone, and a timer copies the
// current zoom into the status bar, so the view need not report it.
const char* const kFrameViewImageFilter =
    "All Image Files|*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.jp2;*.png;*.tga;*.targa;*.tif;*.tiff|"
    "Windows or OS/2 Bitmap File (*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|"
    "Independent JPEG Group (*.jpg, *.jif, *.jpeg, *.jpe)|*.jpg;*.jif;*.jpeg;*.jpe|"
    "JPEG-2000 File Format (*.jp2)|*.jp2|Portable Network Graphics (*.png)|*.png|"
    "Truevision Targa Files (*.tga, *.targa)|*.tga;*.targa|"
    "Tagged Image File Format (*.tif, *.tiff)|*.tif;*.tiff|All Files (*.*)|*.*";
const char* const kFrameViewTiffFilter =
    "Tagged Image File Format (*.tif, *.tiff)|*.tif;*.tiff|All Files (*.*)|*.*";

// Judged by the data type at index 0 alone: a low byte of 8 offers the full list of image formats,
// anything else only the TIFF and all-files entries.
const char* FrameViewSaveFilter(const orv3d::Frame& frame) {
    return (frame.get_data_type(0) & 0xff) == 8 ? kFrameViewImageFilter : kFrameViewTiffFilter;
}

// The format takes one %d, filled with the code's magnitude: 4 gives "Zoom 4/1 " and -4 gives
// "Zoom 1/4 ".
wxString ZoomText(int zoom) {
    return wxString::Format(frameview::ZoomFormat(zoom), frameview::ZoomFactor(zoom));
}

// An id without an image yields a bitmap of the same size, so AddTool still receives one that fits
// the toolbar.
wxBitmap MainToolImage(int id) {
    for (const ToolSpec& t : MainTools(false))
        if (t.id == id && t.bitmap >= 0)
            return ToolImage(t.bitmap);
    return wxBitmap(kToolImageSize, kToolImageSize);
}

wxFrameViewWithMenu::wxFrameViewWithMenu(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style)
    : wxFrameView2(parent, id, pos, size, style, "frameView") {}

wxMenu* wxFrameViewWithMenu::CreateMenu(wxMenu* m) {
    menu = m != nullptr ? m : new wxMenu;
    menu->Append(wxID_OPEN, _("&Open...\tCtrl-O"), _("Open an image from file"));
    menu->Append(wxID_SAVE, _("&Save...\tCtrl-S"), _("Save image to file"));
    // Create the menu before the first SetFrame: this line disables Save whatever frame is held,
    // and EnableSave does nothing while menu is null.
    menu->Enable(wxID_SAVE, false);
    return menu;
}

// Menu events arrive at the window, so they are bound there, with the view as the object that
// handles them.
void wxFrameViewWithMenu::ConnectMenu(wxWindow* window) {
    window->Bind(wxEVT_MENU, &wxFrameViewWithMenu::OnOpen, this, wxID_OPEN);
    window->Bind(wxEVT_MENU, &wxFrameViewWithMenu::OnSave, this, wxID_SAVE);
}

void wxFrameViewWithMenu::EnableSave() {
    if (menu != nullptr)
        menu->Enable(wxID_SAVE, true);
}

void wxFrameViewWithMenu::SetFrame(const orv3d::Frame& f, bool refresh) {
    wxFrameView2::SetFrame(f, refresh);
    EnableSave();
}

void wxFrameViewWithMenu::OnOpen(wxCommandEvent&) {
    const wxString path = GetPrompts().FileSelector(
        _("Select an image to open"), wxEmptyString, wxEmptyString, wxEmptyString,
        _(kFrameViewImageFilter), wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, this);
    if (path.empty())
        return;
    RunGuarded({_("Error Opening Image"), _("There was an unknown error loading the file"), this},
               [&] {
                   // Load first, set afterwards: if the constructor throws, SetFrame is not
                   // reached and the shown frame stays.
                   const orv3d::Frame loaded(path.utf8_str().data());
                   wxFrameView2::SetFrame(loaded, true);
                   EnableSave();
               });
}

void wxFrameViewWithMenu::OnSave(wxCommandEvent&) {
    if (!HasFrame()) {
        GetPrompts().MessageBox(_("No Frame to save"), _("Error Saving Image"), wxOK | wxICON_ERROR,
                                this);
        return;
    }
    const wxString path =
        GetPrompts().FileSelector(_("Save Image As..."), wxEmptyString, wxEmptyString,
                                  wxEmptyString, wxGetTranslation(FrameViewSaveFilter(frame)),
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, this);
    if (path.empty())
        return;
    RunGuarded({_("Error Saving Image"), _("There was an error saving the image: %s"), this},
               [&] { frame.save_to_file(path.utf8_str().data()); });
}

// clang-format off
wxBEGIN_EVENT_TABLE(FrameViewFrame, wxFrame)
    EVT_MENU(wxID_CLOSE, FrameViewFrame::OnCloseCommand)
    EVT_CLOSE(FrameViewFrame::OnClose)
    EVT_MENU(wxID_ZOOM_IN, FrameViewFrame::OnZoomIn)
    EVT_MENU(wxID_ZOOM_OUT, FrameViewFrame::OnZoomOut)
    EVT_TIMER(wxID_ANY, FrameViewFrame::OnTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    FrameViewFrame::FrameViewFrame(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxFrame(parent, id, title, wxDefaultPosition, wxSize(640, 480), wxDEFAULT_FRAME_STYLE,
              "frame") {
    view = new wxFrameViewWithMenu(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxCLIP_CHILDREN | wxHSCROLL | wxVSCROLL);
    timer.SetOwner(this);

    wxMenu* file = view->CreateMenu(nullptr);
    file->AppendSeparator();
    file->Append(wxID_CLOSE, wxEmptyString);
    auto* bar = new wxMenuBar;
    // The menu bar takes ownership of the menu; the view keeps only a borrowed pointer for
    // enabling Save.
    bar->Append(file, _("&File"));
    SetMenuBar(bar);
    view->ConnectMenu(this);

    toolBar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, "toolbar");
    toolBar->SetToolBitmapSize(wxSize(kToolImageSize, kToolImageSize));
    // Tool clicks arrive as menu events with the tool's id, so the EVT_MENU entries for zoom serve
    // the toolbar.
    toolBar->AddTool(wxID_ZOOM_IN, _("Zoom In"), MainToolImage(wxID_ZOOM_IN), _("Zoom In"));
    toolBar->AddTool(wxID_ZOOM_OUT, _("Zoom Out"), MainToolImage(wxID_ZOOM_OUT), _("Zoom Out"));
    toolBar->Realize();

    CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0, "status_line");
    ShowZoomText();
    // Polling five times a second also catches wheel zooms, which the view handles itself.
    timer.Start(200);
}

FrameViewFrame::~FrameViewFrame() {
    timer.Stop();
}

void FrameViewFrame::SetFrame(const orv3d::Frame& f, bool refresh) {
    view->SetFrame(f, refresh);
}

void FrameViewFrame::ShowZoomText() {
    SetStatusText(ZoomText(view->GetZoom()), 0);
}

void FrameViewFrame::OnCloseCommand(wxCommandEvent&) {
    Close(false);
}

// The event is neither skipped nor followed by Destroy, so the window stays alive with its frame
// and zoom and can be shown again.
void FrameViewFrame::OnClose(wxCloseEvent&) {
    Show(false);
}

void FrameViewFrame::OnZoomIn(wxCommandEvent&) {
    view->ZoomIn();
}

void FrameViewFrame::OnZoomOut(wxCommandEvent&) {
    view->ZoomOut();
}

void FrameViewFrame::OnTimer(wxTimerEvent&) {
    ShowZoomText();
}

} // namespace vz3dsuite
