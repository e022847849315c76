// The program entry of VZ3DSuite: the simulated devices are offered (SERLINK_SIMULATED names
// them), the toolkit's assertion handler is removed and its log level set to informational,
// then the toolkit runs the application.
#include <wx/app.h>
#include <wx/log.h>

#include "platform/gui_command_line.h"
#include "simulators/catalog.h"
#include "vz3dsuite/app.h"

wxIMPLEMENT_APP_NO_MAIN(vz3dsuite::VZ3DSuite);

namespace {
constexpr const char* kUsage = "Usage: VZ3DSuite [-h] [--verbose]\n"
                               "  -h, --help\tshow this help message\n"
                               "  --verbose \tgenerate verbose log messages\n";
} // namespace

int main(int argc, char** argv) {
    // The toolkit would refuse an unknown option only once it has a display, and with 255.
    vz_option options[] = {{"--verbose", nullptr, 0, nullptr}, {nullptr, nullptr, 0, nullptr}};
    platform::GuiCommandLine line;
    line.program = "VZ3DSuite";
    line.usage = kUsage;
    line.toolkit = platform::GuiToolkit::gtk;
    line.options = options;
    if (const auto code = platform::check_gui_command_line(argc, argv, line))
        return *code;
    simulators::register_catalog();
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
