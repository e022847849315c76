// The secondary windows' first place: beside the main frame, or over it below its bars.
#include "vz3dsuite/secondary_placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace vz3dsuite {

namespace {

int Clamped(int v, int low, int high) {
    return std::max(low, std::min(v, high));
}

} // namespace

bool CoversOwnerBars(const OwnerPlace& owner, const wxRect& window) {
    const int barsHeight = owner.clientTop - owner.frame.GetTop();
    if (barsHeight <= 0)
        return false;
    const wxRect bars(owner.frame.GetLeft(), owner.frame.GetTop(), owner.frame.GetWidth(),
                      barsHeight);
    return bars.Intersects(window);
}

wxPoint SecondaryWindowPlace(const OwnerPlace& owner, const wxSize& size) {
    const wxRect& area = owner.screen;
    const int top = Clamped(owner.frame.GetTop(), area.GetTop(),
                            std::max(area.GetTop(), area.GetBottom() + 1 - size.y));
    if (owner.frame.GetRight() + 1 + size.x <= area.GetRight() + 1)
        return {owner.frame.GetRight() + 1, top};
    if (owner.frame.GetLeft() - size.x >= area.GetLeft())
        return {owner.frame.GetLeft() - size.x, top};
    // No room beside it: over the main frame at its right edge, below its bars, or above the
    // frame when the screen ends below them.
    const int right = std::min(owner.frame.GetRight(), area.GetRight());
    const int x = Clamped(right + 1 - size.x, area.GetLeft(),
                          std::max(area.GetLeft(), area.GetRight() + 1 - size.x));
    if (owner.clientTop + size.y > area.GetBottom() + 1 &&
        owner.frame.GetTop() - size.y >= area.GetTop())
        return {x, owner.frame.GetTop() - size.y};
    const int y = Clamped(owner.clientTop, area.GetTop(),
                          std::max(area.GetTop(), area.GetBottom() + 1 - size.y));
    return {x, y};
}

void PlaceSecondaryWindow(const wxTopLevelWindow& owner, wxTopLevelWindow& window) {
    OwnerPlace place;
    place.frame = owner.GetScreenRect();
    place.clientTop = owner.ClientToScreen(wxPoint(0, 0)).y;
    const int display = wxDisplay::GetFromWindow(&owner);
    place.screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // The toolkit's default position, before the window manager has placed the window.
    const bool unplaced = window.GetPosition() == wxDefaultPosition;
    if (!unplaced && !CoversOwnerBars(place, window.GetScreenRect()))
        return;
    wxPoint at = SecondaryWindowPlace(place, window.GetSize());
    // Another of the owner's windows that opened there already would be hidden whole: a step
    // down and to the left, as far as the screen allows.
    auto taken = [&](const wxPoint& p) {
        for (const wxWindow* child : owner.GetChildren())
            if (child != &window && child->IsTopLevel() && child->IsShown() &&
                child->GetPosition() == p)
                return true;
        return false;
    };
    const wxSize size = window.GetSize();
    for (int step = 0; step < 8 && taken(at); ++step)
        at = wxPoint(std::max(place.screen.GetLeft(), at.x - 30),
                     std::min(at.y + 30, std::max(place.screen.GetTop(),
                                                  place.screen.GetBottom() + 1 - size.y)));
    window.Move(at);
}

} // namespace vz3dsuite
