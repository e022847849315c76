// Qt windows shown from hosts that may or may not run Qt.
//
// StandaloneRun is a call that shows a window and returns once it has closed:
// - with no QApplication in the process, it makes one on the calling thread with the application
//   name as its one argument (kept until the next run or the object's end) and runs its loop
//   inside the call;
// - with one on the calling thread, it runs a nested loop there;
// - with one running on another thread, the window opens on that thread, whose own loop serves it
//   as it does the host's other windows (so the host's code there carries on), while the caller
//   waits for quit().
// The window's callbacks therefore always come on the thread that owns the QApplication.
//
// GuiThread is for windows that stay open while the host goes on: it runs work on the thread of
// the running QApplication or, when there is none, on one thread with a QApplication of its own,
// started at first use and stopped at process exit.
//
// Threads: quit() and the GuiThread calls may come from any thread; run() from one at a time.
#pragma once

#include "platform/export.h"

#include <functional>
#include <memory>
#include <string>

class QApplication;
class QCoreApplication;
class QObject;

namespace vzqt {

class VZ_EXPORT StandaloneRun {
public:
    explicit StandaloneRun(std::string applicationName);
    ~StandaloneRun();
    StandaloneRun(const StandaloneRun&) = delete;
    StandaloneRun& operator=(const StandaloneRun&) = delete;

    // `open` builds and shows the window on the GUI thread; the loop then runs until quit()
    // (or, with an application of its own, until its last window closes); `finish` runs on the
    // GUI thread after the loop.
    void run(const std::function<void()>& open, const std::function<void()>& finish = {});
    // Ends the running loop; a quit that comes before the loop starts ends it at once.
    void quit();
    bool running() const;
    // The application this object made, null when it made none.
    QApplication* ownApplication() const;

    struct State;

private:
    static void runLoop(const std::shared_ptr<State>& s, const std::function<void()>& open,
                        const std::function<void()>& finish);
    static void waitOnHostLoop(const std::shared_ptr<State>& s, QCoreApplication* host,
                               const std::function<void()>& open,
                               const std::function<void()>& finish);
    std::shared_ptr<State> state_;
};

// Runs `work` on the GUI thread and waits for it; runs it at once when called on that thread.
VZ_EXPORT void invokeOnGuiThread(const std::function<void()>& work);
// Queues `work` for the GUI thread and returns.
VZ_EXPORT void postToGuiThread(std::function<void()> work);
// Whether the GUI thread is the process's own, started by this library.
VZ_EXPORT bool guiThreadIsOwn();
// Runs `work` on the thread of `context` (a live object) and, with `wait`, waits for it; runs it
// at once when called on that thread. Work that finds `context` gone is dropped. What the caller
// wrote before the call is visible to `work`, and what `work` wrote is visible to a waiting caller
// after it, by a mutex of this library rather than by Qt's event queue alone.
VZ_EXPORT void runOnThreadOf(QObject* context, std::function<void()> work, bool wait);

} // namespace vzqt
