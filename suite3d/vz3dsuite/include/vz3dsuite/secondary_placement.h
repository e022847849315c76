#pragma once
// Where the main frame's tool windows (the map windows, the 3D views, the histograms, the help
// window, the conveyer control) open, by the programs' one placement rule
// (platform/window_place.h) in the toolkit's rectangles: beside the main frame where the screen
// has room, else over it below its bars; clear of the program's other windows where there is a
// place, else leaving their title and menu bars in view, else in a cascade below the bars; sized
// down to the free space where it is smaller than the window. A place kept from before stays
// when it lies wholly on the screen and leaves the main frame's bars and the other windows' title
// and menu bars free.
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
// Which of a list of windows may lie above which: [i][j] when window j may lie above window i.
using StackingGuess = std::vector<std::vector<bool>>;

// The outer rectangle for a window of outer size `size` by the rule above (its size, or smaller
// where the free space is); `others` are the outer rectangles of the program's other windows,
// bottom to top (or as `maybeAbove` tells). Where the screen is too crowded for a place that
// leaves every title and menu bar free, the place leaves of each what showed of it, or at least
// enough to read and take, and hides most of none where it can.
wxRect SecondaryWindowRect(const OwnerPlace& owner, const wxSize& size,
                           const std::vector<wxRect>& others = {});
wxRect SecondaryWindowRect(const OwnerPlace& owner, const wxSize& size,
                           const std::vector<wxRect>& others, const StackingGuess& maybeAbove);
// Its top-left corner.
wxPoint SecondaryWindowPlace(const OwnerPlace& owner, const wxSize& size,
                             const std::vector<wxRect>& others = {});
// Whether a window may stay at `window`: wholly on the screen, clear of the owner's bars and of
// the title and menu bars of every one of `others`.
bool PlaceFits(const OwnerPlace& owner, const wxRect& window, const std::vector<wxRect>& others);

// `owner` as the placement sees it; `barsBottom` is the screen row below its last tool row when
// that lies inside its client area (-1: the client area starts below the bars).
OwnerPlace OwnerPlaceOf(const wxTopLevelWindow& owner, int barsBottom = -1);
// The outer rectangles of the program's shown top-level windows but `owner` and `window`, bottom
// to top as far as the program can tell (the placed windows in the order it last showed or raised
// them, above the others).
std::vector<wxRect> OtherShownWindows(const wxTopLevelWindow& owner,
                                      const wxTopLevelWindow& window);
// Tells the placement that a placed window was raised above the others.
void MarkToolWindowRaised(const wxTopLevelWindow& window);

// Moves `window` (and sizes it down where the rule says so) unless the place it has (kept from
// before) fits; a window at the toolkit's default position has no place yet. A window not shown
// yet is placed again once it is mapped where it does not fit.
void PlaceSecondaryWindow(const wxTopLevelWindow& owner, wxTopLevelWindow& window,
                          int barsBottom = -1);

} // namespace vz3dsuite
