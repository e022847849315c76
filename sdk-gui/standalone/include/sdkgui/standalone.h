// A call that shows a window and returns once the window is done, whatever Qt the host has:
// - no QApplication in the process: one is made on the calling thread with the application name
//   as its one argument (kept until the next run or the object's end) and its loop runs inside
//   the call;
// - a QApplication on the calling thread: a nested loop runs there;
// - a QApplication running on another thread: the window opens on that thread, whose loop
//   serves it as it does the host's other windows, while the caller waits for quit().
// The window's callbacks therefore always come on the thread that owns the QApplication.
// Same shape as the feature browser's runner, so that the two can become one.
//
// Threads: quit() may come from any thread; run() from one at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace sdkgui {

class StandaloneRun {
public:
    explicit StandaloneRun(std::string applicationName);
    ~StandaloneRun();
    StandaloneRun(const StandaloneRun&) = delete;
    StandaloneRun& operator=(const StandaloneRun&) = delete;

    // `open` builds and shows the window on the GUI thread; the loop then runs until quit();
    // `finish` runs on the GUI thread after the loop.
    void run(const std::function<void()>& open, const std::function<void()>& finish = {});
    // Ends the running loop; a quit that comes while `open` runs ends it at once.
    void quit();
    bool running() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace sdkgui
