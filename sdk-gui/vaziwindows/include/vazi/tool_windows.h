// Qt windows for the layer's serial terminal and bridge managers (see vazi/bridges.h): installs
// the provider that opens them as top-level widgets on the GUI thread. The terminal shows what
// the port received (polled every 50 ms) above a line edit whose text Send transmits; the
// managers show their status text, the camera bridge's templates, PoCL and connect buttons, and
// a check box per serial port with its pseudo-terminal. Escape closes each as its close button.
#pragma once

#include "platform/export.h"

class QWidget;
class PvGenBrowserView;

namespace vazi {

VZ_EXPORT void InstallToolWindows();
// The widget of a view the provider opened (for tests and for parenting), null for another view.
VZ_EXPORT QWidget* ToolWindowWidget(PvGenBrowserView* view);

} // namespace vazi
