#include "prompt.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

class QtPrompt : public Prompt {
public:
    void information(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox::information(parent, caption, text);
    }
    void critical(QWidget* parent, const QString& caption, const QString& text) override {
        QMessageBox::critical(parent, caption, text);
    }
    int question(QWidget* parent, const QString& caption, const QString& text, const QString& first,
                 const QString& second) override {
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, parent);
        QAbstractButton* a = box.addButton(first, QMessageBox::AcceptRole);
        QAbstractButton* b = box.addButton(second, QMessageBox::RejectRole);
        box.setDefaultButton(static_cast<QPushButton*>(a));
        box.setEscapeButton(b);
        box.exec();
        return box.clickedButton() == a ? 0 : 1;
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, folder, filter);
    }
    QString existingDirectory(QWidget* parent, const QString& caption,
                              const QString& folder) override {
        return QFileDialog::getExistingDirectory(parent, caption, folder);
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
