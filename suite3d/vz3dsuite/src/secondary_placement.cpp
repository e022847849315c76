// The tool windows' places by the programs' one placement rule (platform/window_place.h): the
// toolkit's side of it, and the hold on a place until the window manager has mapped the window.
#include "vz3dsuite/secondary_placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "platform/window_place.h"

namespace vz3dsuite {

namespace {

platform::WindowRect RectOf(const wxRect& r) {
    return {r.x, r.y, r.width, r.height};
}

wxRect WxRectOf(const platform::WindowRect& r) {
    return wxRect(r.x, r.y, r.width, r.height);
}

platform::WindowOwner OwnerOf(const OwnerPlace& owner) {
    return {RectOf(owner.frame), owner.clientTop, RectOf(owner.screen)};
}

std::vector<platform::WindowRect> RectsOf(const std::vector<wxRect>& windows) {
    std::vector<platform::WindowRect> rects;
    rects.reserve(windows.size());
    for (const wxRect& w : windows)
        rects.push_back(RectOf(w));
    return rects;
}

// Moves the window to `place`, and sizes it to it where the rule made it smaller.
void PutAt(wxTopLevelWindow& window, const wxRect& place) {
    if (window.GetSize() == place.GetSize())
        window.Move(place.GetPosition());
    else
        window.SetSize(place);
}

} // namespace

bool CoversOwnerBars(const OwnerPlace& owner, const wxRect& window) {
    return platform::covers_owner_bars(OwnerOf(owner), RectOf(window));
}

wxRect SecondaryWindowRect(const OwnerPlace& owner, const wxSize& size,
                           const std::vector<wxRect>& others, const StackingGuess& maybeAbove) {
    return WxRectOf(platform::stacked_tool_window_place(
        OwnerOf(owner), size.x, size.y, {RectsOf(others), maybeAbove}, kWindowHeadHeight));
}

wxRect SecondaryWindowRect(const OwnerPlace& owner, const wxSize& size,
                           const std::vector<wxRect>& others) {
    // Bottom to top.
    return WxRectOf(platform::stacked_tool_window_place(OwnerOf(owner), size.x, size.y,
                                                        {RectsOf(others), {}}, kWindowHeadHeight));
}

wxPoint SecondaryWindowPlace(const OwnerPlace& owner, const wxSize& size,
                             const std::vector<wxRect>& others) {
    return SecondaryWindowRect(owner, size, others).GetPosition();
}

bool PlaceFits(const OwnerPlace& owner, const wxRect& window, const std::vector<wxRect>& others) {
    return platform::window_place_fits(OwnerOf(owner), RectOf(window), RectsOf(others),
                                       kWindowHeadHeight);
}

OwnerPlace OwnerPlaceOf(const wxTopLevelWindow& owner, int barsBottom) {
    OwnerPlace place;
    place.frame = owner.GetScreenRect();
    place.clientTop = std::max(owner.ClientToScreen(wxPoint(0, 0)).y, barsBottom);
    const int display = wxDisplay::GetFromWindow(&owner);
    place.screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    return place;
}

namespace {

// When each placed window was last shown or raised by the program, and when it was last
// activated (a click raises it; the focus the window manager hands on when a window closes does
// not): two guesses at the order in which the window manager stacks them.
struct Raised {
    unsigned long shown = 0;
    unsigned long active = 0;
};

std::map<const wxWindow*, Raised>& RaiseOrder() {
    static std::map<const wxWindow*, Raised> order;
    return order;
}

unsigned long NextStamp() {
    static unsigned long count = 0;
    return ++count;
}

void MarkRaised(const wxWindow& window) {
    const unsigned long now = NextStamp();
    RaiseOrder()[&window] = {now, now};
}

void TrackRaises(wxTopLevelWindow& window) {
    if (RaiseOrder().count(&window) != 0)
        return;
    MarkRaised(window);
    window.Bind(wxEVT_ACTIVATE, [&window](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive())
            RaiseOrder()[&window].active = NextStamp();
    });
    window.Bind(wxEVT_DESTROY, [&window](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == &window)
            RaiseOrder().erase(&window);
    });
}

// The other shown windows, lowest first by either guess, and which may lie above which.
std::pair<std::vector<wxRect>, StackingGuess> OthersAndStacking(const wxTopLevelWindow& owner,
                                                                const wxTopLevelWindow& window) {
    std::vector<platform::StampedWindow> shown;
    for (const wxWindow* w : wxTopLevelWindows)
        if (w != &owner && w != &window && w->IsShown()) {
            const auto at = RaiseOrder().find(w);
            const Raised raised = at == RaiseOrder().end() ? Raised{} : at->second;
            shown.push_back({RectOf(w->GetScreenRect()), raised.shown, raised.active});
        }
    platform::StackedWindows stack = platform::stacked_by_stamps(std::move(shown));
    std::vector<wxRect> others;
    for (const platform::WindowRect& r : stack.windows)
        others.push_back(WxRectOf(r));
    return {others, std::move(stack.may_lie_above)};
}

} // namespace

std::vector<wxRect> OtherShownWindows(const wxTopLevelWindow& owner,
                                      const wxTopLevelWindow& window) {
    return OthersAndStacking(owner, window).first;
}

void MarkToolWindowRaised(const wxTopLevelWindow& window) {
    if (RaiseOrder().count(&window) != 0)
        MarkRaised(window);
}

namespace {

// The hold each window is under now: a window shown again is held anew, and the hold of an
// earlier showing, with its own given place, must no longer move it.
std::map<const wxWindow*, std::shared_ptr<int>>& CurrentHolds() {
    static std::map<const wxWindow*, std::shared_ptr<int>> holds;
    return holds;
}

// A window moved before it is shown is sometimes mapped where the window manager would put it
// (seen with openbox on a loaded machine: at 0,0 or at the top of the screen over the main bars),
// as if the move had come too late; a window made anew at each opening (the histogram) then
// stands where it was first mapped. And a window whose maker sizes it after it was placed (the
// help window) may no longer fit where it stands. Until it reports the place it was given or one
// that fits, it is placed again by the rule with the size it has then (its frame included), a
// few times at most; after that, moves are the user's.
void HoldPlaceUntilMapped(const wxTopLevelWindow& owner, wxTopLevelWindow& window, int barsBottom,
                          const wxRect& given) {
    auto& current = CurrentHolds()[&window];
    if (!current) {
        window.Bind(wxEVT_DESTROY, [&window](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == &window)
                CurrentHolds().erase(&window);
        });
    }
    current = std::make_shared<int>(0);
    const std::weak_ptr<int> hold = current;
    const auto retired = [hold] { return hold.expired(); };
    auto corrections = std::make_shared<int>(3);
    auto intended = std::make_shared<wxRect>(given);
    const auto settled = [&owner, &window, barsBottom, intended] {
        const wxRect now = window.GetScreenRect();
        return now == *intended ||
               PlaceFits(OwnerPlaceOf(owner, barsBottom), now, OtherShownWindows(owner, window));
    };
    // Once it stood where it was given, a move is the user's; a change of size is not: the
    // window manager frames a dialog shown again only after it is mapped, and until then the
    // toolkit counts it without its frame, smaller than the screen shows it.
    auto stood = std::make_shared<bool>(false);
    // On a busy machine several moves and sizes arrive before the placing runs once: they ask
    // for one placing, and only a placing done counts against the few.
    auto pending = std::make_shared<bool>(false);
    // While the window manager maps it the toolkit passes through sizes far smaller than the
    // window (a few pixels, its frame alone): placed with such a size it would stand where the
    // rule puts a tiny window, near an edge, and reach past the screen once whole again. Only
    // the size it was given or a larger one (its frame added) is placed; a window sized down
    // after it stood was sized by the user.
    const auto shrunk = [&window, intended] {
        const wxSize now = window.GetSize();
        return now.x < intended->width || now.y < intended->height;
    };
    const auto check = [&owner, &window, barsBottom, corrections, intended, settled, stood, pending,
                        retired, shrunk](wxEvent& event) {
        event.Skip();
        if (retired() || *corrections <= 0 || *pending || !window.IsShown() || shrunk())
            return;
        if (settled()) {
            *stood = true;
            return;
        }
        if (*stood && event.GetEventType() != wxEVT_SIZE)
            return;
        if (*stood)
            *corrections = std::min(*corrections, 1);
        *pending = true;
        window.CallAfter([&owner, &window, barsBottom, corrections, intended, settled, pending,
                          retired, shrunk] {
            *pending = false;
            if (retired() || shrunk() || settled())
                return;
            --*corrections;
            const auto [others, maybeAbove] = OthersAndStacking(owner, window);
            *intended = SecondaryWindowRect(OwnerPlaceOf(owner, barsBottom), window.GetSize(),
                                            others, maybeAbove);
            PutAt(window, *intended);
        });
    };
    window.Bind(wxEVT_MOVE, check);
    window.Bind(wxEVT_SIZE, check);
}

} // namespace

void PlaceSecondaryWindow(const wxTopLevelWindow& owner, wxTopLevelWindow& window, int barsBottom) {
    const OwnerPlace place = OwnerPlaceOf(owner, barsBottom);
    const auto [others, maybeAbove] = OthersAndStacking(owner, window);
    // The toolkit's default position, before the window manager has placed the window.
    const bool unplaced = window.GetPosition() == wxDefaultPosition;
    if (unplaced || !PlaceFits(place, window.GetScreenRect(), others))
        PutAt(window, SecondaryWindowRect(place, window.GetSize(), others, maybeAbove));
    TrackRaises(window);
    MarkRaised(window); // shown or raised on top of the others now
    // Held whether it moved or not: the window manager may still map it elsewhere.
    if (!window.IsShown())
        HoldPlaceUntilMapped(owner, window, barsBottom, window.GetScreenRect());
}

} // namespace vz3dsuite
