// The player's modal prompts (message boxes, file and folder choosers) behind one interface, so
// that tests answer them without a window.
#pragma once

#include "vazi/result.h"

#include <string>

class QWidget;

namespace tavrin {

class IPrompt {
public:
    enum Icon { Information, Warning, Error };
    enum Buttons { Ok, YesNo };
    enum Answer { AnswerOk, AnswerYes, AnswerNo };

    virtual ~IPrompt() = default;
    virtual Answer MessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                              Icon icon, Buttons buttons) = 0;
    // `filter` in the form "Text files (*.txt)|All files (*.*)||".
    virtual bool ChooseSaveFile(QWidget* parent, const std::string& current,
                                const std::string& filter, std::string& chosen) = 0;
    virtual bool ChooseFolder(QWidget* parent, const std::string& title, std::string& chosen) = 0;
};

// Qt's message boxes and file dialogs.
class QtPrompt : public IPrompt {
public:
    Answer MessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                      Icon icon, Buttons buttons) override;
    bool ChooseSaveFile(QWidget* parent, const std::string& current, const std::string& filter,
                        std::string& chosen) override;
    bool ChooseFolder(QWidget* parent, const std::string& title, std::string& chosen) override;
};

// The prompt the dialogs use unless given one (Qt's by default).
IPrompt& DefaultPrompt();

// The player's error box for a failed result: caption "Error".
void ShowErrorBox(IPrompt& prompt, QWidget* parent, const PvResult& result);

} // namespace tavrin
