#include "vz3dsuite/app.h"

#include <cstdio>
#include <exception>

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/xrc/xmlres.h>

#include "vz3dsuite/diagnostics_log.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/program_icon.h"
#include "vz3dsuite/range_map_2d_view.h"
#include "vz3dsuite/slider_controls.h"
#include "vz3dsuite/user_config.h"

namespace vz3dsuite {

wxString ApplicationName(const wxString& program, const wxString& release) {
    const wxString full = program + " " + release;
    const int dot = full.Find('.', true);
    return dot == wxNOT_FOUND ? full : full.Left(static_cast<size_t>(dot));
}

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
