#pragma once
// What the Qt programs' walkthroughs share (test-only): finding windows, clicking and answering
// dialogs as a user would, and a list of steps run one per tick of the event loop.
#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace walkthrough {

// A visible top-level window that `match` accepts, or nullptr.
QWidget* TopLevel(const std::function<bool(QWidget*)>& match);
// The visible top-level window with this title, or nullptr.
QWidget* Titled(const QString& title);

// Clicks an enabled, visible button. Queued, so that a modal dialog the click opens runs in the
// event loop, not inside the step.
bool Click(QAbstractButton* button);
// Clicks the first enabled, visible push button of `w` with this text.
bool ClickText(QWidget* w, const QString& text);
// The file dialog that is up takes `path`, once it shows it: the dialog changes folders on its
// own time, so a first call types the name and a later one accepts.
bool AnswerFileDialog(const QString& path);

// The file dialog's question whether to replace a file that is there is answered Yes, as a user
// saving over an earlier run's file does; true when one was answered.
bool ReplaceExistingFile();

// A file as it is at one moment. A save puts a new file in its place (renamed over it) or writes
// it anew in place, so a file a step saved now is told from one an earlier run left.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long modifiedSec = 0, modifiedNsec = 0;
};
FileStamp Stamp(const QString& path);
// `path` was saved since `before` was taken.
bool SavedSince(const FileStamp& before, const QString& path);

struct Step {
    const char* name;
    std::function<bool()> run;
    // What tells that the step failed (a box or a status line of a failed save), "" while
    // nothing does: the step fails at once with that text instead of at its time-out.
    std::function<QString()> failure = {};
};

// Runs each step on a 20 ms timer until it returns true, printing "step <n>: <name>" as each one
// happens. A step that does not happen within the timeout, or whose failure shows, is the failed
// one: `onTimeout` gets its index and shows what the program wants to show (and may end the
// program).
class Steps {
public:
    using Timeout = std::function<void(std::size_t index, const char* name)>;
    Steps(qint64 timeoutMs, Timeout onTimeout);

    // Sets the list and starts the timer.
    void Start(std::vector<Step> steps);
    int Done() const { return static_cast<int>(next_); }
    bool Finished() const { return next_ == steps_.size(); }
    const char* FailedStep() const { return failed_; }
    // What told that the failed step failed; "" for a step that did not happen in time.
    const QString& FailureReason() const { return reason_; }

private:
    void Tick();

    qint64 timeoutMs_;
    Timeout onTimeout_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    const char* failed_ = nullptr;
    QString reason_;
    QElapsedTimer clock_;
};

} // namespace walkthrough
