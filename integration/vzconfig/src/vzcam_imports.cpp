// The camera-access calls bound by name through a lookup; a single missing call leaves none bound.
#include "vzcam_imports.h"

namespace vzconfig {

VzcamCalls bind_vzcam(const SymbolLookup& lookup) {
    VzcamCalls calls;
// Expands to one lookup per table row, cast to the type of the slot it fills. The early return
// hands back a fresh object, so pointers already found are dropped with the local one.
#define VZCONFIG_IMPORT_BIND(ordinal, function)                                                    \
    calls.function = reinterpret_cast<decltype(calls.function)>(lookup(#function));                \
    if (calls.function == nullptr)                                                                 \
        return VzcamCalls{};
    VZCONFIG_VZCAM_IMPORTS(VZCONFIG_IMPORT_BIND)
#undef VZCONFIG_IMPORT_BIND
    return calls;
}

bool complete(const VzcamCalls& calls) {
// Tests each slot of the same table, so a call added there is covered without a change here.
// make_state stores the answer as `bound`.
#define VZCONFIG_IMPORT_CHECK(ordinal, function)                                                   \
    if (calls.function == nullptr)                                                                 \
        return false;
    VZCONFIG_VZCAM_IMPORTS(VZCONFIG_IMPORT_CHECK)
#undef VZCONFIG_IMPORT_CHECK
    return true;
}

} // namespace vzconfig
