// Keeping the installer of a provider loaded (see platform/provider_slot.h).
#include "platform/provider_slot.h"

#include <dlfcn.h>
#include <link.h>

namespace platform::dynload {

void keep_loaded(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (address == nullptr ||
        ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
        return;
    // A reference never given back, on an object marked never to be unloaded: dlclose of the
    // handles its loader holds leaves it mapped.
    ::dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace platform::dynload
