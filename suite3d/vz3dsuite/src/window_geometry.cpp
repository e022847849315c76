// Window places stored and restored under their names in the per-user configuration.
#include "vz3dsuite/window_geometry.h"

#include <algorithm>
#include <memory>

#include <wx/config.h>
#include <wx/display.h>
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

// The work area of the screen that shows the middle of `wanted`, else of the window's screen.
wxRect WorkAreaFor(const wxRect& wanted, const wxWindow& window) {
    int display = wxDisplay::GetFromPoint(wanted.GetPosition() + wanted.GetSize() / 2);
    if (display == wxNOT_FOUND)
        display = wxDisplay::GetFromWindow(&window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

} // namespace

wxRect FitToWorkArea(const wxRect& window, const wxRect& area) {
    wxRect fitted = window;
    fitted.width = std::max(1, std::min(window.width, area.width));
    fitted.height = std::max(1, std::min(window.height, area.height));
    fitted.x = std::clamp(window.x, area.x, std::max(area.x, area.GetRight() + 1 - fitted.width));
    fitted.y = std::clamp(window.y, area.y, std::max(area.y, area.GetBottom() + 1 - fitted.height));
    return fitted;
}

std::optional<wxSize> StoredWindowSize(const wxString& name) {
    wxConfigBase& config = UserConfig();
    ConfigPathScope scope(config, GroupOf(name));
    long width = -1, height = -1;
    const bool has_width = config.Read(kWidth, &width);
    const bool has_height = config.Read(kHeight, &height);
    if (!has_width || !has_height)
        return std::nullopt;
    return wxSize(static_cast<int>(width), static_cast<int>(height));
}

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

namespace {

// The stored place of `name`, with what another screen (a larger one, or one of several) left
// brought onto this one; nothing when neither size nor position is stored.
struct StoredPlace {
    std::optional<wxSize> size;
    std::optional<wxPoint> position;
    wxRect fitted;
};

std::optional<StoredPlace> FittedStoredPlace(const wxString& name, const wxTopLevelWindow& window) {
    StoredPlace place{StoredWindowSize(name), StoredWindowPosition(name), {}};
    if (!place.size && !place.position)
        return std::nullopt;
    const wxRect wanted(place.position.value_or(window.GetPosition()),
                        place.size.value_or(window.GetSize()));
    place.fitted = FitToWorkArea(wanted, WorkAreaFor(wanted, window));
    return place;
}

} // namespace

void RestoreWindowGeometry(const wxString& name, wxTopLevelWindow* window) {
    const std::optional<StoredPlace> place = FittedStoredPlace(name, *window);
    if (!place)
        return;
    const auto& [size, position, fitted] = *place;
    if (size)
        window->SetSize(-1, -1, fitted.width, fitted.height, wxSIZE_AUTO);
    if (position)
        window->SetSize(fitted.x, fitted.y, -1, -1, wxSIZE_USE_EXISTING);
}

void RestoreFirstWindowGeometry(const wxString& name, wxTopLevelWindow* window) {
    const std::optional<StoredPlace> place = FittedStoredPlace(name, *window);
    if (!place)
        return;
    const auto& [size, position, fitted] = *place;
    if (position)
        window->SetSize(fitted.x, fitted.y, -1, -1, wxSIZE_USE_EXISTING);
    if (!size)
        return;
    // Before the program's first window is shown the toolkit does not know the window
    // manager's frame, and an outer size set then makes it hold the window back until the
    // frame is told and lay it out once at a size of one pixel (GTK's warnings at each start).
    // A client size shows it at once; it counts the bars the toolkit knows, and when the frame
    // is told and the toolkit widens the window by it, the outer size is set once more.
    const wxSize around = window->GetSize() - window->GetClientSize();
    window->SetClientSize(fitted.GetSize() - around);
    // The window manager may have moved a window that grew past the screen's edge: the stored
    // place comes back with the size.
    const wxRect again = position ? fitted : wxRect(wxDefaultPosition, fitted.GetSize());
    auto frameTold = std::make_shared<bool>(false);
    window->Bind(wxEVT_SIZE, [window, around, again, frameTold](wxSizeEvent& event) {
        event.Skip();
        if (*frameTold || window->GetSize() - window->GetClientSize() == around)
            return;
        *frameTold = true;
        if (!window->IsMaximized() && !window->IsFullScreen())
            window->CallAfter([window, again] {
                window->SetSize(again.x, again.y, again.width, again.height, wxSIZE_AUTO);
            });
    });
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
