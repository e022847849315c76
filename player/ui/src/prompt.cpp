// The Qt prompts, the process's default prompt, and the error box of a result.
#include "tavrin_ui/prompt.h"

#include "tavrin/buffer_options.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace tavrin {

// Shows a modal box and returns once the user has answered. Any icon other than Error or Warning
// appears as information.
IPrompt::Answer QtPrompt::MessageBox(QWidget* parent, const std::string& text,
                                     const std::string& caption, Icon icon, Buttons buttons) {
    const QMessageBox::Icon qicon = icon == Error     ? QMessageBox::Critical
                                    : icon == Warning ? QMessageBox::Warning
                                                      : QMessageBox::Information;
    QMessageBox box(qicon, QString::fromStdString(caption), QString::fromStdString(text),
                    buttons == YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    parent);
    const int answer = box.exec();
    // With a single button, closing the box in any way counts as Ok.
    if (buttons == Ok)
        return AnswerOk;
    // Everything but an explicit Yes, such as Escape, counts as No.
    return answer == QMessageBox::Yes ? AnswerYes : AnswerNo;
}

bool QtPrompt::ChooseSaveFile(QWidget* parent, const std::string& current,
                              const std::string& filter, std::string& chosen) {
    // "Text files (*.txt)|All files (*.*)||" in Qt's form.
    QStringList parts = QString::fromStdString(filter).split('|', Qt::SkipEmptyParts);
    // Each part already holds a name with its pattern, so joining with ";;" gives the list Qt
    // expects.
    const QString name = QFileDialog::getSaveFileName(
        parent, QString(), QString::fromStdString(current), parts.join(";;"));
    // An empty name means the user cancelled, and chosen keeps its former value.
    if (name.isEmpty())
        return false;
    chosen = name.toStdString();
    return true;
}

// Returns false on cancel and leaves chosen untouched, which lets callers keep their present
// folder.
bool QtPrompt::ChooseFolder(QWidget* parent, const std::string& title, std::string& chosen) {
    const QString dir = QFileDialog::getExistingDirectory(parent, QString::fromStdString(title));
    if (dir.isEmpty())
        return false;
    chosen = dir.toStdString();
    return true;
}

IPrompt& DefaultPrompt() {
    // Built on the first call and kept until the process ends, so the returned reference may be
    // held.
    static QtPrompt prompt;
    return prompt;
}

void ShowErrorBox(IPrompt& prompt, QWidget* parent, const PvResult& result) {
    prompt.MessageBox(parent, ErrorBoxText(result), "Error", IPrompt::Error, IPrompt::Ok);
}

} // namespace tavrin
