// The viewer-stack modes of sdkgui_host: histogram --screenshot FILE | discovery |
// gige-finder 0|1 (see viewer_modes.cpp), after the host has read its command line.
#pragma once

// The usage lines of these modes, for the host's usage text.
extern const char* const kViewerModesUsage;

// The exit code of `mode` (its window kind `kind`, the histogram's `screenshot` file, NULL when
// not given), or -1 when `mode` is none of them.
int runViewerMode(const char* mode, int kind, const char* screenshot);
