// The main dialog under test: its own profile and data folders, yes/no questions answered from a
// queue, and modal dialogs recorded and closed instead of run.
#pragma once

#include "tavrin_app/tavrin_dlg.h"

#include "platform/temp_dir.h"
#include "qt_main.h"

#include <QDialog>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavrin_test {

// Keeps yes/no questions apart from plain messages: a YesNo box goes to `questions`, and other
// button sets go on to the base class and land in `messages`. A test can thus check that one kind
// appeared and the other did not.
class DlgPrompts : public ScriptedPrompts {
public:
    struct Question {
        std::string text, caption;
    };
    std::vector<Question> questions;
    std::deque<Answer> answers; // empty: "No"

    Answer MessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                      Icon icon, Buttons buttons) override {
        if (buttons != YesNo)
            return ScriptedPrompts::MessageBox(parent, text, caption, icon, buttons);
        questions.push_back({text, caption});
        if (answers.empty())
            return AnswerNo;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a test body can call Open, so that the dialog finds its folders under home_
        // from its construction on.
        setenv("XDG_CONFIG_HOME", (home_.path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_.path / "data").c_str(), 1);
    }
    // The dialog holds a pointer to prompts_, and its runModal uses modals_ and onModal, so it is
    // destroyed here while all of them still exist.
    void TearDown() override { dlg_.reset(); }

    // The dialog, initialised and shown; `project` is its command-line file.
    tavrin::TavrinDlg& Open(const QString& project = QString()) {
        dlg_ = std::make_unique<tavrin::TavrinDlg>(project, &prompts_);
        // Notes "class title" before the handler runs, so a dialog is listed whatever onModal does
        // with it. Without a handler it counts as rejected.
        dlg_->runModal = [this](QDialog& dialog) {
            modals_.push_back(std::string(dialog.metaObject()->className()) + " " +
                              dialog.windowTitle().toStdString());
            if (onModal)
                return onModal(dialog);
            return static_cast<int>(QDialog::Rejected);
        };
        // Shown only after runModal is set, so a modal dialog raised by showing is caught as well.
        dlg_->show();
        return *dlg_;
    }
    std::string DataPath(const char* name) const {
        return (home_.path / "data" / "Dozive" / name).string();
    }

    platform::testing::TempDir home_{"tavrin-dlg"};
    DlgPrompts prompts_;
    std::unique_ptr<tavrin::TavrinDlg> dlg_;
    std::vector<std::string> modals_;
    std::function<int(QDialog&)> onModal;
};

} // namespace tavrin_test
