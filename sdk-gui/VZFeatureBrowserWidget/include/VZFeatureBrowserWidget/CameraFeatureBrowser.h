// The feature tree facade: the only way other libraries reach the feature dialog. Callers add
// rows (categories, sub-categories, typed features, each for one level); the facade keeps a
// record of every row whether or not a dialog exists and replays the records into a new dialog.
// The dialog shows inside the caller's running Qt application (showDialog) or stand-alone
// (showStandalone), which also works from hosts without Qt and returns when the dialog closes.
//
// Threads: every call on the thread of the Qt event loop (in stand-alone mode the receiver's
// callbacks come on that loop's thread). Copies share one state. The receiver stays the caller's.
#pragma once

#include "VZFeatureBrowserWidget/IEventFeatureReceiver.h"
#include "platform/export.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CameraFeatureWidget;

// One added row; fields a kind does not use stay empty or zero.
struct FeatureRowRecord {
    enum Kind : std::int32_t {
        Category = 1,
        SubCategory = 2,
        Text = 3,
        Double = 4,
        Integer = 5,
        Enumeration = 6,
        Command = 7
    };
    std::int32_t kind = 0;
    std::string categoryName;
    std::string parentCategory;
    std::string rowName;
    std::int32_t readOnly = 0;
    std::string caption;
    std::string valueText;
    double doubleValue = 0, doubleMinimum = 0, doubleMaximum = 0;
    std::int64_t intValue = 0, intMinimum = 0, intMaximum = 0;
    std::list<std::string> entries;
    std::int32_t isBoolean = 0;
    std::uint32_t intIncrement = 0;
    double doubleIncrement = 0;
    TYPE_ADDRESS addressKind = ADDRESS_NONE;
    TYPE_SELECTOR selectorKind = SELECTOR_NONE;
    TYPE_SLIDER sliderKind = SLIDER_LINEAR;
    std::int32_t hexadecimal = 0; // 5: shown as a hexadecimal number ("0x00FF")
};

class VZ_EXPORT CameraFeatureBrowser {
public:
    // `parent` is a Qt widget's native handle (its WId), or 0 for none.
    explicit CameraFeatureBrowser(std::uintptr_t parent = 0);
    ~CameraFeatureBrowser();
    CameraFeatureBrowser(const CameraFeatureBrowser&) = default;
    CameraFeatureBrowser& operator=(const CameraFeatureBrowser&) = default;

    void addCategory(std::string name, TYPE_LEVEL level);
    void addSubCategory(std::string parent, std::string name, TYPE_LEVEL level);
    void addIntFeature(std::string category, std::string name, std::int64_t value,
                       std::int64_t minimum, std::int64_t maximum, std::uint32_t increment,
                       TYPE_LEVEL level, bool readOnly, TYPE_SELECTOR selector);
    // `hexadecimal`: the row shows its value as "0x00FF" and takes it typed in decimal or with
    // "0x". An overload rather than a default argument: programs built against the form above
    // call it by its own name.
    void addIntFeature(std::string category, std::string name, std::int64_t value,
                       std::int64_t minimum, std::int64_t maximum, std::uint32_t increment,
                       TYPE_LEVEL level, bool readOnly, TYPE_SELECTOR selector, bool hexadecimal);
    void addDoubleFeature(std::string category, std::string name, double value, double minimum,
                          double maximum, double increment, TYPE_LEVEL level, TYPE_SLIDER slider,
                          bool readOnly, TYPE_SELECTOR selector);
    void addEnumFeature(std::string category, std::string name, int index,
                        std::list<std::string> entries, TYPE_LEVEL level, bool readOnly,
                        bool isBoolean, TYPE_SELECTOR selector);
    void addStringFeature(std::string category, std::string name, std::string value,
                          TYPE_LEVEL level, bool readOnly, TYPE_ADDRESS address,
                          TYPE_SELECTOR selector);
    void addCommandFeature(std::string category, std::string name, std::string caption,
                           TYPE_LEVEL level, TYPE_SELECTOR selector);

    void modifyFeature(std::string name, std::string text, TYPE_VALUE kind, bool readOnly);
    void modifyFeature(std::string name, double value, double minimum, double maximum,
                       double increment, bool readOnly);
    void modifyFeature(std::string name, std::int64_t value, std::int64_t minimum,
                       std::int64_t maximum, std::uint32_t increment, bool readOnly);
    void modifyFeatureStates(std::map<std::string, bool>& states);
    void setToolTipText(std::string name, std::string text);

    void setVisibility(TYPE_LEVEL level);
    void setNumberOfSteps(int steps);
    int getStepSlider();
    void clearFeatureItems();

    void showDialog(IEventFeatureReceiver* receiver, int x, int y,
                    std::map<std::string, bool>& states);
    // Returns when the dialog has closed.
    void showStandalone(IEventFeatureReceiver* receiver, int x, int y,
                        std::map<std::string, bool>& states);
    void showDialog();
    void hideDialog();
    void closeDialog();
    bool isVisible();
    bool isLoading();

    // The records of one level (1 to 3) and the open widget, null when none; for inspection.
    const std::vector<FeatureRowRecord>& records(TYPE_LEVEL level) const;
    CameraFeatureWidget* widget() const;

    struct Private;

private:
    std::shared_ptr<Private> d_;
};
