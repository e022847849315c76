// Walkthrough helpers: buttons clicked by text, file dialogs answered, files told saved now, and
// steps run one per tick with a time-out.
#include "walkthrough/walkthrough.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace walkthrough {

// Lets a test drive Qt windows by polling. The helpers look at the widgets as they are now and
// return false or null when the wanted one is not there, so a step can simply be tried again on
// the next tick. Clicks and dialog acceptance are queued and take effect after the helper has
// returned. Steps runs such functions in order from a timer and stops at the first one that fails.
QWidget* TopLevel(const std::function<bool(QWidget*)>& match) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && match(w))
            return w;
    return nullptr;
}

QWidget* Titled(const QString& title) {
    return TopLevel([&](QWidget* w) { return w->windowTitle() == title; });
}

bool Click(QAbstractButton* button) {
    if (button == nullptr || !button->isEnabled() || !button->isVisible())
        return false;
    // True means the click was posted, not that its effect has happened.
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    return true;
}

bool ClickText(QWidget* w, const QString& text) {
    if (w == nullptr)
        return false;
    // A disabled or hidden button with the same text is passed over, and the search goes on.
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text && Click(b))
            return true;
    return false;
}

bool AnswerFileDialog(const QString& path) {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible())
        return false;
    const QFileInfo file(path);
    // selectedFiles() gives absolute paths, so `path` must be absolute to match.
    if (dialog->selectedFiles().value(0) != path) {
        if (std::getenv("VZ_WALKTHROUGH_TRACE"))
            std::printf("  dialog shows %s\n",
                        dialog->selectedFiles().value(0).toLocal8Bit().constData());
        dialog->setDirectory(file.absolutePath());
        // The name field keeps its text while it has the focus: type into it as a user would.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(file.fileName());
        return false;
    }
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

bool ReplaceExistingFile() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || !box->text().contains("already exists"))
        return false;
    // A box without a Yes button gives null here, which Click() answers with false.
    return Click(box->button(QMessageBox::Yes));
}

FileStamp Stamp(const QString& path) {
    struct stat st {};
    // Any failure of stat, not only a missing file, counts as "does not exist".
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool SavedSince(const FileStamp& before, const QString& path) {
    const FileStamp now = Stamp(path);
    // A file renamed into place shows a new inode, one rewritten in place a new modification time.
    // A file that is gone now is not saved, whatever `before` held.
    return now.exists &&
           (!before.exists || now.device != before.device || now.inode != before.inode ||
            now.modifiedSec != before.modifiedSec || now.modifiedNsec != before.modifiedNsec);
}

Steps::Steps(qint64 timeoutMs, Timeout onTimeout)
    : timeoutMs_(timeoutMs), onTimeout_(std::move(onTimeout)) {}

// Call once per object: next_ and failed_ are not reset. The timer belongs to the application and
// its handler uses this object, which must therefore outlive the ticks.
void Steps::Start(std::vector<Step> steps) {
    steps_ = std::move(steps);
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [this] { Tick(); });
    timer->start(20);
    clock_.start();
}

void Steps::Tick() {
    if (Finished() || failed_ != nullptr)
        return;
    Step& step = steps_[next_];
    // The step runs before its failure and the clock are looked at, so one that succeeds late
    // still passes.
    if (step.run()) {
        std::printf("step %zu: %s\n", next_ + 1, step.name);
        std::fflush(stdout);
        ++next_;
        // The time-out applies to each step, not to the whole list.
        clock_.restart();
    } else if (const QString why = step.failure ? step.failure() : QString(); !why.isEmpty()) {
        // Set before the callback, so that FailedStep() already answers there. next_ stays on the
        // failed step: index 2 is the one that would have printed as "step 3".
        failed_ = step.name;
        reason_ = why;
        onTimeout_(next_, step.name);
    } else if (clock_.elapsed() > timeoutMs_) {
        failed_ = step.name;
        onTimeout_(next_, step.name);
    }
}

} // namespace walkthrough
