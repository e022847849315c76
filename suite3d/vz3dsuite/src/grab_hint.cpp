// The next step after a grab that failed on its port: a port that another program holds, a port
// that could not be opened (and why), a port where no camera answered, a port whose device is no
// 3D camera, or a camera of a type the boards' configuration does not know.
#include "vz3dsuite/grab_hint.h"

#include <cerrno>
#include <filesystem>

#include "platform/dynload.h"
#include "platform/serlink.h"
#include "platform/settings.h"

namespace vz3dsuite {

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

std::string SimulatedGrabSettingsFolder() {
    for (const std::string& folder : platform::dynload::data_folders("vz")) {
        const std::filesystem::path settings = std::filesystem::path(folder) / "simulated-3d";
        std::error_code ec;
        if (std::filesystem::is_regular_file(settings / "VZ3DSuite 2.50.ini", ec))
            return settings.string();
    }
    return "";
}

namespace {

// Where to go without a camera: the simulated devices and the grab settings shipped for them.
std::string SimulatedDevicesHint() {
    std::string hint = "Without a camera, start VZ3DSuite on the simulated devices: "
                       "SERLINK_PORTS= SERLINK_SIMULATED=trundle,cam3d_euresys";
    const std::string settings = SimulatedGrabSettingsFolder();
    if (!settings.empty())
        hint +=
            " VZ_SYSTEM_CONFIG_DIR=\"" + settings + "\" (grab settings for its camera on port 1)";
    return hint + ".";
}

} // namespace

std::string GrabFailureHint(const std::string& error, int port, const PortTexts& texts) {
    const std::string where = "port " + std::to_string(port) + " (" + texts.name + ")";
    if (StartsWith(error, "Unsupported camera ")) {
        std::string hint = "The device on " + where +
                           " is no 3D camera: choose the camera's port in Grabber > Config & Grab.";
        // The machine-wide grab settings may be what names the camera's port.
        if (const std::string missing = platform::SettingsStore::system_folder_problem();
            !missing.empty())
            hint += " The machine-wide settings were not read (" + missing + ").";
        return hint;
    }
    // The boards' configuration is built from the camera's type and geometry; the builder fails
    // alike for a type it does not know (an F6 or F7) and for geometry it could not read.
    if (StartsWith(error, "Error in frame grabber configuration callback"))
        return "The frame grabbers' configuration could not be built for the camera on " + where +
               ": it knows the camera types F2 to F5 only, so an F6 or F7 does not grab behind a "
               "board (the simulated 3D camera grabs as VZ_CAM3D_MODEL=F2 to F5).";
    if (!StartsWith(error, "Failed vzDeviceOpen on port"))
        return "";
    if (const std::string inUse = PortInUseHint(port, texts); !inUse.empty())
        return inUse;
    if (StartsWith(texts.name, "Simulated camera"))
        return "";
    if (const std::string unopened = PortNotOpenedHint(port, texts); !unopened.empty())
        return unopened + " " + SimulatedDevicesHint();
    return "No camera answered on " + where + ". " + SimulatedDevicesHint();
}

std::string PortInUseHint(int port, const PortTexts& texts) {
    int opened = 0;
    if (GetComOpenResult(port, &opened) != 0 || opened != SERLINK_E_IN_USE)
        return "";
    return "Port " + std::to_string(port) + " (" + texts.name +
           "): port in use (another program has it open). End that program, or let it close "
           "the port, and try again.";
}

std::string PortNotOpenedHint(int port, const PortTexts& texts) {
    int opened = 0, error = 0;
    if (GetComOpenResult(port, &opened) != 0 || opened >= 0 || opened == SERLINK_E_IN_USE)
        return "";
    char reason[256] = "";
    int length = sizeof reason;
    if (GetComOpenError(port, &error, reason, &length) != 0)
        return "";
    std::string hint = "Port " + std::to_string(port) + " (" + texts.name +
                       ") could not be opened: " + reason + ".";
    if (error == EACCES || error == EPERM)
        hint += " Only root and the group dialout may open the machine's serial devices: join it "
                "with sudo adduser $USER dialout and log in again.";
    return hint;
}

std::string PortOpenFailure(const std::string& what, int port) {
    const PortTexts texts = ReadPortTexts(port);
    std::string problem = PortInUseHint(port, texts);
    if (problem.empty())
        problem = PortNotOpenedHint(port, texts);
    // The plug-in's "Communication timeout" would send the user to the camera: a port that was
    // never opened is told by the serial-port library's reason alone.
    return problem.empty() ? what : problem;
}

} // namespace vz3dsuite
