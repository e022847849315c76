// The vAZI layer's feature windows on the feature tree: a parameter array's parameters as rows
// of one category, edits written through the layer and every row read back after each write.
// Windows are modeless on the GUI thread: the host's, when it runs a QApplication, else one
// thread started at first use; closing a window and asking whether it is open wait for that
// thread.
//
// Threads: install() from any thread; only the first call installs, so a provider set later
// (none, for a headless host) stays. The library stays loaded once loaded: the layer keeps its
// provider until the process ends.
#pragma once

#include "platform/export.h"

namespace genbrowser {

// Makes this the layer's feature-window provider (PvGenBrowserWnd), the first time.
VZ_EXPORT void install();

} // namespace genbrowser
