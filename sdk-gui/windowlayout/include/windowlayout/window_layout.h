#pragma once
// For tests that drive a Qt program with real input: with the environment variable a program
// names (for instance VZ_VIEWER_GEOMETRY=FILE) the program keeps FILE up to date (every 100 ms,
// replaced whole) with where its visible windows, controls, tree and list rows and menu entries
// are on the screen, one tab-separated line each:
//   W  title  x y w h  frame                a top-level window: its client area, then its frame
//   C  window  name  x y w h  flags  text  need  class
//                                           a control: its object name or class; flags e enabled,
//                                           c checked, f has the keyboard focus, w wrapped text;
//                                           text: a view's vertical scroll position, a text
//                                           field's selected text after a '|';
//                                           need: the size its text asks for (w h, 0 for any)
//   I  window  text  x y w h  flags  value  a shown row of a tree or list: its first column;
//                                           flags x expanded, c current; value: its second
//                                           column's place (x y w h)
//   M  menu  text  x y w h  flags           an entry of the menu bar or of an open menu
// Positions only: the test's input still goes through the X server.
//
// Threads: GUI thread.

class QWidget;
class QSize;

namespace windowlayout {

// Starts the dump when `variable` names a file; once the QApplication exists.
void startDump(const char* variable);

// The least size at which `w` shows its text whole (labels, buttons, text fields, spin boxes,
// combo boxes); 0 in a dimension that any size serves, (0, 0) for other widgets.
QSize neededSize(const QWidget* w);

} // namespace windowlayout
