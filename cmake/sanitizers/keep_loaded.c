/* Sanitizer builds: modules named in VZ_SANITIZER_KEEP_LOADED stay loaded when they are closed.
 *
 * A library that keeps heap memory in its own static data and is unloaded before the process ends
 * (Mesa's software renderer, which the GLX library closes with the X display) leaves the leak
 * check at exit neither the pointer to that memory nor the code that allocated it: it reports a
 * leak from "<unknown module>". Kept loaded, the module's data still refers to the memory and
 * its code still has its name, so the check judges it as it was.
 *
 * Every program of a sanitizer build carries this dlclose, which takes precedence over the C
 * library's for every module of the process; the variable holds file names (":"-separated,
 * "swrast_dri.so"). Unset, every module is closed as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

typedef int (*close_function)(void*);

static int is_listed(const char* path) {
    const char* list = getenv("VZ_SANITIZER_KEEP_LOADED");
    if (list == NULL || path == NULL)
        return 0;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t length = strlen(name);
    for (const char* entry = list; *entry != '\0';) {
        const char* end = strchr(entry, ':');
        const size_t n = end ? (size_t)(end - entry) : strlen(entry);
        if (n == length && n != 0 && strncmp(entry, name, n) == 0)
            return 1;
        if (end == NULL)
            break;
        entry = end + 1;
    }
    return 0;
}

__attribute__((visibility("default"))) int dlclose(void* handle) {
    static close_function next;
    close_function close = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (close == NULL) {
        close = (close_function)dlsym(RTLD_NEXT, "dlclose");
        __atomic_store_n(&next, close, __ATOMIC_RELEASE);
    }
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && is_listed(map->l_name))
        return 0;
    return close(handle);
}
