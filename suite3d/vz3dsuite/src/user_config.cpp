// The per-user configuration made on first use with its problems kept, flushed and removed, and
// the scope that sets and restores a configuration path.
#include "vz3dsuite/user_config.h"

#include <system_error>

#include <wx/app.h>
#include <wx/log.h>

#include "vz3dsuite/checked_file_config.h"

#include "platform/settings.h"

namespace vz3dsuite {

std::filesystem::path UserConfigFile(const std::string& application) {
    return platform::SettingsStore::user_folder() / (application + ".ini");
}

std::filesystem::path SystemConfigFile(const std::string& application) {
    const std::filesystem::path folder = platform::SettingsStore::system_folder();
    // A folder that gives no settings is told once already, not again for its file.
    if (!platform::SettingsStore::system_folder_problem().empty())
        return {};
    return folder / (application + ".ini");
}

void InstallUserConfig(const wxString& application, const wxString& vendor) {
    const std::string name = application.utf8_string();
    // What the program stores of itself at every close (where windows stood, the conveyer
    // control's last state) does not replace a damaged file: the user's saved settings do.
    auto* config =
        new CheckedFileConfig(application, vendor, UserConfigFile(name), SystemConfigFile(name),
                              {"/Windows", "/WindowPositions", "/ConveyerControl"});
    // The folder is made by the first save, which names it when it cannot be made.
    config->MakeFoldersOnFlush();
    // Told once a run: the window places are saved at every close of a window.
    config->OnFlushFailure([told = false](const std::string& failure) mutable {
        if (told)
            return;
        told = true;
        wxLogError("%s", wxString::FromUTF8("The settings could not be saved: " + failure));
    });
    delete wxConfigBase::Set(config);
    wxConfigBase::DontCreateOnDemand();
}

std::vector<std::string> UserConfigProblems() {
    if (const auto* config = dynamic_cast<const CheckedFileConfig*>(wxConfigBase::Get(false)))
        return config->Problems();
    return {};
}

bool UserConfigRefused() {
    const auto* config = dynamic_cast<const CheckedFileConfig*>(wxConfigBase::Get(false));
    return config != nullptr && config->LocalRefused();
}

wxConfigBase& UserConfig() {
    if (wxConfigBase* config = wxConfigBase::Get(false))
        return *config;
    const wxString name = wxTheApp != nullptr ? wxTheApp->GetAppName() : wxString("VZ3DSuite");
    const wxString vendor = wxTheApp != nullptr ? wxTheApp->GetVendorName() : wxString();
    InstallUserConfig(name, vendor);
    return *wxConfigBase::Get(false);
}

void FlushUserConfig() {
    UserConfig().Flush();
}

void RemoveUserConfig() {
    delete wxConfigBase::Set(nullptr);
}

ConfigPathScope::ConfigPathScope(wxConfigBase& config, const wxString& path)
    : config_(config), old_(config.GetPath().utf8_string()) {
    config_.SetPath(path);
}

ConfigPathScope::~ConfigPathScope() {
    config_.SetPath(wxString::FromUTF8(old_));
}

} // namespace vz3dsuite
