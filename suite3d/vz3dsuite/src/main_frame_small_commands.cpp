// The main frame's small commands: the about box, the help book and the normalization sliders.
#include <wx/aboutdlg.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/slider.h>

#include "orv3d/client/frame.h"
#include "vz3dsuite/about.h"
#include "vz3dsuite/app.h"
#include "vz3dsuite/close_on_escape.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/resource_paths.h"
#include "vz3dsuite/working_directory.h"

namespace vz3dsuite {

namespace {

constexpr const char* kHelpBook = "VZ3DSuite.htb";

// The help window as the other tool windows: placed clear of the main frame's bars and of the
// other windows each time it is made, and closed by Escape.
class HelpController : public wxHtmlHelpController {
public:
    explicit HelpController(MainFrame& frame)
        : wxHtmlHelpController(wxHF_DEFAULT_STYLE, &frame), owner(frame) {}

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        wxHtmlHelpFrame* window = wxHtmlHelpController::CreateHelpFrame(data);
        owner.PlaceToolWindow(*window);
        CloseOnEscape(*window);
        return window;
    }

private:
    MainFrame& owner;
};

} // namespace

AboutText AboutBoxText() {
    const std::string release = kRelease;
    const size_t dot = release.rfind('.');
    return {kProgramName, dot == std::string::npos ? release : release.substr(0, dot),
            "Configuration and Visualization Tool for Velzora 3D Cameras"};
}

void MainFrame::OnAbout(wxCommandEvent&) {
    const AboutText text = AboutBoxText();
    wxAboutDialogInfo info;
    info.SetName(text.name);
    info.SetVersion(text.version);
    info.SetDescription(wxGetTranslation(text.description));
    info.SetIcon(GetIcon());
    wxAboutBox(info);
}

void MainFrame::OnHelpContents(wxCommandEvent&) {
    SetWorkingDirectoryToExecutable();
    // The controller owns its window: it lives with the frame, not with this handler.
    if (!help) {
        static const bool zipHandler = (wxFileSystem::AddHandler(new wxZipFSHandler), true);
        (void)zipHandler;
        help = std::make_unique<HelpController>(*this);
    }
    if (!helpBookAdded) {
        // By absolute path from the installation, never from the working directory.
        const auto book = FindResource(kHelpBook);
        helpBookAdded = book && help->AddBook(wxFileName(wxString(book->string())));
    }
    if (!helpBookAdded) {
        GetPrompts().MessageBox(_("The help book could not be opened."), _("Error"),
                                wxOK | wxICON_ERROR, this);
        return;
    }
    const bool made = help->GetFrame() == nullptr;
    help->DisplayContents();
    // The controller sizes and shows its window after making it: placed again now that it has
    // its size.
    if (made && help->GetFrame() != nullptr)
        PlaceToolWindow(*help->GetFrame());
}

void MainFrame::OnNormalizationScroll(wxScrollEvent&) {
    if (upperSlider->GetValue() < lowerSlider->GetValue())
        lowerSlider->SetValue(upperSlider->GetValue());
    const orv3d::Frame display = GetDisplayFrame();
    UpdateLiveImage(display);
}

} // namespace vz3dsuite
