// The Event Monitor: the log's new lines taken on a timer while shown, its switches and file, and
// the errors dialog.
#include "tavrin_ui/event_monitor_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>

#include <algorithm>

namespace tavrin {

namespace {
// Shows the log in a window and lets the user choose what is logged. While the window is shown, a
// timer calls OnTimer, which takes the pending lines from the LogBuffer, appends them to a
// read-only edit and trims the oldest text. The check boxes write straight to the shared
// LogBuffer, and LoadControls reads its state back. Closing only hides the window, which stops the
// timer and keeps the text. ErrorsDlg is separate: it fills a read-only edit once from a list of
// errors.
struct Switch {
    int id;
    const char* text;
    // A pointer to a LogBuffer member, so that one loop can build, load or write all these
    // switches with log_.*s.flag.
    std::atomic<bool> LogBuffer::*flag;
};
const Switch kSwitches[] = {
    {EventMonitorDlg::IDC_GENICAM, "GenICam parameter updates", &LogBuffer::genicamEnabled},
    {EventMonitorDlg::IDC_EVENTS, "Messaging channel events", &LogBuffer::eventsEnabled},
    {EventMonitorDlg::IDC_BUFFER_ERRORS, "Buffer errors", &LogBuffer::bufferErrorEnabled},
    {EventMonitorDlg::IDC_BUFFER_ALL, "All buffer events", &LogBuffer::bufferAllEnabled},
    {EventMonitorDlg::IDC_CHUNK, "Chunk data", &LogBuffer::chunkEnabled},
    {EventMonitorDlg::IDC_SDK_LOG, "vAZI SDK log events", &LogBuffer::sinkEnabled},
};
} // namespace

EventMonitorDlg::EventMonitorDlg(LogBuffer& log, QWidget* parent, IPrompt* prompt)
    : TavrinDialog(parent, "Event Monitor", 400, 200, prompt), log_(log) {
    setModal(false);
    setMinimumSize(480, 200);
    edit_ = Add(new QPlainTextEdit(this), IDC_LOG, 7, 7, 280, 164);
    edit_->setReadOnly(true);
    // The log is appended to and trimmed five times a second for as long as the window lives:
    // an undo history would keep every one of those steps.
    edit_->setUndoRedoEnabled(false);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Hides the caret, which keyboard selection would otherwise show in this read-only text.
    edit_->setCursorWidth(0);
    QFont courier("Courier New");
    courier.setPixelSize(14);
    edit_->setFont(courier);
    Add(new QPushButton("&Clear log", this), IDC_CLEAR, 7, 177, 50, 14);
    Add(new QCheckBox("Save to file", this), IDC_SAVE_TO_FILE, 63, 179, 55, 10);
    auto* name = Add(new QLineEdit(this), IDC_FILE_NAME, 120, 177, 148, 12);
    name->setEnabled(false);
    Add(new QPushButton("...", this), IDC_BROWSE, 271, 177, 16, 12);
    int y = 7;
    for (const Switch& s : kSwitches) {
        auto* box = Add(new QCheckBox(s.text, this), s.id, 293, y, 100, 10);
        connect(box, &QCheckBox::clicked, this, [this, s](bool on) {
            log_.*s.flag = on;
            // The chunk box depends on the box for all buffer events, so each click brings the
            // enabled states up to date.
            EnableControls();
        });
        y += 14;
    }
    auto* serial =
        Add(new QCheckBox("Device serial communication", this), IDC_SERIAL, 293, y, 100, 10);
    // Serial logging goes through a setter instead of a flag, so it is not in kSwitches and is
    // loaded and moved separately.
    connect(serial, &QCheckBox::clicked, this, [this](bool on) { log_.SetSerialLogging(on); });
    connect(Item<QPushButton>(IDC_CLEAR), &QPushButton::clicked, this, [this] {
        log_.Clear();
        edit_->clear();
        shown_ = 0;
    });
    connect(Item<QCheckBox>(IDC_SAVE_TO_FILE), &QCheckBox::clicked, this, [this](bool on) {
        log_.SetWriteToFile(on);
        EnableControls();
    });
    connect(Item<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this, [this] {
        std::string chosen;
        if (this->prompt().ChooseSaveFile(this, log_.GetFileName(),
                                          "Text files (*.txt)|All files (*.*)||", chosen))
            log_.SetFileName(chosen);
        // Runs after a cancelled choice too; it then shows the unchanged name again.
        LoadControls();
    });
    client_ = size();
    LoadControls();
}

void EventMonitorDlg::LoadControls() {
    for (const Switch& s : kSwitches)
        Item<QCheckBox>(s.id)->setChecked(log_.*s.flag);
    Item<QCheckBox>(IDC_SERIAL)->setChecked(log_.IsSerialLogging());
    Item<QCheckBox>(IDC_SAVE_TO_FILE)->setChecked(log_.IsWriteToFile());
    Item<QLineEdit>(IDC_FILE_NAME)->setText(QString::fromStdString(log_.GetFileName()));
    EnableControls();
}

void EventMonitorDlg::EnableControls() {
    // The name is not typed here; the user changes it through the Browse button.
    GetDlgItem(IDC_FILE_NAME)->setEnabled(false);
    GetDlgItem(IDC_BROWSE)->setEnabled(Item<QCheckBox>(IDC_SAVE_TO_FILE)->isChecked());
    GetDlgItem(IDC_CHUNK)->setEnabled(Item<QCheckBox>(IDC_BUFFER_ALL)->isChecked());
}

void EventMonitorDlg::OnTimer() {
    const std::vector<std::string> lines = log_.TakeLines();
    // With nothing new the edit is left alone, so the user's scroll position holds until the next
    // line arrives.
    if (lines.empty())
        return;
    // Keeps the edit from painting between the append and the trimming.
    edit_->setUpdatesEnabled(false);
    QString text;
    for (const std::string& line : lines)
        text += QString::fromStdString(line) + "\r\n";
    // Counted as the widget holds the text: each line break is one character there.
    QTextDocument* document = edit_->document();
    // A QTextDocument counts a final paragraph separator even when it is empty, hence the - 1.
    const int before = document->characterCount() - 1;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    const int appended = document->characterCount() - 1 - before;
    shown_ = before + appended;
    if (shown_ > kShownLimit) {
        // As many characters as were appended go from the start; an append larger than all
        // that was shown takes only the older text.
        const int removed = std::min(appended, before);
        // With 262000 characters shown and 500 appended, the total of 262500 passes kShownLimit
        // (262144), so 500 go and 262000 remain.
        QTextCursor start(document);
        start.movePosition(QTextCursor::Start);
        start.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, removed);
        start.removeSelectedText();
        shown_ = document->characterCount() - 1;
    }
    if (shown_ > kTextLimit) {
        // No more than the edit's limit is ever held: of one append larger than that, the
        // newest characters stay.
        QTextCursor start(document);
        // After 600000 characters are appended to 1000, the step above leaves 600000, and this one
        // removes 75712 to reach 524288.
        start.movePosition(QTextCursor::Start);
        start.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor,
                           shown_ - kTextLimit);
        start.removeSelectedText();
        shown_ = document->characterCount() - 1;
    }
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
    edit_->setUpdatesEnabled(true);
}

void EventMonitorDlg::showEvent(QShowEvent* event) {
    TavrinDialog::showEvent(event);
    // Guards against a second show event without a hide between: a second timer would replace the
    // identifier of the first, which could then no longer be stopped.
    if (timer_ == 0)
        timer_ = startTimer(kTimerMs);
}

void EventMonitorDlg::hideEvent(QHideEvent* event) {
    // No timer means no TakeLines from here while the window is hidden.
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
    TavrinDialog::hideEvent(event);
}

void EventMonitorDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_)
        OnTimer();
}

void EventMonitorDlg::reject() {
    hide();
}

void EventMonitorDlg::resizeEvent(QResizeEvent* event) {
    TavrinDialog::resizeEvent(event);
    // The layout follows differences from the last size: 50 pixels more width widens the log by 50
    // and moves the switches right by 50. client_ must therefore match the size for which the
    // controls are placed, which is why TextsFitted sets it after fitting.
    const int dx = event->size().width() - client_.width();
    const int dy = event->size().height() - client_.height();
    client_ = event->size();
    if (dx == 0 && dy == 0)
        return;
    auto grow = [](QWidget* w, int ddx, int ddy) {
        w->resize(w->width() + ddx, w->height() + ddy);
    };
    auto move = [](QWidget* w, int ddx, int ddy) { w->move(w->x() + ddx, w->y() + ddy); };
    grow(edit_, dx, dy);
    for (int id : {int(IDC_CLEAR), int(IDC_FILE_NAME)}) {
        move(GetDlgItem(id), 0, dy);
        grow(GetDlgItem(id), dx, 0);
    }
    move(GetDlgItem(IDC_SAVE_TO_FILE), 0, dy);
    move(GetDlgItem(IDC_BROWSE), dx, dy);
    for (const Switch& s : kSwitches)
        move(GetDlgItem(s.id), dx, 0);
    move(GetDlgItem(IDC_SERIAL), dx, 0);
}

ErrorsDlg::ErrorsDlg(const PvStringList& errors, QWidget* parent)
    : TavrinDialog(parent, "VZ Tavrin", 260, 150, nullptr) {
    Add(new QLabel("The following error(s) occured during the operation:", this), -1, 7, 7, 246, 8);
    auto* edit = Add(new QPlainTextEdit(this), IDC_ERRORS, 7, 18, 246, 106);
    edit->setReadOnly(true);
    QString text;
    // The empty line after each error keeps neighbours apart where a text spans several lines.
    for (std::uint32_t i = 0; i < errors.GetSize(); ++i)
        text += QString::fromStdString(errors.GetItem(i)->str()) + "\r\n\r\n";
    edit->setPlainText(text);
    auto* ok = Add(new QPushButton("OK", this), IDOK, 105, 130, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tavrin
