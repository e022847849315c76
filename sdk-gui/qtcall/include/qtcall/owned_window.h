// Dialogs and tool windows that belong to a window: the one way a library's window is given its
// owner. An owned window stays above its owner, opens over it, and takes input while a dialog
// of the owner is modal (Qt blocks every window but the modal one's own children).
//
// Threads: the GUI thread only.
#pragma once

#include "platform/export.h"

#include <cstdint>

class QWidget;

namespace vzqt {

// The widget of a native window handle (a WId) of this process, or null for 0 or a handle of no
// widget here.
VZ_EXPORT QWidget* widgetOfHandle(std::uintptr_t handle);

// Gives `window` its owner and keeps it a window of its own (its window flags stay, Qt::Window
// kind included); a null owner leaves it unowned. Call before the window is shown.
VZ_EXPORT void setOwner(QWidget* window, QWidget* owner);

// Moves a window about to be shown so that its frame lies on the screen: over its owner's
// centre when it has one, else centred on the screen it is on, and never outside the screen's
// available area (a window larger than that goes to its top-left corner).
VZ_EXPORT void placeOnScreen(QWidget* window);

} // namespace vzqt
