// The stream player: the vAZI layer's windows on Qt, then the application's start-up. With
// VZ_GEV_SIMULATED=1 the simulated devices are started in the process and found on loopback.
#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"
#include "genbrowser/genbrowser.h"
#include "geometry_dump.h"
#include "gigevision/offered.h"
#include "platform/gui_command_line.h"
#include "tavrin_app/tavrin_app.h"
#include "vazi/tool_windows.h"

namespace {
constexpr const char* kUsage =
    "Usage: VZ_Tavrin [Qt options] [PROJECT]\n"
    "  The stream player: connects a GigE Vision or USB3 Vision camera and shows, records and\n"
    "  saves its stream. PROJECT is a project file saved by the player, opened at the start.\n"
    "  With VZ_GEV_SIMULATED=1 simulated cameras are offered.\n";
} // namespace

int main(int argc, char** argv) {
    platform::GuiCommandLine line;
    line.program = "VZ_Tavrin";
    line.usage = kUsage;
    line.toolkitOptions = true;
    line.maxOperands = 1;
    if (const auto code = platform::check_gui_command_line(argc, argv, line))
        return *code;
    tavrin::TavrinApp app(argc, argv);
    genbrowser::install();
    InstallGevDeviceFinder();
    vazi::InstallToolWindows();
    simulators::gigevision::OfferSimulatedDevices();
    tavrin_program::StartGeometryDump();
    app.InitInstance();
    return 0;
}
