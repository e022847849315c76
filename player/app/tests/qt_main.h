// Dialog tests: one QApplication for the whole test program, and prompts answered by script.
#pragma once

#include "tavrin_app/prompts.h"

#include <QApplication>
#include <QStringList>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tavrin_test {

// A googletest environment, so SetUp runs once before the first test and TearDown once after the
// last, however many tests use widgets in between.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "tavrin_app_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the application while main is still running, instead of leaving it to static
    // destruction.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Being inline, this is one variable however many test sources include the header, so the
// environment is registered once; googletest takes ownership of the pointer.
inline const ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until `done` holds or `ms` milliseconds have passed; whether it held.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    // Tests `done` before the first sleep, so a condition that already holds costs nothing. Only
    // the 5 ms sleeps count towards `ms`: 5000 allows 1000 sleeps, plus whatever time `done`
    // itself takes.
    for (int waited = 0; !done() && waited < ms; waited += 5)
        QTest::qWait(5);
    // Asked once more, so a condition met during the last sleep still counts.
    return done();
}

// Answers file choosers from queues (empty: cancelled) and records every prompt.
class ScriptedPrompts : public tavrin::AppPrompts {
public:
    struct Message {
        QString title, text;
        tavrin::MessageIcon icon;
    };
    std::vector<Message> messages;
    std::deque<QString> save_answers, open_answers;
    QStringList asked; // "save <title> <proposed> <filter>", "open <title> <filter>"

    Answer MessageBox(QWidget*, const std::string& text, const std::string& caption, Icon icon,
                      Buttons) override {
        // Indexed by `icon`, so the order here has to follow the values of Icon.
        const tavrin::MessageIcon icons[] = {tavrin::MessageIcon::Information,
                                             tavrin::MessageIcon::Warning,
                                             tavrin::MessageIcon::Error};
        messages.push_back(
            {QString::fromStdString(caption), QString::fromStdString(text), icons[icon]});
        return AnswerOk;
    }
    bool ChooseSaveFile(QWidget*, const std::string& current, const std::string& filter,
                        std::string& chosen) override {
        asked << QString::fromStdString("save " + current + " " + filter);
        chosen = next(save_answers).toStdString();
        // An empty queue gives an empty path, which reads as a cancelled chooser.
        return !chosen.empty();
    }
    bool ChooseFolder(QWidget*, const std::string&, std::string&) override { return false; }
    QString saveFile(QWidget*, const QString& title, const QString& proposed, const QString& filter,
                     const QString&) override {
        asked << "save " + title + " " + proposed + " " + filter;
        return next(save_answers);
    }
    QString openFile(QWidget*, const QString& title, const QString& filter) override {
        asked << "open " + title + " " + filter;
        return next(open_answers);
    }

private:
    static QString next(std::deque<QString>& q) {
        // front() on an empty deque is undefined, hence the test first.
        if (q.empty())
            return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
};

} // namespace tavrin_test
