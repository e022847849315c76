#pragma once
// vz3dsuite::VZ3DSuite, the application: names the program after its release series, installs
// the per-user configuration, registers the resource and image handlers, creates and shows the
// main frame. An exception that escapes an event handler ends the run (the last resort: event
// handlers that reach a camera, a map or a file catch their own, handler_guard.h).
//
// GUI thread only.
#include <wx/app.h>

namespace vz3dsuite {

inline constexpr const char* kProgramName = "VZ3DSuite";
inline constexpr const char* kRelease = "2.50.0";
inline constexpr const char* kVendorName = "Velzora";

// "<program> <release>" cut before the release's last '.': "VZ3DSuite 2.50".
wxString ApplicationName(const wxString& program, const wxString& release);

// The start of the application on `app`: its name and vendor, the configuration, the handlers,
// the main frame with the program's icon, shown and made the top window. False when the main
// frame could not be made (no window is left then).
bool StartSuite(wxApp& app);

class VZ3DSuite : public wxApp {
public:
    ~VZ3DSuite() override;
    bool OnInit() override;
    // Waits for the map views' conversion threads, which end once their windows are gone.
    int OnExit() override;
    // Both rethrow the exception being handled; the second writes its text to standard error
    // first, so the end of the run is not silent.
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
};

} // namespace vz3dsuite
