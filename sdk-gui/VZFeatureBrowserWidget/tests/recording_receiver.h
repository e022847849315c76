/*
 * Stands in for an application's event receiver in the tests, turning callbacks into text lines
 * that can be compared in order. Each override passes its arguments to one formatting helper,
 * which appends to a shared list that tests read and clear directly. The integer callback can also
 * run a hook, to imitate a receiver that reacts to a change.
 */
#pragma once
// A receiver that writes every call as one line: its operation name and arguments.
#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct RecordingReceiver : IEventFeatureReceiver {
    std::vector<std::string> calls;
    // Optional and empty by default, hence the check before it is called.
    std::function<void(const std::string&, std::int64_t)> onInt;

    // The fold puts a space before each argument, so ("OnEnumFeatureChanged", "Mode", "On", 1)
    // becomes "OnEnumFeatureChanged Mode On 1". Doubles use the stream's default format: 2.5
    // prints as "2.5".
    template <class... Args>
    void add(const char* op, const Args&... args) {
        std::ostringstream line;
        line << op;
        ((line << ' ' << args), ...);
        calls.push_back(line.str());
    }
    void OnIntFeatureChanged(std::string n, std::int64_t v) override {
        add("OnIntFeatureChanged", n, v);
        // Runs after the line is stored, so calls triggered by the hook are listed behind the one
        // that caused them.
        if (onInt)
            onInt(n, v);
    }
    void OnEnumFeatureChanged(std::string n, std::string e, int i) override {
        add("OnEnumFeatureChanged", n, e, i);
    }
    void OnBoolFeatureChanged(std::string n, int i) override { add("OnBoolFeatureChanged", n, i); }
    void OnStringFeatureChanged(std::string n, std::string t) override {
        add("OnStringFeatureChanged", n, t);
    }
    void OnAddressFeatureChanged(std::string n, std::string t) override {
        add("OnAddressFeatureChanged", n, t);
    }
    void OnDoubleFeatureChanged(std::string n, double v) override {
        add("OnDoubleFeatureChanged", n, v);
    }
    void OnCommandFeatureExecuted(std::string n) override { add("OnCommandFeatureExecuted", n); }
    void OnFeatureSelected(std::string n) override { add("OnFeatureSelected", n); }
    void OnFeatureDialogClosed(int x, int y, int level) override {
        add("OnFeatureDialogClosed", x, y, level);
    }
    void OnFeatureError(int code, std::string t) override { add("OnFeatureError", code, t); }
};
