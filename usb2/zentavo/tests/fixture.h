#pragma once
// Shared pieces of the viewer's tests: the application, a scripted prompt, fake libraries.
#include "binding.h"
#include "prompt.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>

QApplication& app();
// A settings file in `folder` that chooses the German source texts.
void useGermanTexts(const QString& folder);

class ScriptedPrompt : public Prompt {
public:
    ScriptedPrompt() { setPrompt(this); }
    ~ScriptedPrompt() override { setPrompt(nullptr); }
    std::deque<QString> files;
    std::deque<int> answers;
    QStringList messages, captions;
    int dialogs = 0;
    void information(QWidget*, const QString& c, const QString& t) override {
        captions << c;
        messages << t;
    }
    void critical(QWidget* p, const QString& c, const QString& t) override { information(p, c, t); }
    int question(QWidget*, const QString&, const QString& t, const QString&,
                 const QString&) override {
        messages << t;
        if (answers.empty())
            return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    QString next() {
        if (files.empty())
            return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return next();
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return next();
    }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return next(); }
    int exec(QDialog*) override {
        ++dialogs;
        return 0;
    }
};

// The path of a fake library (zentavo_<name>.so).
QString fakePath(const char* name);
// Copies it into `dir`, `pad` bytes longer (the listing sorts by size).
QString copyFake(const char* name, const QString& dir, int pad);

// The test controls of the fake that `fg` is bound to.
struct FakeControls {
    explicit FakeControls(FgStruct* fg);
    void set(int32_t id, int32_t port, int32_t value) const { set_(id, port, value); }
    int32_t calls(int32_t id) const { return calls_(id); }
    uint8_t* buffer(int32_t picture) const { return buffer_(picture); }
    void (*set_)(int32_t, int32_t, int32_t) = nullptr;
    int32_t (*calls_)(int32_t) = nullptr;
    uint8_t* (*buffer_)(int32_t) = nullptr;
};
