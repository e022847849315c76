#pragma once
// Where the main frame's tool windows (the map windows, the 3D views, the histograms, the help
// window, the conveyer control) open. A window goes beside the main frame where the screen has
// room for it (right, else left, else above or below it), else over the main frame just below
// its bars; among those places it takes one clear of the program's other windows, and where the
// screen has none, the one that covers none of their title and menu bars and as little of them
// as it can. A place kept from before stays when it lies wholly on the screen, leaves the main
// frame's bars free and covers no other window.
//
// GUI thread only.
#include <vector>

#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace vz3dsuite {

// The main frame as the placement sees it: its outer rectangle on the screen, the screen row
// where its client area starts (below the menu bar and every tool row), and the screen's free
// area.
struct OwnerPlace {
    wxRect frame;
    int clientTop = 0;
    wxRect screen;
};

// The band at the top of a window that another must leave in view: its title and menu bars.
inline constexpr int kWindowHeadHeight = 60;

// Whether a window at `window` (outer rectangle) covers part of the owner's title, menu and
// tool bars.
bool CoversOwnerBars(const OwnerPlace& owner, const wxRect& window);
// The top-left corner for a window of outer size `size` by the rule above; `others` are the
// outer rectangles of the windows it should stay clear of.
wxPoint SecondaryWindowPlace(const OwnerPlace& owner, const wxSize& size,
                             const std::vector<wxRect>& others = {});
// Whether a window may stay at `window`: wholly on the screen, clear of the owner's bars and of
// every one of `others`.
bool PlaceFits(const OwnerPlace& owner, const wxRect& window, const std::vector<wxRect>& others);

// `owner` as the placement sees it; `barsBottom` is the screen row below its last tool row when
// that lies inside its client area (-1: the client area starts below the bars).
OwnerPlace OwnerPlaceOf(const wxTopLevelWindow& owner, int barsBottom = -1);
// The outer rectangles of the program's shown top-level windows but `owner` and `window`.
std::vector<wxRect> OtherShownWindows(const wxTopLevelWindow& owner,
                                      const wxTopLevelWindow& window);

// Moves `window`, not yet shown, by the rule unless the place it has (kept from before) fits;
// a window at the toolkit's default position has no place yet.
void PlaceSecondaryWindow(const wxTopLevelWindow& owner, wxTopLevelWindow& window,
                          int barsBottom = -1);

} // namespace vz3dsuite
