// The tool windows' places by the programs' one placement rule (platform/window_place.h): the
// toolkit's side of it, and the hold on a place until the window manager has mapped the window.
#include "vz3dsuite/secondary_placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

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

// What a new window must leave in view of another window's title bar where the screen is too
// crowded to leave all of it: at least its first letters and room for the pointer, and
// where it can, a few words.
constexpr int kTitleLeast = 48;
constexpr int kTitleKept = 100;
// The step between the places tried where the screen is crowded.
constexpr int kCrowdedStep = 30;

platform::WindowRect HeadOf(const platform::WindowRect& window) {
    return {window.x, window.y, window.width, std::min(window.height, kWindowHeadHeight)};
}

long long Overlap(const platform::WindowRect& a, const platform::WindowRect& b) {
    if (!a.intersects(b))
        return 0;
    return static_cast<long long>(std::min(a.right(), b.right()) - std::max(a.x, b.x)) *
           (std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y));
}

// The widest run of the columns of `band` that no window of `windows` reaches into.
int WidestInView(const platform::WindowRect& band,
                 const std::vector<const platform::WindowRect*>& windows) {
    std::vector<std::pair<int, int>> hidden;
    for (const platform::WindowRect* w : windows)
        if (w->intersects(band))
            hidden.emplace_back(std::max(w->x, band.x), std::min(w->right(), band.right()));
    std::sort(hidden.begin(), hidden.end());
    int widest = 0, from = band.x;
    for (const auto& [left, right] : hidden) {
        widest = std::max(widest, left - from);
        from = std::max(from, right);
    }
    return std::max(widest, band.right() - from);
}

// What a place costs where the screen has no place that leaves every title bar free, compared
// field by field: the owner's bars, the other windows whose title bar it leaves less than
// kTitleLeast of (where they showed more), those it hides more than half of, how much it takes
// of what the others showed of their title bars up to kTitleKept, how much shorter than the
// rule's place it is, the area it hides and how far it lies from the rule's own place.
struct Crowding {
    bool coversBars = false;
    int titlesLost = 0;
    int mostlyHidden = 0;
    long long titleTaken = 0;
    int cut = 0;
    long long hidden = 0;
    long long distance = 0;

    bool operator<(const Crowding& o) const {
        return std::tie(coversBars, titlesLost, mostlyHidden, titleTaken, cut, hidden, distance) <
               std::tie(o.coversBars, o.titlesLost, o.mostlyHidden, o.titleTaken, o.cut, o.hidden,
                        o.distance);
    }
    bool clear() const { return titlesLost == 0 && mostlyHidden == 0 && titleTaken == 0; }
};

// The place lies on top of all `others`; `maybeAbove` tells which of them may lie above which.
Crowding CrowdingOf(const platform::WindowOwner& owner, const platform::WindowRect& place,
                    const std::vector<platform::WindowRect>& others,
                    const StackingGuess& maybeAbove, const platform::WindowRect& rulePlace) {
    Crowding cost;
    cost.coversBars = platform::covers_owner_bars(owner, place);
    for (size_t i = 0; i < others.size(); ++i) {
        const platform::WindowRect& other = others[i];
        std::vector<const platform::WindowRect*> above;
        for (size_t j = 0; j < others.size(); ++j)
            if (j != i && maybeAbove[i][j])
                above.push_back(&others[j]);
        const int before = WidestInView(HeadOf(other), above);
        above.push_back(&place);
        const int after = WidestInView(HeadOf(other), above);
        cost.titlesLost += after < kTitleLeast && after < before ? 1 : 0;
        cost.titleTaken += std::max(0, std::min(before, kTitleKept) - after);
        const long long hidden = Overlap(place, other);
        cost.mostlyHidden +=
            hidden * 2 > static_cast<long long>(other.width) * other.height ? 1 : 0;
        cost.hidden += hidden;
    }
    cost.cut = std::max(0, rulePlace.height - place.height);
    cost.distance = std::abs(static_cast<long long>(place.x) - rulePlace.x) +
                    std::abs(static_cast<long long>(place.y) - rulePlace.y);
    return cost;
}

// The rule's place, unless it takes most of another window or so much of another's title bar
// that too little of it shows (the rule's cascade on a crowded screen): then the place below the
// owner's bars, at steps across and down the work area, that costs least (Crowding).
platform::WindowRect CrowdedPlace(const platform::WindowOwner& owner,
                                  const platform::WindowRect& rulePlace,
                                  const std::vector<platform::WindowRect>& others,
                                  const StackingGuess& maybeAbove) {
    Crowding best = CrowdingOf(owner, rulePlace, others, maybeAbove, rulePlace);
    if (best.clear())
        return rulePlace;
    const platform::WindowRect& area = owner.work_area;
    const int top = std::clamp(std::max(owner.content_top, area.y), area.y, area.bottom());
    const int width = rulePlace.width, height = rulePlace.height;
    // Down to a third of the free height: shorter where that keeps the others' titles in view.
    const int shortest = std::min(height, std::max(3 * kCrowdedStep, (area.bottom() - top) / 3));
    platform::WindowRect chosen = rulePlace;
    for (int y = top; std::min(height, area.bottom() - y) >= shortest; y += kCrowdedStep)
        for (int x = area.x;; x = std::min(x + kCrowdedStep, area.right() - width)) {
            const platform::WindowRect place{x, y, width, std::min(height, area.bottom() - y)};
            const Crowding cost = CrowdingOf(owner, place, others, maybeAbove, rulePlace);
            if (cost < best) {
                best = cost;
                chosen = place;
            }
            if (x >= area.right() - width)
                break;
        }
    return chosen;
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
    const platform::WindowOwner rulesOwner = OwnerOf(owner);
    const std::vector<platform::WindowRect> rects = RectsOf(others);
    return WxRectOf(CrowdedPlace(
        rulesOwner,
        platform::tool_window_place(rulesOwner, size.x, size.y, rects, kWindowHeadHeight), rects,
        maybeAbove));
}

wxRect SecondaryWindowRect(const OwnerPlace& owner, const wxSize& size,
                           const std::vector<wxRect>& others) {
    StackingGuess inOrder(others.size(), std::vector<bool>(others.size(), false));
    for (size_t i = 0; i < others.size(); ++i)
        for (size_t j = i + 1; j < others.size(); ++j)
            inOrder[i][j] = true;
    return SecondaryWindowRect(owner, size, others, inOrder);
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
    std::vector<std::pair<Raised, const wxWindow*>> shown;
    for (const wxWindow* w : wxTopLevelWindows)
        if (w != &owner && w != &window && w->IsShown()) {
            const auto at = RaiseOrder().find(w);
            shown.emplace_back(at == RaiseOrder().end() ? Raised{} : at->second, w);
        }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first.shown < b.first.shown; });
    std::vector<wxRect> others;
    StackingGuess maybeAbove(shown.size(), std::vector<bool>(shown.size(), false));
    for (size_t i = 0; i < shown.size(); ++i) {
        others.push_back(shown[i].second->GetScreenRect());
        for (size_t j = 0; j < shown.size(); ++j)
            maybeAbove[i][j] = shown[j].first.shown > shown[i].first.shown ||
                               shown[j].first.active > shown[i].first.active;
    }
    return {others, maybeAbove};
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

// A window moved before it is shown is sometimes mapped where the window manager would put it
// (seen with openbox on a loaded machine: at 0,0 or at the top of the screen over the main bars),
// as if the move had come too late; a window made anew at each opening (the histogram) then
// stands where it was first mapped. And a window whose maker sizes it after it was placed (the
// help window) may no longer fit where it stands. Until it reports the place it was given or one
// that fits, it is placed again by the rule with the size it has then (its frame included), a
// few times at most; after that, moves are the user's.
void HoldPlaceUntilMapped(const wxTopLevelWindow& owner, wxTopLevelWindow& window, int barsBottom,
                          const wxRect& given) {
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
    const auto check = [&owner, &window, barsBottom, corrections, intended, settled,
                        stood](wxEvent& event) {
        event.Skip();
        if (*corrections <= 0 || !window.IsShown())
            return;
        if (settled()) {
            *stood = true;
            return;
        }
        if (*stood && event.GetEventType() != wxEVT_SIZE)
            return;
        if (*stood)
            *corrections = std::min(*corrections, 1);
        --*corrections;
        window.CallAfter([&owner, &window, barsBottom, intended, settled] {
            if (settled())
                return;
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
