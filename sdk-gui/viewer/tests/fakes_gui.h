// Prompts, histogram window and firewall policy that record what the viewer asks of them.
#pragma once

#include "browser_controllers.h"
#include "platform/firewall.h"
#include "viewer_prompts.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// The fakes answer from fields a test sets beforehand and append what they were asked to lists it
// reads afterwards, so no user is needed. Entries stay in call order and pile up until the test
// clears them. The prompts and the firewall keep their own lists, while the histogram window
// writes into one its creator supplies.
struct RecordingPrompts : vzviewer::ViewerPrompts {
    std::vector<QString> boxes; // "title|text"
    std::vector<QString> captions;
    QString openAnswer, saveAnswer, folderAnswer;
    QString lastPreset;
    QWidget* lastParent = nullptr; // of the last file or folder chooser
    // Rejects without showing the dialog; a test can replace it to fill in the dialog and accept.
    // It must not be left empty, as calling an empty std::function throws.
    std::function<int(QDialog&)> onRun = [](QDialog&) { return int(QDialog::Rejected); };
    int runs = 0;

    void information(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back(title + "|" + text);
    }
    void critical(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back(title + "|" + text);
    }
    bool questionAnswer = false;
    bool question(QWidget*, const QString& title, const QString& text) override {
        boxes.push_back(title + "|" + text);
        return questionAnswer;
    }
    QString openFile(QWidget*, const QString& caption, const QString&,
                     const QString& filter) override {
        captions.push_back(caption + "|" + filter);
        return openAnswer;
    }
    QString saveFile(QWidget* parent, const QString& title, const QString&, const QString& filter,
                     const QString& preset) override {
        lastParent = parent;
        captions.push_back(title + "|" + filter);
        lastPreset = preset;
        return saveAnswer;
    }
    QString selectFolder(QWidget* parent) override {
        lastParent = parent;
        return folderAnswer;
    }
    int run(QDialog& dialog) override {
        // Counted before the callback, which therefore sees 1 during the first dialog.
        ++runs;
        return onRun(dialog);
    }
};

struct RecordingHistogramWindow : vzviewer::HistogramWindow {
    // Not owned: the list must outlive this window.
    std::vector<std::string>* calls;
    explicit RecordingHistogramWindow(std::vector<std::string>* c) : calls(c) {}
    void init(IEventHistogram*) override { calls->push_back("init"); }
    void show() override { calls->push_back("show"); }
    void hide() override { calls->push_back("hide"); }
    void close() override { calls->push_back("close"); }
    int setBuffer(VZCameraBuffer*) override {
        calls->push_back("buffer");
        return 0;
    }
};

struct FakeFirewall : platform::firewall::Policy {
    std::vector<std::string> existing;
    // Only accepted rules, in full; `existing` holds bare names, including those a test puts there
    // first.
    std::vector<platform::firewall::Rule> added;
    bool refuse = false;
    bool edgeOptions = true;
    bool hasRule(const std::string& name) override {
        for (const auto& e : existing)
            if (e == name)
                return true;
        return false;
    }
    bool supportsEdgeTraversalOptions() override { return edgeOptions; }
    int addRule(const platform::firewall::Rule& rule) override {
        // Leaves before either list changes, so hasRule() still denies a refused rule.
        if (refuse)
            return -5;
        added.push_back(rule);
        // Lets a later hasRule() find the rule. Duplicates are not checked: the same name added
        // twice is listed twice.
        existing.push_back(rule.name);
        return 0;
    }
};
