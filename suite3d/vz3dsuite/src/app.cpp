// The application's start-up (configuration, handlers, the main frame, a warning about unusable
// settings), its exit, and the last-resort handling of escaped exceptions.
#include "vz3dsuite/app.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/xrc/xmlres.h>

#include "vz3dsuite/diagnostics_log.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/program_icon.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/range_map_2d_view.h"
#include "vz3dsuite/slider_controls.h"
#include "vz3dsuite/user_config.h"

namespace vz3dsuite {

wxString ApplicationName(const wxString& program, const wxString& release) {
    const wxString full = program + " " + release;
    const int dot = full.Find('.', true);
    return dot == wxNOT_FOUND ? full : full.Left(static_cast<size_t>(dot));
}

namespace {

// A settings file that could not be used is told once the window is up, before anything
// changes it.
void TellUnusableSettings(wxWindow* frame) {
    const std::vector<std::string> problems = UserConfigProblems();
    if (problems.empty())
        return;
    constexpr size_t kShown = 5;
    wxString text = _("The settings could not be used:") + "\n\n";
    for (size_t i = 0; i < problems.size() && i < kShown; ++i)
        text += wxString::FromUTF8(problems[i]) + "\n";
    if (problems.size() > kShown)
        text += wxString::Format(_("(and %zu more)"), problems.size() - kShown) + "\n";
    // A file refused whole gives the defaults; of one with lines that cannot be used, the rest
    // is read.
    text += "\n" + (UserConfigRefused()
                        ? wxString(_("The program starts with its default settings."))
                        : wxString(_("The program starts with the rest of the settings.")));
    text += " " + wxString(_("The file is left as it is until settings are saved."));
    frame->CallAfter([frame, text] {
        GetPrompts().MessageBox(text, _("Settings file"), wxOK | wxICON_WARNING, frame);
    });
}

} // namespace

bool StartSuite(wxApp& app) {
    app.SetAppName(wxGetTranslation(ApplicationName(kProgramName, kRelease)));
    app.SetVendorName(kVendorName);
    InstallUserConfig(app.GetAppName(), app.GetVendorName());
    wxXmlResource::Get()->InitAllHandlers();
    RegisterSliderResourceHandler();
    wxInitAllImageHandlers();
    try {
        auto* frame = new MainFrame();
        const wxIcon icon = ProgramIcon();
        if (icon.IsOk())
            frame->SetIcon(icon);
        frame->Show(true);
        app.SetTopWindow(frame);
        TellUnusableSettings(frame);
    } catch (...) {
        return false;
    }
    return true;
}

VZ3DSuite::~VZ3DSuite() = default;

bool VZ3DSuite::OnInit() {
    if (!wxApp::OnInit())
        return false;
    InstallDiagnosticsLog();
    return StartSuite(*this);
}

int VZ3DSuite::OnExit() {
    DeletePendingObjects();
    wxRangeMap2DView2Thread::WaitUntilAllEnded(std::chrono::seconds(10));
    return wxApp::OnExit();
}

bool VZ3DSuite::OnExceptionInMainLoop() {
    throw;
}

void VZ3DSuite::OnUnhandledException() {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: unexpected error: %s\n", kProgramName, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected error\n", kProgramName);
    }
    throw;
}

} // namespace vz3dsuite
