// The viewer's modal prompts: message boxes, file and folder choosers and modal dialog runs.
// Each opens over its parent, the window whose command asked.
// The main window and the dialogs ask through this interface, so tests answer without a window.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace vzviewer {

class ViewerPrompts {
public:
    virtual ~ViewerPrompts() = default;
    // Kept-on-top boxes with one OK button.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    // A kept-on-top question with Yes and No, No the default; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // An existing file, or empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter) = 0;
    // The chosen file name, or empty when cancelled.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& directory,
                             const QString& filter, const QString& presetName) = 0;
    // A directory, or empty when cancelled.
    virtual QString selectFolder(QWidget* parent) = 0;
    // Runs a dialog modally; QDialog::Accepted or Rejected.
    virtual int run(QDialog& dialog) = 0;
};

// The standard Qt prompts.
ViewerPrompts& standardPrompts();

} // namespace vzviewer
