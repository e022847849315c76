// The exports: driver installation for the board's two hardware ids, message boxes, the
// environment broadcast and the setup entry.
#include "pelkaset/pelkaset.h"

#include "find_hardware_id.h"

#include "platform/devinstall/devinstall.h"

#include <string>

namespace di = platform::devinstall;

namespace {

// The device without firmware first, then the board with it.
const char* const kHardwareIds[] = {"USB\\Vid_04b4&Pid_8613", "USB\\Vid_058b&Pid_0242"};
constexpr uint32_t kBroadcastTimeoutMs = 5000;

} // namespace

// Handles the ids in order and returns -2 at the first failure; what was done for an earlier id
// stays. A device that is present has its driver updated, while for an absent one the INF is
// copied into the system for a later connection.
int32_t DllInstallDriver(void*, const char* sourceFolder) {
    const std::string folder = sourceFolder ? sourceFolder : "";
    const std::string inf = folder + "\\halvusb.inf";
    bool restart = false;
    for (const char* id : kHardwareIds) {
        std::string full;
        if (pelkaset::FindHardwareId(id, &full)) {
            bool asked = false;
            if (!di::device_system().update_driver(full, inf, di::kInstallFlagForce, &asked)) {
                pelkaset::ReportFailure("UpdateDriverForPlugAndPlayDevices");
                return -2;
            }
            // One request for a restart is enough: yes for the first id and no for the second
            // still returns 1.
            restart = restart || asked;
        } else if (di::last_error() == di::kErrorNoMoreItems) {
            if (!di::device_system().copy_oem_inf(inf, folder, di::kMediaTypePath, 0)) {
                pelkaset::ReportFailure("SetupCopyOEMInf");
                return -2;
            }
        } else {
            return -2;
        }
    }
    return restart ? 1 : 0;
}

int32_t DllErrorMessageBox(void* window, const char* caption, const char* text) {
    // Null texts become empty strings before they reach the message box.
    return di::message_box(window, caption ? caption : "", text ? text : "", di::Icon::Error);
}

int32_t DllInfoMessageBox(void* window, const char* caption, const char* text) {
    return di::message_box(window, caption ? caption : "", text ? text : "", di::Icon::Information);
}

int32_t DllActivateEnvVars() {
    // The outcome of the broadcast does not affect the result, which is 0.
    di::device_system().broadcast_setting_change("Environment", kBroadcastTimeoutMs);
    return 0;
}

// The alias below refers to this symbol, so the definition must stay in this source file, and any
// work added here would also run on DllDeInitializeSetup.
int32_t DllInitializeSetup() {
    return 0;
}

// One routine under both names.
VZ_C_API int32_t DllDeInitializeSetup() __attribute__((alias("DllInitializeSetup")));
