// The version text from the numbers the build defines; -1 when the build gave none.
#include "klxfinder/version.h"

#include <cstdio>

namespace klxfinder {

int ReadFileVersion(std::string& text) {
#if defined(KLXFINDER_VERSION_MAJOR)
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", KLXFINDER_VERSION_MAJOR,
                  KLXFINDER_VERSION_MINOR, KLXFINDER_VERSION_BUILD, KLXFINDER_VERSION_REVISION);
    text = buffer;
    return 0;
#else
    text.clear();
    return -1;
#endif
}

} // namespace klxfinder
