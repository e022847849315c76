// The program entry of VZ3DSuite: the simulated devices are offered (SERLINK_SIMULATED names
// them), the toolkit's assertion handler is removed and its log level set to informational,
// then the toolkit runs the application.
#include <wx/app.h>
#include <wx/log.h>

#include "simulators/catalog.h"
#include "vz3dsuite/app.h"

wxIMPLEMENT_APP_NO_MAIN(vz3dsuite::VZ3DSuite);

int main(int argc, char** argv) {
    simulators::register_catalog();
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
