// The stream player: the vAZI layer's windows on Qt, then the application's start-up. With
// VZ_GEV_SIMULATED=1 the simulated devices are started in the process and found on loopback.
#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"
#include "genbrowser/genbrowser.h"
#include "geometry_dump.h"
#include "gigevision/offered.h"
#include "tavrin_app/tavrin_app.h"
#include "vazi/tool_windows.h"

int main(int argc, char** argv) {
    tavrin::TavrinApp app(argc, argv);
    genbrowser::install();
    InstallGevDeviceFinder();
    vazi::InstallToolWindows();
    simulators::gigevision::OfferSimulatedDevices();
    tavrin_program::StartGeometryDump();
    app.InitInstance();
    return 0;
}
