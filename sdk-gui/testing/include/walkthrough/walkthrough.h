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

struct Step {
    const char* name;
    std::function<bool()> run;
};

// Runs each step on a 20 ms timer until it returns true, printing "step <n>: <name>" as each one
// happens. A step that does not happen within the timeout is the failed one: `onTimeout` gets its
// index and shows what the program wants to show (and may end the program).
class Steps {
public:
    using Timeout = std::function<void(std::size_t index, const char* name)>;
    Steps(qint64 timeoutMs, Timeout onTimeout);

    // Sets the list and starts the timer.
    void Start(std::vector<Step> steps);
    int Done() const { return static_cast<int>(next_); }
    bool Finished() const { return next_ == steps_.size(); }
    const char* FailedStep() const { return failed_; }

private:
    void Tick();

    qint64 timeoutMs_;
    Timeout onTimeout_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    const char* failed_ = nullptr;
    QElapsedTimer clock_;
};

} // namespace walkthrough
