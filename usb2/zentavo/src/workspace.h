#pragma once
// The viewer's windows live as sub-windows of the main window's workspace.
#include <QPoint>

class QWidget;

// Makes `w` a window of the workspace at `at` (its frame's top-left corner), not yet shown.
void addToWorkspace(QWidget* workspace, QWidget* w, QPoint at);
// The window frame around `w` in the workspace, or `w` itself.
QWidget* frameOf(QWidget* w);
void showInWorkspace(QWidget* w);
void hideInWorkspace(QWidget* w);
// Closes the window; false when it refused.
bool closeInWorkspace(QWidget* w);
// Fits the frame to the window's (fixed) size.
void fitInWorkspace(QWidget* w);
// Escape anywhere in the window closes it as its frame's close button does. Call it once the
// window is in the workspace.
void closeOnEscape(QWidget* w);
