#pragma once
// The setup dialog's message boxes, behind an interface so that tests can answer them.
#include <QString>

class QWidget;

namespace usb2grabber::dialog {

class Prompt {
public:
    virtual ~Prompt() = default;
    // An information box with one OK button.
    virtual void information(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The prompt in use: message boxes unless a test installed its own (null restores them).
Prompt& prompt();
void set_prompt(Prompt* replacement);

} // namespace usb2grabber::dialog
