// Window places stored and restored under their names in the per-user configuration.
#include "vz3dsuite/window_geometry.h"

#include <wx/config.h>
#include <wx/toplevel.h>

#include "vz3dsuite/user_config.h"

namespace vz3dsuite {

namespace {

const wxString kWindows = "/Windows";
const wxString kX = "x";
const wxString kY = "y";
const wxString kWidth = "width";
const wxString kHeight = "height";

wxString GroupOf(const wxString& name) {
    return kWindows + "/" + name;
}

} // namespace

std::optional<wxPoint> StoredWindowPosition(const wxString& name) {
    wxConfigBase& config = UserConfig();
    ConfigPathScope scope(config, GroupOf(name));
    long x = 0, y = 0;
    const bool has_x = config.Read(kX, &x);
    const bool has_y = config.Read(kY, &y);
    if (!has_x || !has_y)
        return std::nullopt;
    return wxPoint(static_cast<int>(x), static_cast<int>(y));
}

void RestoreWindowGeometry(const wxString& name, wxTopLevelWindow* window) {
    {
        wxConfigBase& config = UserConfig();
        ConfigPathScope scope(config, GroupOf(name));
        long width = -1, height = -1;
        const bool has_width = config.Read(kWidth, &width);
        const bool has_height = config.Read(kHeight, &height);
        if (has_width && has_height)
            window->SetSize(-1, -1, static_cast<int>(width), static_cast<int>(height), wxSIZE_AUTO);
    }
    if (const auto position = StoredWindowPosition(name))
        window->SetSize(position->x, position->y, -1, -1, wxSIZE_USE_EXISTING);
}

void SaveWindowGeometry(const wxString& name, wxTopLevelWindow* window) {
    if (window->IsIconized())
        return;
    wxConfigBase& config = UserConfig();
    {
        ConfigPathScope scope(config, GroupOf(name));
        const wxPoint position = window->GetPosition();
        const wxSize size = window->GetSize();
        config.Write(kX, static_cast<long>(position.x));
        config.Write(kY, static_cast<long>(position.y));
        config.Write(kWidth, static_cast<long>(size.x));
        config.Write(kHeight, static_cast<long>(size.y));
    }
    config.Flush();
}

} // namespace vz3dsuite
