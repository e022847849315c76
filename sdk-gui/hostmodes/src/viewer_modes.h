// The viewer-stack modes of sdkgui_host: histogram --screenshot FILE | discovery |
// gige-finder 0|1 (see viewer_modes.cpp). The exit code of the mode, or -1 when argv names none
// of them.
#pragma once

int runViewerMode(int argc, char** argv);
