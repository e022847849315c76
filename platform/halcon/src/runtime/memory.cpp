// Memory the runtime hands out to packages, and contours, each counted so that tests see what a
// package left behind.
#include "runtime.h"

#include <atomic>
#include <unordered_set>

namespace hstandin {

namespace {

// Hands out heap blocks and contours and records each live pointer in one mutex-guarded registry,
// so that a free is accepted only for a pointer found there. Both free functions first take the
// pointer out of the registry under the lock and release the memory afterwards. The live sets
// shrink on a free while the two allocation counters only grow, and memory_counts gathers both
// kinds of number for tests.
struct Block {
    size_t size = 0;
    bool checked = false;
};

struct MemoryRegistry {
    std::mutex mutex;
    std::unordered_map<void*, Block> blocks;
    std::unordered_set<Hcont*> contours;
    Hlong checkedAllocations = 0;
    Hlong plainAllocations = 0;
};

MemoryRegistry& memory() {
    static MemoryRegistry instance;
    return instance;
}

std::atomic<Hlong> g_leftover_regions{0};

Herror allocate(size_t size, bool checked, void** out) {
    if (!out)
        return H_ERR_WRONG_PARAMETER;
    // A request for 0 bytes takes 1, because malloc(0) may return null and would then be reported
    // as H_ERR_NO_MEMORY.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        return H_ERR_NO_MEMORY;
    MemoryRegistry& m = memory();
    std::lock_guard lock(m.mutex);
    m.blocks.emplace(p, Block{size, checked});
    (checked ? m.checkedAllocations : m.plainAllocations) += 1;
    *out = p;
    return H_TRUE;
}

// Owns the coordinates that contour.row and contour.col point into. `contour` must stay the first
// member: HXLDFreeContour casts its address back to the whole storage.
struct ContourStorage {
    Hcont contour;
    std::vector<Hcoord> rows;
    std::vector<Hcoord> cols;
};

} // namespace

void count_leftover_regions(size_t count) {
    g_leftover_regions += static_cast<Hlong>(count);
}

MemoryCounts memory_counts() {
    MemoryCounts counts;
    {
        // The lock covers only the registry's own numbers; the leftover count and the database
        // size are read after it is released, so the result is not one single instant.
        MemoryRegistry& m = memory();
        std::lock_guard lock(m.mutex);
        counts.blocks = static_cast<Hlong>(m.blocks.size());
        counts.checkedAllocations = m.checkedAllocations;
        counts.plainAllocations = m.plainAllocations;
        counts.contours = static_cast<Hlong>(m.contours.size());
    }
    counts.temporaryRegions = g_leftover_regions.load();
    counts.entries = static_cast<Hlong>(database().size());
    return counts;
}

} // namespace hstandin

using namespace hstandin;

Herror HXAlloc(Hproc_handle, size_t size, void** memory) {
    return allocate(size, false, memory);
}

Herror HXAllocMemCheck(Hproc_handle, size_t size, const char*, int32_t, void** memory) {
    return allocate(size, true, memory);
}

Herror HXFree(Hproc_handle, void* p) {
    MemoryRegistry& m = hstandin::memory();
    {
        std::lock_guard lock(m.mutex);
        // Erased before the free: once freed, the address could be handed to another thread, whose
        // emplace would then meet the stale key. Null is never registered, so it is refused here.
        if (m.blocks.erase(p) == 0)
            return H_ERR_WRONG_MEMORY;
    }
    std::free(p);
    return H_TRUE;
}

Herror HAllocXLDCont(Hproc_handle, Hcont** contour, Hcount points) {
    if (!contour || points < 0)
        return H_ERR_WRONG_PARAMETER;
    ContourStorage* storage = nullptr;
    try {
        auto s = std::make_unique<ContourStorage>();
        // Both vectors get their final size before data() is taken, since a later resize could
        // move the coordinates.
        s->rows.resize(static_cast<size_t>(points));
        s->cols.resize(static_cast<size_t>(points));
        s->contour.num = points;
        s->contour.row = s->rows.data();
        s->contour.col = s->cols.data();
        storage = s.release();
    } catch (const std::bad_alloc&) {
        return H_ERR_NO_MEMORY;
    }
    MemoryRegistry& m = hstandin::memory();
    std::lock_guard lock(m.mutex);
    m.contours.insert(&storage->contour);
    *contour = &storage->contour;
    return H_TRUE;
}

Herror HXLDFreeContour(Hproc_handle, void* xld) {
    auto* contour = static_cast<Hcont*>(xld);
    MemoryRegistry& m = hstandin::memory();
    {
        std::lock_guard lock(m.mutex);
        if (m.contours.erase(contour) == 0)
            return H_ERR_WRONG_MEMORY;
    }
    // The contour record is the storage's first member.
    std::unique_ptr<ContourStorage> storage(reinterpret_cast<ContourStorage*>(contour));
    return H_TRUE;
}
