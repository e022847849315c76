#pragma once
// Every message box, question and file dialog of the viewer goes through one interface, so that
// tests answer them without a user.
#include <QString>

class QDialog;
class QWidget;

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void information(QWidget* parent, const QString& caption, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Two buttons; the index of the one chosen (Escape: the second).
    virtual int question(QWidget* parent, const QString& caption, const QString& text,
                         const QString& first, const QString& second) = 0;
    // Empty: cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption,
                                      const QString& folder) = 0;
    // Runs a modal dialog.
    virtual int exec(QDialog* dialog) = 0;
};

// The prompt in use (the toolkit's boxes unless a test set another).
Prompt& prompt();
void setPrompt(Prompt* p); // null: the toolkit's again
