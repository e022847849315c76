// The simulated machine's installation: a private folder with the FPGA files and the machine
// store that names it, made when no store exists.
#include "simulated.h"

#include "viewer_state.h"

#include "usb2/board.h"
#include "usb2board/control.h"
#include "usb2board/system.h"

#include "platform/settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

std::string prepareSimulatedMachine() {
    // Unset, empty and 0 select no simulated boards, as in every program.
    if (usb2board::boards_from_environment() == 0)
        return {};
    if (platform::SettingsStore::system(kUsb2MachineStore).get_text("VZCamera/Info", "hap_path"))
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string base = (fs::temp_directory_path(ec) / "zentavo-sim-XXXXXX").string();
    if (!::mkdtemp(base.data()))
        return {};
    const fs::path root = base;
    fs::create_directories(root / "fpga" / "2s300e", ec);
    fs::create_directories(root / "system", ec);
    for (const char* model : {"norrel_b3q_g12_y", "kestov_n7_g3_y"}) {
        const auto file = usb2board::synthetic_bit_file(usb2board::synthetic_configuration(2048),
                                                        std::string(model) + ".ncd");
        std::ofstream(root / "fpga" / "2s300e" / (std::string(model) + ".bit"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    std::ofstream(root / "system" / "usb2.ini")
        << "[VZCamera/Info]\nhap_path=" << (root / "fpga").string()
        << "\ndll_path=" << ViewerState::installationLibraryFolder().toStdString() << "\n";
    ::setenv("VZ_SYSTEM_CONFIG_DIR", (root / "system").c_str(), 1);
    return base;
}
