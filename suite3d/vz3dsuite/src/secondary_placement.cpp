// The tool windows' places: beside the main frame, or over it below its bars, clear of the
// program's other windows where the screen has room.
#include "vz3dsuite/secondary_placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

namespace vz3dsuite {

namespace {

int Clamped(int v, int low, int high) {
    return std::max(low, std::min(v, high));
}

long long OverlapArea(const wxRect& a, const wxRect& b) {
    const wxRect both = a.Intersect(b);
    return both.IsEmpty() ? 0 : static_cast<long long>(both.width) * both.height;
}

wxRect HeadOf(const wxRect& window) {
    return wxRect(window.x, window.y, window.width, std::min(window.height, kWindowHeadHeight));
}

// Where a place lies against the main frame, best first.
enum class Side { right, left, aboveOrBelow, over };

// What a candidate place costs, compared field by field: the bars first, then the other
// windows' heads, how much of them it hides, the side it takes and how far it lies from that
// side's best place.
struct Cost {
    bool coversBars = false;
    int headsCovered = 0;
    long long hidden = 0;
    Side side = Side::over;
    long long distance = 0;

    bool operator<(const Cost& other) const {
        return std::tie(coversBars, headsCovered, hidden, side, distance) <
               std::tie(other.coversBars, other.headsCovered, other.hidden, other.side,
                        other.distance);
    }
};

Cost CostOf(const OwnerPlace& owner, const wxRect& place, const std::vector<wxRect>& others) {
    const wxRect& frame = owner.frame;
    const wxRect& area = owner.screen;
    Cost cost;
    cost.coversBars = CoversOwnerBars(owner, place);
    for (const wxRect& other : others) {
        cost.headsCovered += place.Intersects(HeadOf(other)) ? 1 : 0;
        cost.hidden += OverlapArea(place, other);
    }
    // The right edge of the main frame as far as the screen shows it.
    const int alignedRight = std::min(frame.GetRight(), area.GetRight()) + 1 - place.width;
    wxPoint best;
    if (!place.Intersects(frame)) {
        if (place.GetLeft() > frame.GetRight()) {
            cost.side = Side::right;
            best = {frame.GetRight() + 1, frame.GetTop()};
        } else if (place.GetRight() < frame.GetLeft()) {
            cost.side = Side::left;
            best = {frame.GetLeft() - place.width, frame.GetTop()};
        } else {
            cost.side = Side::aboveOrBelow;
            best = {alignedRight, place.GetTop() < frame.GetTop() ? frame.GetTop() - place.height
                                                                  : frame.GetBottom() + 1};
        }
    } else {
        cost.side = Side::over;
        best = {alignedRight, owner.clientTop};
    }
    cost.distance = std::abs(static_cast<long long>(place.x) - best.x) +
                    std::abs(static_cast<long long>(place.y) - best.y);
    return cost;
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

wxPoint SecondaryWindowPlace(const OwnerPlace& owner, const wxSize& size,
                             const std::vector<wxRect>& others) {
    const wxRect& frame = owner.frame;
    const wxRect& area = owner.screen;
    // The places worth trying: against the main frame's edges, its bars, the screen's edges and
    // the other windows' edges; the best of them lies at one of these columns and rows.
    std::vector<int> xs{
        frame.GetRight() + 1, frame.GetLeft() - size.x,
        frame.GetLeft(),      std::min(frame.GetRight(), area.GetRight()) + 1 - size.x,
        area.GetLeft(),       area.GetRight() + 1 - size.x};
    std::vector<int> ys{frame.GetTop(),        owner.clientTop, frame.GetTop() - size.y,
                        frame.GetBottom() + 1, area.GetTop(),   area.GetBottom() + 1 - size.y};
    for (const wxRect& other : others) {
        xs.insert(xs.end(), {other.GetLeft() - size.x, other.GetRight() + 1, other.GetLeft(),
                             other.GetRight() + 1 - size.x});
        ys.insert(ys.end(), {other.GetTop() - size.y, other.GetBottom() + 1, other.GetTop(),
                             other.GetBottom() + 1 - size.y});
    }
    const auto onScreen = [](std::vector<int>& values, int low, int high) {
        for (int& v : values)
            v = Clamped(v, low, std::max(low, high));
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    };
    onScreen(xs, area.GetLeft(), area.GetRight() + 1 - size.x);
    onScreen(ys, area.GetTop(), area.GetBottom() + 1 - size.y);
    wxPoint best(xs.front(), ys.front());
    Cost bestCost = CostOf(owner, wxRect(best, size), others);
    for (int x : xs)
        for (int y : ys) {
            const Cost cost = CostOf(owner, wxRect(x, y, size.x, size.y), others);
            if (cost < bestCost) {
                bestCost = cost;
                best = {x, y};
            }
        }
    return best;
}

bool PlaceFits(const OwnerPlace& owner, const wxRect& window, const std::vector<wxRect>& others) {
    if (!owner.screen.Contains(window) || CoversOwnerBars(owner, window))
        return false;
    return std::none_of(others.begin(), others.end(),
                        [&](const wxRect& other) { return other.Intersects(window); });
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

std::vector<wxRect> OtherShownWindows(const wxTopLevelWindow& owner,
                                      const wxTopLevelWindow& window) {
    std::vector<wxRect> others;
    for (const wxWindow* shown : wxTopLevelWindows)
        if (shown != &owner && shown != &window && shown->IsShown())
            others.push_back(shown->GetScreenRect());
    return others;
}

namespace {

// A window moved before it is shown is sometimes mapped where the window manager would put it
// (seen with openbox on a loaded machine: at 0,0 or at the top of the screen over the main bars),
// as if the move had come too late; and a window whose maker sizes it after it was placed (the
// help window) may no longer fit where it stands. Until it reports a place and size that fit, it
// is placed again by the rule with the size it has then (its frame included), a few times at
// most; after that, moves are the user's.
void HoldPlaceUntilMapped(const wxTopLevelWindow& owner, wxTopLevelWindow& window, int barsBottom) {
    auto corrections = std::make_shared<int>(3);
    const auto check = [&owner, &window, barsBottom, corrections](wxEvent& event) {
        event.Skip();
        if (*corrections <= 0 || !window.IsShown())
            return;
        const OwnerPlace place = OwnerPlaceOf(owner, barsBottom);
        if (PlaceFits(place, window.GetScreenRect(), OtherShownWindows(owner, window))) {
            *corrections = 0;
            return;
        }
        --*corrections;
        window.CallAfter([&owner, &window, barsBottom] {
            const OwnerPlace now = OwnerPlaceOf(owner, barsBottom);
            window.Move(
                SecondaryWindowPlace(now, window.GetSize(), OtherShownWindows(owner, window)));
        });
    };
    window.Bind(wxEVT_MOVE, check);
    window.Bind(wxEVT_SIZE, check);
}

} // namespace

void PlaceSecondaryWindow(const wxTopLevelWindow& owner, wxTopLevelWindow& window, int barsBottom) {
    const OwnerPlace place = OwnerPlaceOf(owner, barsBottom);
    const std::vector<wxRect> others = OtherShownWindows(owner, window);
    // The toolkit's default position, before the window manager has placed the window.
    const bool unplaced = window.GetPosition() == wxDefaultPosition;
    if (!unplaced && PlaceFits(place, window.GetScreenRect(), others))
        return;
    window.Move(SecondaryWindowPlace(place, window.GetSize(), others));
    if (!window.IsShown())
        HoldPlaceUntilMapped(owner, window, barsBottom);
}

} // namespace vz3dsuite
