/*
 * Plays the user for tests of code that talks through Prompts. A test fills answers and files
 * before running the code, then compares what was recorded with what it expects. Both kinds of
 * question draw on one queue and both file dialogs on the other, so entries must stand in the
 * order in which the code asks.
 */
#pragma once
// Prompts answered by the test: every message is recorded, questions and file dialogs take
// the next scripted answer (a missing answer counts as No / Cancel and fails the test).
#include "klxfinder/prompts.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace klxfinder::test_support {

class ScriptedPrompts final : public Prompts {
public:
    struct Shown {
        std::string text;
        PromptIcon icon;
        // Lets a test compare the whole messages vector with an expected list, text and icon
        // together.
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> messages;
    std::vector<std::string> questions;
    // true stands for Yes or OK, whichever the question offers.
    std::deque<bool> answers;
    std::deque<std::optional<QString>> files; // nullopt: the user cancels

    void Message(QWidget*, const QString& text, PromptIcon icon) override {
        messages.push_back({text.toStdString(), icon});
    }
    bool AskYesNo(QWidget*, const QString& text) override { return answer(text); }
    bool AskOkCancel(QWidget*, const QString& text) override { return answer(text); }
    std::optional<QString> OpenFile(QWidget*, const QString& filter,
                                    const QString& suffix) override {
        last_filter = filter.toStdString();
        last_suffix = suffix.toStdString();
        return file();
    }
    std::optional<QString> SaveFile(QWidget*, const QString& filter,
                                    const QString& suffix) override {
        last_filter = filter.toStdString();
        last_suffix = suffix.toStdString();
        return file();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const Shown& m : messages)
            t.push_back(m.text);
        return t;
    }

    // Overwritten by each file dialog, open or save, even one that is cancelled.
    std::string last_filter, last_suffix;

private:
    bool answer(const QString& text) {
        questions.push_back(text.toStdString());
        // EXPECT records the failure but carries on, so the check below must return before front()
        // is called on an empty deque.
        EXPECT_FALSE(answers.empty()) << "unexpected question: " << text.toStdString();
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> file() {
        EXPECT_FALSE(files.empty()) << "unexpected file dialog";
        if (files.empty())
            return std::nullopt;
        auto f = files.front();
        files.pop_front();
        return f;
    }
};

} // namespace klxfinder::test_support
