#include "vz3dsuite/user_config.h"

#include <system_error>

#include <wx/app.h>
#include <wx/fileconf.h>

#include "platform/settings.h"

namespace vz3dsuite {

namespace {

wxString Native(const std::filesystem::path& path) {
    return wxString::FromUTF8(path.string());
}

} // namespace

std::filesystem::path UserConfigFile(const std::string& application) {
    return platform::SettingsStore::user_folder() / (application + ".ini");
}

std::filesystem::path SystemConfigFile(const std::string& application) {
    return platform::SettingsStore::system_folder() / (application + ".ini");
}

void InstallUserConfig(const wxString& application, const wxString& vendor) {
    const std::string name = application.utf8_string();
    const std::filesystem::path user = UserConfigFile(name);
    // The folder must exist for the first save; a folder that cannot be made shows when the
    // store is written (the toolkit logs it), not here.
    std::error_code ec;
    std::filesystem::create_directories(user.parent_path(), ec);
    auto* config =
        new wxFileConfig(application, vendor, Native(user), Native(SystemConfigFile(name)),
                         wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    delete wxConfigBase::Set(config);
    wxConfigBase::DontCreateOnDemand();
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
