// Runs a window of a dialog library from a call that must return only when the window is done,
// whatever Qt the host has:
// - no Qt application: one is made for the call on the calling thread, with `programName` as its
//   one argument, and its event loop runs until `finish` is called; it is destroyed afterwards;
// - a Qt application whose thread is the calling thread: a nested event loop runs instead;
// - a Qt application running on another thread: `show` runs on that thread and the call waits.
// `show` runs on the GUI thread, builds and shows the window and keeps `finish`, which may be
// called from any thread, any number of times (only the first counts).
#pragma once

#include <functional>

namespace sdkgui {

using Finish = std::function<void()>;

void runStandalone(const char* programName, const std::function<void(Finish finish)>& show);

} // namespace sdkgui
