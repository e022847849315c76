// The standard prompts: message boxes kept on top, file and folder choosers, and modal runs.
#include "viewer_prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace vzviewer {

namespace {

// Blocks in a nested event loop until the box is closed, so the box can live on the stack.
void box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox message(icon, title, text, QMessageBox::Ok, parent);
    // The hint is added to the existing flags, as setting it alone would drop the dialog type. It
    // comes before exec because changing the flags hides a visible widget.
    message.setWindowFlags(message.windowFlags() | Qt::WindowStaysOnTopHint);
    message.exec();
}

class StandardPrompts : public ViewerPrompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override {
        box(parent, QMessageBox::Information, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override {
        box(parent, QMessageBox::Critical, title, text);
    }
    // Only a click on Yes gives true; Escape or closing the box counts as No.
    bool question(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox message(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                            parent);
        // Enter pressed without choosing a button answers No.
        message.setDefaultButton(QMessageBox::No);
        message.setWindowFlags(message.windowFlags() | Qt::WindowStaysOnTopHint);
        return message.exec() == QMessageBox::Yes;
    }
    QString openFile(QWidget* parent, const QString& caption, const QString& directory,
                     const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    }
    // Uses a dialog object so that presetName can be filled in before it opens.
    QString saveFile(QWidget* parent, const QString& title, const QString& directory,
                     const QString& filter, const QString& presetName) override {
        QFileDialog dialog(parent, title, directory, filter);
        // Save mode accepts a name that does not exist yet and asks before overwriting one that
        // does.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(presetName);
        // The empty-list check guards first(), which must not be called on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
    QString selectFolder(QWidget* parent) override {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::Directory);
        // ShowDirsOnly takes effect only in the Directory file mode set above.
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
    int run(QDialog& dialog) override { return dialog.exec(); }
};

} // namespace

// Built on the first call and kept until the program exits, so callers may hold the reference but
// must not delete it.
ViewerPrompts& standardPrompts() {
    static StandardPrompts prompts;
    return prompts;
}

} // namespace vzviewer
