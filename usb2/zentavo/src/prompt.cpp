// The message boxes and file dialogs on screen, with Ctrl+C copying a box's text, each dialog
// owned by the window it was asked for.
#include "prompt.h"

#include "qtcall/owner.h"

#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

namespace {

// Ctrl+C copies a box's caption and text, so that a message can be passed on word for word (the
// toolkit's own boxes do so on some desktops only).
void letCopy(QMessageBox& box) {
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        QGuiApplication::clipboard()->setText(box.windowTitle() + "\n\n" + box.text() + "\n");
    });
}

void showBox(QMessageBox::Icon icon, QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    letCopy(box);
    box.exec();
}

// A file dialog owned by the window of `parent`: the window manager keeps it above that window
// (also above a dialog of the main window's that the main window would leave on top), and it
// opens over it.
QString chooseFile(QWidget* parent, const QString& caption, const QString& folder,
                   const QString& filter, QFileDialog::FileMode mode) {
    QFileDialog dialog(nullptr, caption, folder, filter);
    vzqt::setOwner(&dialog, parent, true);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave
                                                      : QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

class QtPrompt : public Prompt {
public:
    void information(QWidget* parent, const QString& caption, const QString& text) override {
        showBox(QMessageBox::Information, parent, caption, text);
    }
    void critical(QWidget* parent, const QString& caption, const QString& text) override {
        showBox(QMessageBox::Critical, parent, caption, text);
    }
    int question(QWidget* parent, const QString& caption, const QString& text, const QString& first,
                 const QString& second) override {
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, parent);
        letCopy(box);
        QAbstractButton* a = box.addButton(first, QMessageBox::AcceptRole);
        QAbstractButton* b = box.addButton(second, QMessageBox::RejectRole);
        box.setDefaultButton(static_cast<QPushButton*>(a));
        box.setEscapeButton(b);
        box.exec();
        return box.clickedButton() == a ? 0 : 1;
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return chooseFile(parent, caption, folder, filter, QFileDialog::ExistingFile);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return chooseFile(parent, caption, folder, filter, QFileDialog::AnyFile);
    }
    QString existingDirectory(QWidget* parent, const QString& caption,
                              const QString& folder) override {
        return chooseFile(parent, caption, folder, {}, QFileDialog::Directory);
    }
    int exec(QDialog* dialog) override { return dialog->exec(); }
};

Prompt* current = nullptr;

} // namespace

Prompt& prompt() {
    static QtPrompt qt;
    return current ? *current : qt;
}

void setPrompt(Prompt* p) {
    current = p;
}
