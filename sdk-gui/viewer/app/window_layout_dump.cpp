// With VZ_VIEWER_GEOMETRY=FILE the viewer writes where its windows and controls are, for the
// desktop tests that drive it with real input (see windowlayout/window_layout.h).
#include "windowlayout/window_layout.h"

#include <QCoreApplication>

namespace {
void startLayoutDump() {
    windowlayout::startDump("VZ_VIEWER_GEOMETRY");
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(startLayoutDump)
