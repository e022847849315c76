// For tests that drive the player with real input: with VZ_TAVRIN_GEOMETRY=FILE the program keeps
// FILE up to date (every 100 ms, replaced whole) with where its visible windows, controls, list
// rows and menu entries are on the screen, one tab-separated line each:
//   W  title  x y w h  frame               a top-level window: its client area, then its frame
//   C  window  name  x y w h  flags  text  hint  class  need
//                                          a control: its object name (the resource id of a
//                                          dialog control) or class; flags e enabled, c checked,
//                                          w wrapped text;
//                                          the size its content asks for (w h);
//                                          the room its text needs to be shown whole (w h; 0 where
//                                          no text of its own is shown)
//   I  window  text  x y w h  need         a shown cell of a tree, list or table, and the width
//                                          its text and icon need
//   M  menu  text  x y w h  flags          an entry of the menu bar or of an open menu
// Reading positions only: the test's input still goes through the X server.
#pragma once

namespace tavrin_program {

// Starts the dump when the variable is set; GUI thread, once QApplication exists.
void StartGeometryDump();

} // namespace tavrin_program
