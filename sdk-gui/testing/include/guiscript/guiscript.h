// Test automation for feature dialogs shown by stand-alone calls: a script of steps played on
// every feature dialog that opens in the process, from the QApplication's start-up on (also an
// application made inside a call). Test-only; never linked into a deliverable.
//
// Steps, separated by ';':  set:<row>=<value>  press:<command row>  level:<1..3>  close
// "set" edits the row of that name in the level shown (integer, double, text, enumeration by
// entry name or index) as a user would; "press" presses a command row's button; "level" picks
// the visibility level; "close" closes the dialog.
//
// Threads: install() from any thread; steps run on the GUI thread.
#pragma once

#include "platform/export.h"

#include <string>

namespace guiscript {

// Sets the script every later dialog plays (an empty script stops playing).
VZ_EXPORT void install(const std::string& script);
// How many dialogs have played the whole script.
VZ_EXPORT int completed();

} // namespace guiscript
