// How a window is given its owner: the one way every dialog and tool window of the Qt programs
// is parented. An owned window is a top-level window of its own (a dialog keeps its flags) that
// stays above its owner and takes input while the owner runs modally, as a parentless window
// cannot; it opens over its owner with its frame on the owner's screen.
//
// The vAZI layer passes owners as opaque handles (PvWindowHandle): ownerHandle() makes one of a
// widget, ownerWidget() gives the widget back, or null for a handle that is no live widget.
//
// GUI thread only.
#pragma once

#include "platform/export.h"

#include <cstdint>

class QSize;
class QWidget;

namespace vzqt {

VZ_EXPORT void* ownerHandle(QWidget* owner);
VZ_EXPORT QWidget* ownerWidget(void* handle);

// The widget of a native window handle (a WId) of this process, or null for 0 or a handle of no
// widget here.
VZ_EXPORT QWidget* widgetOfHandle(std::uintptr_t handle);

// Makes `window` a window of `owner` (its window, when `owner` is a control inside one); with
// `modal` it is also modal to the whole application while it is shown. A null owner leaves the
// window parentless. Call it before the window is shown.
VZ_EXPORT void setOwner(QWidget* window, QWidget* owner, bool modal = false);

// What a window manager's frame adds to the size of the top-level window `window`: its own frame
// once it is mapped, before that an estimate on the large side.
VZ_EXPORT QSize frameExtras(const QWidget* window);

// Sizes a top-level window to at least its layout's hint and moves it so that its frame lies on
// the screen it is on (its owner's, else the primary one), smaller when the screen is.
VZ_EXPORT void fitOnScreen(QWidget* window);

} // namespace vzqt
