// Run-length regions: temporary regions of a call, rectangles and thresholds.
#include "runtime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hstandin {

namespace {

// Holds regions as lists of runs (row, first column, last column) and fills them from rectangles
// or from a threshold over an image. Results go through set_runs, which uses this lookup by record
// address to tell a call's temporary region, whose storage can be replaced, from a caller's region
// with fixed room. Temporary regions belong to the call's list from HXAllocRLNumTmp until
// HXFreeRLTmp erases them.
TemporaryRegion* temporary(HProcCall* proc, const Hrlregion* region) {
    for (const std::unique_ptr<TemporaryRegion>& t : proc->temporaryRegions)
        if (&t->region == region)
            return t.get();
    return nullptr;
}

// Float bounds that select exactly the floats whose double value lies in [min, max].
void float_bounds(double min, double max, float& low, float& high) {
    // The cast rounds to the nearest float, which may fall outside the range, so it is then moved
    // one float inwards. For 0.1 the nearest float is about 0.1000000015: as min it stays, as max
    // it steps down to about 0.09999999.
    low = static_cast<float>(min);
    if (static_cast<double>(low) < min)
        low = std::nextafter(low, std::numeric_limits<float>::infinity());
    high = static_cast<float>(max);
    if (static_cast<double>(high) > max)
        high = std::nextafter(high, -std::numeric_limits<float>::infinity());
}

// First column from `c` to `end` (exclusive) whose inside-ness differs from `inside`; `end`
// when there is none. Whole blocks are tested first so that long runs cost little.
template <class P, class T>
int32_t next_change(const P* row, int32_t c, int32_t end, bool inside, T low, T high) {
    constexpr int32_t kBlock = 16;
    // Only uniform blocks are skipped; the single steps below find the exact column. With c = 0,
    // end = 40 and the change at 35, two blocks bring c to 32, then three steps reach 35.
    while (end - c >= kBlock) {
        int differing = 0;
        for (int32_t k = 0; k < kBlock; ++k) {
            // A NaN pixel fails both comparisons and so counts as outside.
            const bool in = row[c + k] >= low && row[c + k] <= high;
            differing += in != inside;
        }
        if (differing != 0)
            break;
        c += kBlock;
    }
    while (c < end && ((row[c] >= low && row[c] <= high) == inside))
        ++c;
    return c;
}

// Cuts each domain run into the stretches whose pixels lie in [low, high], in domain order. For a
// run in row 2 over columns 1 to 6 with only columns 3 and 4 inside, the search for an inside
// pixel stops at 3, the search for an outside one at 5, and {2, 3, 4} is added.
template <class P, class T>
void threshold(const P* pixels, int32_t width, int32_t height, const std::vector<Hrun>& domain,
               T low, T high, std::vector<Hrun>& out) {
    for (const Hrun& run : domain) {
        if (run.row < 0 || run.row >= height)
            continue;
        const int32_t cb = std::max(run.cb, 0);
        // Clipping comes before the + 1, so even the largest ce cannot overflow. A run wholly
        // beside the image gives cb >= end and adds nothing.
        const int32_t end = std::min(run.ce, width - 1) + 1;
        const P* row = pixels + static_cast<ptrdiff_t>(run.row) * width;
        int32_t c = cb;
        while (c < end) {
            c = next_change(row, c, end, false, low, high);
            if (c >= end)
                break;
            const int32_t start = c;
            c = next_change(row, c, end, true, low, high);
            out.push_back(Hrun{run.row, start, c - 1});
        }
    }
}

} // namespace

Herror set_runs(HProcCall* proc, Hrlregion* region, std::vector<Hrun> runs) {
    if (TemporaryRegion* t = proc ? temporary(proc, region) : nullptr) {
        t->runs = std::move(runs);
        // The moved-in vector brings its own buffer, so the record must be pointed at it again; an
        // rl pointer read earlier is no longer valid.
        t->region.rl = t->runs.data();
        t->region.num = static_cast<Hlong>(t->runs.size());
        t->region.num_max = static_cast<Hlong>(t->runs.capacity());
        return H_TRUE;
    }
    // Checked before anything is written, so a region without enough room keeps its old runs.
    if (static_cast<Hlong>(runs.size()) > region->num_max)
        return H_ERR_NO_MEMORY;
    std::copy(runs.begin(), runs.end(), region->rl);
    region->num = static_cast<Hlong>(runs.size());
    return H_TRUE;
}

} // namespace hstandin

using namespace hstandin;

Herror HXAllocRLNumTmp(Hproc_handle proc, Hrlregion** region, Hlong runs) {
    if (!proc || !region || runs < 0)
        return H_ERR_WRONG_PARAMETER;
    try {
        // The region sits behind a unique_ptr, so the address given to the caller stays the same
        // when the call's list grows or other regions are erased.
        auto t = std::make_unique<TemporaryRegion>();
        t->runs.reserve(static_cast<size_t>(runs));
        t->region.rl = t->runs.data();
        t->region.num_max = static_cast<Hlong>(t->runs.capacity());
        *region = &t->region;
        proc->temporaryRegions.push_back(std::move(t));
    } catch (const std::bad_alloc&) {
        return H_ERR_NO_MEMORY;
    }
    return H_TRUE;
}

Herror HXFreeRLTmp(Hproc_handle proc, Hrlregion* region) {
    if (!proc)
        return H_ERR_WRONG_PARAMETER;
    auto& regions = proc->temporaryRegions;
    auto it = std::find_if(regions.begin(), regions.end(),
                           [region](const auto& t) { return &t->region == region; });
    if (it == regions.end())
        return H_ERR_WRONG_MEMORY;
    regions.erase(it);
    return H_TRUE;
}

Herror HRLRectangle1(Hproc_handle proc, Hrlregion* region, int32_t row1, int32_t col1, int32_t row2,
                     int32_t col2) {
    if (!proc || !region)
        return H_ERR_WRONG_PARAMETER;
    return set_runs(proc, region, rectangle_runs(row1, col1, row2, col2));
}

Herror IPFRLThresh(Hproc_handle proc, const Himage* image, const Hrlregion* domain, double min,
                   double max, Hrlregion* result) {
    if (!proc || !image || !domain || !result || domain->num < 0 ||
        (domain->num > 0 && !domain->rl) || !image->pixel.p)
        return H_ERR_WRONG_PARAMETER;
    const std::vector<Hrun> runs(domain->rl, domain->rl + domain->num);
    // Runs are collected apart and handed over at the end, so `domain` and `result` may be the
    // same region, as in fixture_threshold.
    std::vector<Hrun> selected;
    try {
        selected.reserve(runs.size());
        if (image->kind == H_IMAGE_REAL) {
            float low = 0, high = 0;
            float_bounds(min, max, low, high);
            threshold(image->pixel.f, image->width, image->height, runs, low, high, selected);
        } else if (image->kind == H_IMAGE_BYTE) {
            // Bytes are compared as doubles against the given bounds, so no rounding of the bounds
            // is needed here.
            threshold(image->pixel.b, image->width, image->height, runs, min, max, selected);
        } else {
            return H_ERR_WRONG_IMAGE_TYPE;
        }
    } catch (const std::bad_alloc&) {
        return H_ERR_NO_MEMORY;
    }
    return set_runs(proc, result, std::move(selected));
}
