// The prompts on screen: message boxes and file dialogs under the program's caption.
#include "klxfinder/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace klxfinder {

namespace {

// Shows modal boxes and file dialogs under one caption and turns their outcome into plain results.
// Both file choosers go through run_file_dialog and differ only in the accept mode they pass. A
// cancelled file dialog gives nullopt, and a question counts as agreed only if its confirming
// button was pressed.
const QString kCaption = QStringLiteral("KLXFinder");

std::optional<QString> run_file_dialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                       const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, kCaption, QString(), filter);
    dialog.setAcceptMode(mode);
    // Opening needs a file that exists, while saving must also take a name that does not exist
    // yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // Added to a typed name without an extension: with "txt", "log" becomes "log.txt".
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

} // namespace

void QtPrompts::Message(QWidget* parent, const QString& text, PromptIcon icon) {
    // An icon value other than warning or information shows a box with no icon.
    const QMessageBox::Icon shown = icon == PromptIcon::warning       ? QMessageBox::Warning
                                    : icon == PromptIcon::information ? QMessageBox::Information
                                                                      : QMessageBox::NoIcon;
    QMessageBox box(shown, kCaption, text, QMessageBox::Ok, parent);
    box.exec();
}

// No is the default button, so pressing Enter at once does not agree.
bool QtPrompts::AskYesNo(QWidget* parent, const QString& text) {
    return QMessageBox::warning(parent, kCaption, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

// Cancel is the default for the same reason.
bool QtPrompts::AskOkCancel(QWidget* parent, const QString& text) {
    return QMessageBox::information(parent, kCaption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> QtPrompts::OpenFile(QWidget* parent, const QString& filter,
                                           const QString& default_suffix) {
    return run_file_dialog(parent, QFileDialog::AcceptOpen, filter, default_suffix);
}

std::optional<QString> QtPrompts::SaveFile(QWidget* parent, const QString& filter,
                                           const QString& default_suffix) {
    return run_file_dialog(parent, QFileDialog::AcceptSave, filter, default_suffix);
}

} // namespace klxfinder
