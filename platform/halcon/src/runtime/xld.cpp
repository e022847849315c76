// XLD objects: a contour handed to the database as an object of an iconic output.
#include "runtime.h"

Herror HPCrXLD(Hproc_handle proc, int32_t par, void* xld, int32_t type, const Hkey* parents,
               int32_t parent_count, HXLDFreeProc free_proc, Hkey* key) {
    (void)parents;
    if (!proc || !xld || type != H_XLD_CONTOUR || parent_count < 0 || par < 1 ||
        static_cast<size_t>(par) > proc->outputs.size())
        return H_ERR_WRONG_PARAMETER;
    hstandin::ObjectEntry entry;
    entry.xld = true;
    entry.contour = xld;
    entry.xldType = type;
    entry.freeContour = free_proc;
    const Hkey k = hstandin::database().add_object(std::move(entry));
    proc->outputs[static_cast<size_t>(par - 1)].push_back(k);
    if (key)
        *key = k;
    return H_TRUE;
}
