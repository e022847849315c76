#pragma once
// SIGTERM and SIGINT end zentavo through its normal exit path (a running recording ends as its
// Stop ends it, the event loop ends, the window goes, the run folder is removed) instead of
// killing it where it stands. The handler only writes the signal's number into a pipe; the
// toolkit's loop reads it.
//
// One object per process, made on the GUI thread; not for concurrent use.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>

class SignalExit : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; `lastWords` is what the program must still do when a
    // second signal comes before the loop could end (it then ends at once).
    explicit SignalExit(std::function<void()> lastWords);
    ~SignalExit() override;
    SignalExit(const SignalExit&) = delete;
    SignalExit& operator=(const SignalExit&) = delete;

    // Starts reading the pipe in the toolkit's loop (a QCoreApplication must exist by now); a
    // signal that came before is taken then.
    void listen();
    // The signal that asked the program to end, 0 when none did.
    int received() const { return received_; }

    // Called when the program has cleaned up: ends the process by the signal received, with the
    // signal's default action, so that its parent (a shell, a service manager) sees how it
    // ended; returns when no signal came.
    void endAsSignalled() const;

signals:
    // The first signal came: what runs a loop of its own inside the toolkit's (a recording) is
    // to end it now, so that the program can leave its loop.
    void ending();

private:
    void take();

    std::function<void()> last_words_;
    QPointer<QSocketNotifier> notifier_; // the application's: it goes with it
    int received_ = 0;
};
