// The text a camera chooser shows when no camera answered its discovery.
#include "VZDiscoveryBrowserWidget/NoCameraHint.h"

std::string NoCameraAnsweredText() {
    return "No camera answered the discovery. Check that the camera has power and its cable is "
           "in, that it is on this computer's subnet, and that no firewall blocks GigE Vision "
           "discovery (UDP port 3956). Without a camera, start the program with "
           "VZ_GEV_SIMULATED=1 for simulated ones.";
}
