// The tool windows' place: the free space around the owner's bars, the other windows' title bars
// left in view, a cascade where the screen has no room left.
#include "platform/window_place.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace platform {

namespace {

int clamped(int v, int low, int high) {
    return std::max(low, std::min(v, std::max(low, high)));
}

long long overlap_area(const WindowRect& a, const WindowRect& b) {
    if (!a.intersects(b))
        return 0;
    const long long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w * h;
}

WindowRect title_of(const WindowRect& window, int title_height) {
    return {window.x, window.y, window.width, std::min(window.height, title_height)};
}

int titles_covered(const WindowRect& place, const std::vector<WindowRect>& others,
                   int title_height) {
    int n = 0;
    for (const WindowRect& other : others)
        n += place.intersects(title_of(other, title_height)) ? 1 : 0;
    return n;
}

bool has_bars(const WindowOwner& owner) {
    return owner.content_top > owner.frame.y;
}

// The row below the owner's bars, held inside the work area.
int bars_bottom(const WindowOwner& owner) {
    const WindowRect& area = owner.work_area;
    return clamped(owner.content_top, area.y, area.bottom());
}

// The parts of the work area a tool window may take whole: below the bars, right and left of
// the owner, above it. Without bars, the whole work area.
std::vector<WindowRect> free_parts(const WindowOwner& owner) {
    const WindowRect& area = owner.work_area;
    if (!has_bars(owner))
        return {area};
    const WindowRect& frame = owner.frame;
    const int below = bars_bottom(owner);
    const int rightStart = clamped(frame.right(), area.x, area.right());
    const int leftEnd = clamped(frame.x, area.x, area.right());
    const int aboveEnd = clamped(frame.y, area.y, area.bottom());
    std::vector<WindowRect> parts{
        {area.x, below, area.width, area.bottom() - below},
        {rightStart, area.y, area.right() - rightStart, area.height},
        {area.x, area.y, leftEnd - area.x, area.height},
        {area.x, area.y, area.width, aboveEnd - area.y},
    };
    std::erase_if(parts, [](const WindowRect& r) { return r.empty(); });
    return parts;
}

// The size a window of `width` x `height` gets: its own where one free part holds it whole, else
// the largest it keeps inside one of them.
std::pair<int, int> fitted_size(const WindowOwner& owner, int width, int height) {
    const std::vector<WindowRect> parts = free_parts(owner);
    if (parts.empty())
        return {std::min(width, owner.work_area.width), std::min(height, owner.work_area.height)};
    std::pair<int, int> best{0, 0};
    long long bestArea = -1;
    for (const WindowRect& part : parts) {
        const int w = std::min(width, part.width), h = std::min(height, part.height);
        if (w == width && h == height)
            return {w, h};
        if (static_cast<long long>(w) * h > bestArea) {
            bestArea = static_cast<long long>(w) * h;
            best = {w, h};
        }
    }
    return best;
}

// Where a place lies against the owner, best first.
enum class Side { right, left, aboveOrBelow, over };

// What a candidate place costs, compared field by field: the bars first, then the other
// windows' title bars, whether its own title lies over another window (hidden should that one
// stay on top), how much of them it hides, the side it takes and how far it lies from that
// side's best place.
struct Cost {
    bool coversBars = false;
    int titlesCovered = 0;
    int titleOverOthers = 0;
    long long hidden = 0;
    Side side = Side::over;
    long long distance = 0;

    bool operator<(const Cost& other) const {
        return std::tie(coversBars, titlesCovered, titleOverOthers, hidden, side, distance) <
               std::tie(other.coversBars, other.titlesCovered, other.titleOverOthers, other.hidden,
                        other.side, other.distance);
    }
};

Cost cost_of(const WindowOwner& owner, const WindowRect& place,
             const std::vector<WindowRect>& others, int title_height) {
    const WindowRect& frame = owner.frame;
    const WindowRect& area = owner.work_area;
    Cost cost;
    cost.coversBars = covers_owner_bars(owner, place);
    cost.titlesCovered = titles_covered(place, others, title_height);
    const WindowRect title = title_of(place, title_height);
    for (const WindowRect& other : others) {
        cost.titleOverOthers += title.intersects(other) ? 1 : 0;
        cost.hidden += overlap_area(place, other);
    }
    // The owner's right edge as far as the screen shows it.
    const int alignedRight = std::min(frame.right(), area.right()) - place.width;
    int bestX = 0, bestY = 0;
    if (!place.intersects(frame)) {
        if (place.x >= frame.right()) {
            cost.side = Side::right;
            bestX = frame.right();
            bestY = frame.y;
        } else if (place.right() <= frame.x) {
            cost.side = Side::left;
            bestX = frame.x - place.width;
            bestY = frame.y;
        } else {
            cost.side = Side::aboveOrBelow;
            bestX = alignedRight;
            bestY = place.y < frame.y ? frame.y - place.height : frame.bottom();
        }
    } else {
        cost.side = Side::over;
        bestX = alignedRight;
        bestY = owner.content_top;
    }
    cost.distance = std::abs(static_cast<long long>(place.x) - bestX) +
                    std::abs(static_cast<long long>(place.y) - bestY);
    return cost;
}

// No place left that leaves every other title in view: down the free space below the bars in
// steps of a title's height (and to the left, from the owner's right edge), each step's window
// shortened to end at the work area's foot, down to half the free height at most.
WindowRect cascade_place(const WindowOwner& owner, int width, int height,
                         const std::vector<WindowRect>& others, int title_height) {
    const WindowRect& area = owner.work_area;
    const int top = has_bars(owner) ? bars_bottom(owner) : area.y;
    const int room = area.bottom() - top;
    const int step = std::max(1, title_height);
    const int shortest = std::min(height, std::max(3 * step, room / 2));
    const int startX = std::min(owner.frame.right(), area.right()) - width;
    WindowRect best;
    int bestCovered = -1;
    for (int k = 0;; ++k) {
        const int y = top + k * step;
        const int h = std::min(height, area.bottom() - y);
        if (k > 0 && h < shortest)
            break;
        const WindowRect place{clamped(startX - k * step, area.x, area.right() - width), y, width,
                               std::max(h, 1)};
        const int covered = titles_covered(place, others, title_height);
        if (bestCovered < 0 || covered < bestCovered) {
            best = place;
            bestCovered = covered;
        }
        if (covered == 0)
            break;
    }
    return best;
}

// What a window must leave in view of another window's title where the screen is too crowded to
// leave all of it: at least its first letters and room for the pointer, and where it can, a few
// words.
constexpr int kTitleLeast = 48;
constexpr int kTitleKept = 100;
// The step between the places tried where the screen is crowded.
constexpr int kCrowdedStep = 30;

// The widest run of the columns of `band` that no window of `windows` reaches into.
int widest_in_view(const WindowRect& band, const std::vector<const WindowRect*>& windows) {
    std::vector<std::pair<int, int>> hidden;
    for (const WindowRect* w : windows)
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

// What a place costs where the screen has no place that leaves every title free, compared field
// by field: the owner's bars, the other windows whose title it leaves less than kTitleLeast of
// (where they showed more), those it hides more than half of, how much it takes of what the
// others showed of their titles up to kTitleKept, how much shorter than the rule's place it is,
// the area it hides and how far it lies from the rule's own place.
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

bool may_lie_above(const StackedWindows& stack, size_t lower, size_t upper) {
    if (stack.may_lie_above.empty())
        return upper > lower;
    return lower < stack.may_lie_above.size() && upper < stack.may_lie_above[lower].size() &&
           stack.may_lie_above[lower][upper];
}

// The place lies on top of all the others.
Crowding crowding_of(const WindowOwner& owner, const WindowRect& place, const StackedWindows& stack,
                     const WindowRect& rulePlace, int title_height) {
    Crowding cost;
    cost.coversBars = covers_owner_bars(owner, place);
    const std::vector<WindowRect>& others = stack.windows;
    for (size_t i = 0; i < others.size(); ++i) {
        const WindowRect& other = others[i];
        std::vector<const WindowRect*> above;
        for (size_t j = 0; j < others.size(); ++j)
            if (j != i && may_lie_above(stack, i, j))
                above.push_back(&others[j]);
        const WindowRect title = title_of(other, title_height);
        const int before = widest_in_view(title, above);
        above.push_back(&place);
        const int after = widest_in_view(title, above);
        cost.titlesLost += after < kTitleLeast && after < before ? 1 : 0;
        cost.titleTaken += std::max(0, std::min(before, kTitleKept) - after);
        const long long hidden = overlap_area(place, other);
        cost.mostlyHidden +=
            hidden * 2 > static_cast<long long>(other.width) * other.height ? 1 : 0;
        cost.hidden += hidden;
    }
    cost.cut = std::max(0, rulePlace.height - place.height);
    cost.distance = std::abs(static_cast<long long>(place.x) - rulePlace.x) +
                    std::abs(static_cast<long long>(place.y) - rulePlace.y);
    return cost;
}

// The rule's place, unless it takes most of another window or so much of another's title that
// too little of it shows (the cascade on a crowded screen): then the place below the owner's
// bars, at steps across and down the work area, that costs least.
WindowRect crowded_place(const WindowOwner& owner, const WindowRect& rulePlace,
                         const StackedWindows& stack, int title_height) {
    Crowding best = crowding_of(owner, rulePlace, stack, rulePlace, title_height);
    if (best.clear())
        return rulePlace;
    const WindowRect& area = owner.work_area;
    const int top = clamped(std::max(owner.content_top, area.y), area.y, area.bottom());
    const int width = rulePlace.width, height = rulePlace.height;
    // Down to a third of the free height: shorter where that keeps the others' titles in view.
    const int shortest = std::min(height, std::max(3 * kCrowdedStep, (area.bottom() - top) / 3));
    WindowRect chosen = rulePlace;
    for (int y = top; std::min(height, area.bottom() - y) >= shortest; y += kCrowdedStep)
        for (int x = area.x;; x = std::min(x + kCrowdedStep, area.right() - width)) {
            const WindowRect place{x, y, width, std::min(height, area.bottom() - y)};
            const Crowding cost = crowding_of(owner, place, stack, rulePlace, title_height);
            if (cost < best) {
                best = cost;
                chosen = place;
            }
            if (x >= area.right() - width)
                break;
        }
    return chosen;
}

} // namespace

bool covers_owner_bars(const WindowOwner& owner, const WindowRect& window) {
    if (!has_bars(owner))
        return false;
    const WindowRect bars{owner.frame.x, owner.frame.y, owner.frame.width,
                          owner.content_top - owner.frame.y};
    return bars.intersects(window);
}

bool window_place_fits(const WindowOwner& owner, const WindowRect& window,
                       const std::vector<WindowRect>& others, int title_height) {
    return owner.work_area.contains(window) && !covers_owner_bars(owner, window) &&
           titles_covered(window, others, title_height) == 0;
}

WindowRect tool_window_place(const WindowOwner& owner, int width, int height,
                             const std::vector<WindowRect>& others, int title_height) {
    const WindowRect& frame = owner.frame;
    const WindowRect& area = owner.work_area;
    const auto [w, h] = fitted_size(owner, std::max(width, 1), std::max(height, 1));
    // The places worth trying: against the owner's edges, its bars, the work area's edges and
    // the other windows' edges and titles; the best of them lies at one of these columns and
    // rows.
    std::vector<int> xs{frame.right(), frame.x - w,
                        frame.x,       std::min(frame.right(), area.right()) - w,
                        area.x,        area.right() - w};
    std::vector<int> ys{frame.y, owner.content_top, frame.y - h, frame.bottom(),
                        area.y,  area.bottom() - h};
    for (const WindowRect& other : others) {
        xs.insert(xs.end(),
                  {other.x - w, other.right(), other.x, other.right() - w, other.x + title_height});
        ys.insert(ys.end(), {other.y - h, other.bottom(), other.y, other.bottom() - h,
                             other.y + title_height});
    }
    const auto onScreen = [](std::vector<int>& values, int low, int high) {
        for (int& v : values)
            v = clamped(v, low, high);
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
    };
    onScreen(xs, area.x, area.right() - w);
    onScreen(ys, area.y, area.bottom() - h);
    WindowRect best{xs.front(), ys.front(), w, h};
    Cost bestCost = cost_of(owner, best, others, title_height);
    for (int x : xs)
        for (int y : ys) {
            const WindowRect place{x, y, w, h};
            const Cost cost = cost_of(owner, place, others, title_height);
            if (cost < bestCost) {
                bestCost = cost;
                best = place;
            }
        }
    if (!bestCost.coversBars && bestCost.titlesCovered == 0)
        return best;
    return cascade_place(owner, w, h, others, title_height);
}

WindowRect keep_or_place_tool_window(const WindowOwner& owner, const WindowRect& window,
                                     const std::vector<WindowRect>& others, int title_height) {
    if (window_place_fits(owner, window, others, title_height))
        return window;
    return tool_window_place(owner, window.width, window.height, others, title_height);
}

} // namespace platform

namespace platform {

StackedWindows stacked_by_stamps(std::vector<StampedWindow> windows) {
    std::stable_sort(
        windows.begin(), windows.end(),
        [](const StampedWindow& a, const StampedWindow& b) { return a.shown < b.shown; });
    StackedWindows stack;
    stack.may_lie_above.assign(windows.size(), std::vector<bool>(windows.size(), false));
    for (size_t i = 0; i < windows.size(); ++i) {
        stack.windows.push_back(windows[i].frame);
        for (size_t j = 0; j < windows.size(); ++j)
            stack.may_lie_above[i][j] =
                windows[j].shown > windows[i].shown || windows[j].activated > windows[i].activated;
    }
    return stack;
}

WindowRect stacked_tool_window_place(const WindowOwner& owner, int width, int height,
                                     const StackedWindows& others, int title_height) {
    return crowded_place(owner,
                         tool_window_place(owner, width, height, others.windows, title_height),
                         others, title_height);
}

WindowRect keep_or_place_stacked_tool_window(const WindowOwner& owner, const WindowRect& window,
                                             const StackedWindows& others, int title_height) {
    if (window_place_fits(owner, window, others.windows, title_height))
        return window;
    return stacked_tool_window_place(owner, window.width, window.height, others, title_height);
}

} // namespace platform
