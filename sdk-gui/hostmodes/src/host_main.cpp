// sdkgui_host with the viewer-stack modes only, where the feature browser's host is absent.
#include "viewer_modes.h"

#include <cstdio>

int main(int argc, char** argv) {
    const int r = runViewerMode(argc, argv);
    if (r >= 0)
        return r;
    std::fprintf(stderr,
                 "usage: sdkgui_host histogram --screenshot FILE | discovery | gige-finder 0|1\n");
    return 2;
}
