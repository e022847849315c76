// A library that loads plug-ins with its own copy of the loader, as libvzcam.so does: its plug-in
// and data folders come from where it lies, not only from where the program lies.
#include "platform/dynload.h"
#include "platform/export.h"

#include <cstdio>
#include <string>

namespace {
int copy_out(const std::string& text, char* out, int size) {
    return std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}
} // namespace

// The path the loader opens `name` from, or its failure text, into `out`; 1 when loaded.
VZ_C_API int loader_fixture_load(const char* name, char* out, int size) {
    platform::dynload::Library library(name);
    if (!library.is_loaded()) {
        copy_out(platform::dynload::last_error(), out, size);
        return 0;
    }
    copy_out(platform::dynload::module_path(library.handle()), out, size);
    return 1;
}

// The data folders of `name`, each followed by '\n'.
VZ_C_API int loader_fixture_data_folders(const char* name, char* out, int size) {
    std::string all;
    for (const std::string& folder : platform::dynload::data_folders(name))
        all += folder + "\n";
    return copy_out(all, out, size);
}
