// How the evaluation dialog asks the user: its file choosers and its warning box. The standard
// prompts show Qt's dialogs; tests give the dialog prompts that answer by script.
//
// GUI thread only.
#pragma once

#include <QString>

class QWidget;

namespace kr7 {

class EvaluatorPrompts {
public:
    // An input is opened (an existing file), an output saved (a file that may not exist yet).
    enum class Chooser { Open, Save };

    virtual ~EvaluatorPrompts() = default;
    // The image file chosen in that form of chooser; false when the user cancelled it.
    virtual bool ChooseImageFile(QWidget* parent, Chooser chooser, QString& chosen) = 0;
    // A warning box with an OK button and the exclamation icon.
    virtual void Warning(QWidget* parent, const QString& text) = 0;
};

// Qt's file dialog and message box; one object for the program.
EvaluatorPrompts& StandardEvaluatorPrompts();

} // namespace kr7
