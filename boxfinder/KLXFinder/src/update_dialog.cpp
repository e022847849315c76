// The Firmware Update dialog: file choice, the upload and start threads, the log shown as it
// grows and saved on request, and closing refused while a step runs.
#include "klxfinder/update_dialog.h"

#include "platform/atomic_file.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>

// The session's reports, turned into queued signals of the dialog.
class KLXUpdateDlg::Events final : public klxfinder::UpdateEvents {
public:
    // The session calls these methods on a step's thread. They only emit signals and touch no
    // widget; the dialog must outlive the object, which holds a plain reference to it.
    explicit Events(KLXUpdateDlg& dialog) : dialog_(dialog) {}
    void LogChanged() override { emit dialog_.logChanged(); }
    void Warning(const std::string& text) override {
        emit dialog_.warning(QString::fromStdString(text));
    }
    void StepFinished(bool success, int step) override { emit dialog_.stepFinished(success, step); }

private:
    KLXUpdateDlg& dialog_;
};

KLXUpdateDlg::KLXUpdateDlg(uint32_t address, uint16_t port, klxfinder::Prompts& prompts,
                           boxfinder::UpdateTimeouts timeouts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), session_(address, port, timeouts),
      events_(std::make_unique<Events>(*this)) {
    setWindowTitle("Firmware Update");
    file_label_ = new QLabel("Update File:");
    log_ = new QPlainTextEdit;
    log_->setReadOnly(true);
    QFont mono("Courier New");
    // The hint makes Qt choose another typewriter-style font where Courier New is not installed.
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(14);
    log_->setFont(mono);
    log_->setMinimumSize(480, 260);
    close_ = new QPushButton("&Close");
    start_ = new QPushButton("&Start");
    change_file_ = new QPushButton("Change &File");
    save_log_ = new QPushButton("&Save Log");
    // Start waits for a successful upload, Save Log for a reply to the start step.
    start_->setEnabled(false);
    save_log_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, &KLXUpdateDlg::reject);
    connect(start_, &QPushButton::clicked, this, &KLXUpdateDlg::OnStart);
    connect(change_file_, &QPushButton::clicked, this, &KLXUpdateDlg::OnChangeFile);
    connect(save_log_, &QPushButton::clicked, this, &KLXUpdateDlg::OnSaveLog);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(change_file_);
    buttons->addWidget(start_);
    buttons->addWidget(save_log_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file_label_);
    layout->addWidget(log_);
    layout->addLayout(buttons);

    controls_ = {{kClose, close_}, {kStart, start_},      {kChangeFile, change_file_},
                 {kLog, log_},     {kSaveLog, save_log_}, {kFileLabel, file_label_}};

    // The signals are emitted on a step's thread, but widgets may be used only on the GUI thread.
    // The queued connections carry each report there, and the step does not wait for it to be
    // handled.
    connect(this, &KLXUpdateDlg::logChanged, this, &KLXUpdateDlg::OnLogChanged,
            Qt::QueuedConnection);
    connect(
        this, &KLXUpdateDlg::warning, this,
        [this](const QString& text) {
            prompts_.Message(this, text, klxfinder::PromptIcon::warning);
        },
        Qt::QueuedConnection);
    connect(this, &KLXUpdateDlg::stepFinished, this, &KLXUpdateDlg::OnStepFinished,
            Qt::QueuedConnection);
}

// Cancel comes before the join, as a step may still be running. The join is required: destroying a
// std::thread that is still joinable ends the program.
KLXUpdateDlg::~KLXUpdateDlg() {
    session_.Cancel();
    JoinThreads();
}

// Also needed before a new step, because assigning to a joinable std::thread ends the program. It
// blocks the GUI thread until the steps have returned.
void KLXUpdateDlg::JoinThreads() {
    if (upload_thread_.joinable())
        upload_thread_.join();
    if (start_thread_.joinable())
        start_thread_.join();
}

// The first show asks for a file at once. The zero timer puts that off until the event loop runs
// again, so the file prompt does not open inside the show event.
void KLXUpdateDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        QTimer::singleShot(0, this, &KLXUpdateDlg::OnChangeFile);
    }
}

void KLXUpdateDlg::OnChangeFile() {
    if (StepRunning())
        return;
    // Disabled before the prompt, so cancelling it leaves Start off even if an earlier upload had
    // succeeded.
    start_->setEnabled(false);
    save_log_->setEnabled(false);
    const auto chosen = prompts_.OpenFile(this, "Kelvabox Firmware Update Files (*.kxu)", "kxu");
    if (!chosen) {
        file_label_->setText("Update File: ---");
        return;
    }
    file_label_->setText("Update File: '" + QFileInfo(*chosen).fileName() + "'");
    JoinThreads();
    change_file_->setEnabled(false);
    close_->setEnabled(false);
    // The path is captured by value, because the local variable is gone while the thread still
    // runs.
    StartStep(upload_running_, upload_thread_,
              [this, path = chosen->toStdString()] { session_.Upload(path, *events_); });
}

void KLXUpdateDlg::OnStart() {
    // The running check comes first, so no question is asked during a step.
    if (StepRunning() ||
        !prompts_.AskOkCancel(
            this, "Make sure the device doesn't get disconnected from the power supply.\n"))
        return;
    JoinThreads();
    for (QPushButton* b : {change_file_, start_, close_, save_log_})
        b->setEnabled(false);
    StartStep(start_running_, start_thread_, [this] { session_.Start(*events_); });
}

// Runs the step on its own thread. The caller must have joined the old thread, and the flag must
// outlive the new one; it is a member, and the destructor joins.
void KLXUpdateDlg::StartStep(std::atomic<bool>& running, std::thread& thread,
                             std::function<void()> step) {
    // Set before the thread exists, so a close request arriving before the step gets going is
    // already refused.
    running = true;
    try {
        thread = std::thread([&running, step = std::move(step)] {
            step();
            running = false;
        });
    } catch (const std::system_error&) {
        // No step ran, so no StepFinished will come to restore the buttons. Start stays disabled,
        // and the way on is to choose a file again.
        running = false;
        change_file_->setEnabled(true);
        close_->setEnabled(true);
        prompts_.Message(this, "Failed to create update thread.", klxfinder::PromptIcon::warning);
    }
}

// Replaces the whole text from the session's log, so repeated or late signals do no harm. The view
// then scrolls to the newest line.
void KLXUpdateDlg::OnLogChanged() {
    QString text = QString::fromStdString(session_.Log());
    text.replace("\r\n", "\n");
    log_->setPlainText(text);
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void KLXUpdateDlg::OnStepFinished(bool success, int step) {
    // The thread ends right after its report; wait for it so that the state below holds.
    JoinThreads();
    if (step == 1) {
        if (success) {
            // AppendToLog sends no signal, hence the direct call to OnLogChanged.
            session_.AppendToLog("\r\nPress 'Start' to start the update.\r\n\r\n");
            OnLogChanged();
            start_->setEnabled(true);
        }
        change_file_->setEnabled(true);
    } else {
        change_file_->setEnabled(true);
        // A reply with a failing status can be saved as well; without a reply there is nothing to
        // save.
        save_log_->setEnabled(session_.ReplyText().has_value());
    }
    close_->setEnabled(true);
}

// Writes the reply text of the start step, not the whole log on screen.
void KLXUpdateDlg::OnSaveLog() {
    const auto reply = session_.ReplyText();
    if (!reply)
        return;
    const auto path = prompts_.SaveFile(this, "Text Files (*.txt);;All Files (*)", "txt");
    if (!path)
        return;
    try {
        platform::write_file_atomically(path->toStdString(), *reply);
    } catch (const std::exception&) {
        prompts_.Message(this, "Failed to open log file.", klxfinder::PromptIcon::warning);
    }
}

// Shared by reject and closeEvent, so the Close button, Escape and the window's own close control
// all obey the same rule. Returns true when the dialog must stay open, after telling the user why.
bool KLXUpdateDlg::RefuseClose() {
    if (!StepRunning())
        return false;
    prompts_.Message(this, "Update is in progress.", klxfinder::PromptIcon::warning);
    return true;
}

void KLXUpdateDlg::reject() {
    if (!RefuseClose())
        QDialog::reject();
}

void KLXUpdateDlg::closeEvent(QCloseEvent* event) {
    if (RefuseClose())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
