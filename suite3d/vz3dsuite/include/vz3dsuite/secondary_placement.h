#pragma once
// Where the main frame's secondary windows (the map windows, the 3D views, the histograms) open.
// A window that has no place of its own yet, or whose place would cover the main frame's menu and
// tool bars, goes beside the main frame where the screen has room for it (right, else left),
// else over the main frame at its right edge, just below its bars (above the frame when the
// screen ends too soon below them). Such a window floats on the main frame (its style), so that
// a click on the main frame does not put it behind.
//
// GUI thread only.
#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace vz3dsuite {

// The main frame as the placement sees it: its outer rectangle on the screen, the screen row
// where its client area starts (below the menu and tool bars), and the screen's free area.
struct OwnerPlace {
    wxRect frame;
    int clientTop = 0;
    wxRect screen;
};

// Whether a window at `window` (outer rectangle) covers part of the owner's title, menu and
// tool bars.
bool CoversOwnerBars(const OwnerPlace& owner, const wxRect& window);
// The top-left corner for a window of outer size `size` by the rule above.
wxPoint SecondaryWindowPlace(const OwnerPlace& owner, const wxSize& size);

// Moves `window`, not yet shown, by the rule when it has no place of its own (the toolkit's
// default position) or its place covers the owner's bars; a place kept from before that covers
// nothing stays. Where another window of the owner already stands, it goes a step aside.
void PlaceSecondaryWindow(const wxTopLevelWindow& owner, wxTopLevelWindow& window);

} // namespace vz3dsuite
