// Where a Qt program's tool windows open (windows that stay open beside the main window while it
// is used: camera choosers, feature windows). A tool window whose place would cover part of its
// owner's title, menu and tool bars goes beside the owner where the screen has room for it
// (right, else left), else over the owner at its right edge, just below its bars (above the
// owner when the screen ends too soon below them). A place that covers none of the bars stays,
// so a window the user moved opens where it was.
//
// Threads: GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace windowlayout {

// The owner as the rule sees it: its outer rectangle on the screen, the screen row where its
// content starts (below the menu and tool bars), and the screen's free area.
struct OwnerPlace {
    QRect frame;
    int contentTop = 0;
    QRect screen;
};

// Whether a window with the outer rectangle `window` covers part of the owner's bars.
bool coversOwnerBars(const OwnerPlace& owner, const QRect& window);
// The top-left corner of the outer rectangle of a window of outer size `size`, by the rule.
QPoint toolWindowPlace(const OwnerPlace& owner, const QSize& size);

// Moves `window`, a top-level window of an owner (its parent widget's window) that is about to be
// shown, by the rule when its place covers the owner's bars; where another shown window of the
// owner stands already, a step aside. Does nothing without a shown owner.
void placeToolWindow(QWidget* window);

// Shows a tool window (placed by the rule when it is not shown yet) in its normal state: a window
// hidden while it was minimised, with its owner or by itself, keeps that state, and shown so it
// would open minimised again; a window manager that minimises a window's owner with it then
// takes the owner along too, and the two never come back.
void showToolWindow(QWidget* window);

} // namespace windowlayout
