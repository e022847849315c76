// Where a Qt program's tool windows open (windows that stay open beside the main window while it
// is used: camera choosers, feature windows), by the programs' one placement rule
// (platform/window_place.h): beside the owner where the screen has room for it (right, else
// left), else over the owner at its right edge just below its bars (above the owner when the
// screen ends too soon below them), clear of the program's other windows' title bars, sized down
// to the free space when it is larger. A place on the screen that covers none of the bars and
// none of those titles stays, so a window the user moved opens where it was. On a crowded screen
// the window leaves of every other window's title enough to read and take and hides most of none
// where it can, judged by the order the program last showed or activated its windows in.
//
// Threads: GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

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
// The outer rectangle of a window of outer size `size` by the rule, `others` being the outer
// rectangles of the program's other shown windows, bottom to top: smaller than `size` where the
// free space is.
QRect toolWindowRect(const OwnerPlace& owner, const QSize& size, const QVector<QRect>& others = {});

// Moves `window`, a top-level window of an owner (its parent widget's window) that is about to be
// shown, by the rule when its place covers the owner's bars, lies off the screen or covers the
// title of another of the program's shown windows, and sizes it down (its minimum size with it)
// when the free space is smaller. Does nothing without a shown owner.
void placeToolWindow(QWidget* window);

// Shows a tool window (placed by the rule when it is not shown yet) in its normal state: a window
// hidden while it was minimised, with its owner or by itself, keeps that state, and shown so it
// would open minimised again; a window manager that minimises a window's owner with it then
// takes the owner along too, and the two never come back.
void showToolWindow(QWidget* window);

} // namespace windowlayout
