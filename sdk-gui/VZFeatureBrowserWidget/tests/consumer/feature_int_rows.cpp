// A program of an integrator on the feature dialog's library: integer rows added through the
// facade and the widget with the arguments they have always taken (no display base), then read
// back from the shown dialog. Built against the installed headers, it must load against the
// installed library and find both rows as given.
#include "VZFeatureBrowserWidget/CameraFeatureBrowser.h"
#include "VZFeatureBrowserWidget/CameraFeatureWidget.h"
#include "propertyeditor/managers.h"

#include <QApplication>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct QuietReceiver : IEventFeatureReceiver {
    void OnIntFeatureChanged(std::string, std::int64_t) override {}
    void OnEnumFeatureChanged(std::string, std::string, int) override {}
    void OnBoolFeatureChanged(std::string, int) override {}
    void OnStringFeatureChanged(std::string, std::string) override {}
    void OnAddressFeatureChanged(std::string, std::string) override {}
    void OnDoubleFeatureChanged(std::string, double) override {}
    void OnCommandFeatureExecuted(std::string) override {}
    void OnFeatureSelected(std::string) override {}
    void OnFeatureDialogClosed(int, int, int) override {}
    void OnFeatureError(int, std::string) override {}
};

// "name value [minimum, maximum] step base", or "name missing".
std::string row(const QtIntPropertyManager& ints, const char* name) {
    QtProperty* p = ints.propertyByFeatureName(name);
    if (p == nullptr)
        return std::string(name) + " missing";
    return std::string(name) + " " + std::to_string(ints.value(p)) + " [" +
           std::to_string(ints.minimum(p)) + ", " + std::to_string(ints.maximum(p)) + "] step " +
           std::to_string(ints.singleStep(p)) + " base " + std::to_string(ints.displayBase(p));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QuietReceiver receiver;
    std::map<std::string, bool> states;
    CameraFeatureBrowser browser;
    browser.addCategory("Root", LEVEL_BEGINNER);
    browser.addIntFeature("Root", "Width", 640, 0, 1000, 8, LEVEL_BEGINNER, false, SELECTOR_NONE);
    browser.setNumberOfSteps(1000);
    browser.showDialog(&receiver, 0, 0, states);
    CameraFeatureWidget* widget = browser.widget();
    if (widget == nullptr) {
        std::printf("VZFeatureBrowserWidget: no dialog\n");
        return 1;
    }
    widget->addIntFeature("Root", "Height", 480, 0, 2000, 2, LEVEL_BEGINNER, false, false,
                          SELECTOR_NONE);
    const QtIntPropertyManager& ints = *widget->level(0).ints;
    std::printf("VZFeatureBrowserWidget: %s; %s\n", row(ints, "Width").c_str(),
                row(ints, "Height").c_str());
    browser.closeDialog();
    return 0;
}
