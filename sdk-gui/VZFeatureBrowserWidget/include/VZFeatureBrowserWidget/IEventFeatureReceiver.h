// The feature tree's row enumerations and the event interface through which a feature dialog
// reports edits to its owner. Values and the order of the interface's operations are fixed: they
// cross library boundaries unchanged.
//
// Threads: every operation is called on the thread that runs the dialog's event loop. The
// receiver belongs to the owner; nothing here deletes it.
#pragma once

#include <cstdint>
#include <string>

enum TYPE_LEVEL : std::int32_t { LEVEL_BEGINNER = 1, LEVEL_EXPERT = 2, LEVEL_GURU = 3 };

enum TYPE_SELECTOR : std::int32_t {
    SELECTOR_IS_SELECTOR = 0,
    SELECTOR_IS_SELECTED = 1,
    SELECTOR_NONE = -1
};

enum TYPE_SLIDER : std::int32_t { SLIDER_LINEAR = 0, SLIDER_LOGARITHMIC = 1 };

// IPv4 rows edit through the mask "000.000.000.000", MAC rows through "HH:HH:HH:HH:HH:HH".
enum TYPE_ADDRESS : std::int32_t { ADDRESS_NONE = 0, ADDRESS_IPV4 = 1, ADDRESS_MAC = 2 };

// The kind of value handed to the text form of modifyFeature; any other value changes nothing.
enum TYPE_VALUE : std::int32_t {
    VALUE_INTEGER = 0,
    VALUE_DOUBLE = 1,
    VALUE_TEXT = 2,
    VALUE_ENUMERATION = 3
};

class IEventFeatureReceiver {
public:
    virtual ~IEventFeatureReceiver() = default;
    virtual void OnIntFeatureChanged(std::string name, std::int64_t value) = 0;
    virtual void OnEnumFeatureChanged(std::string name, std::string entry, int index) = 0;
    // index 0 is "False", 1 "True".
    virtual void OnBoolFeatureChanged(std::string name, int index) = 0;
    virtual void OnStringFeatureChanged(std::string name, std::string text) = 0;
    virtual void OnAddressFeatureChanged(std::string name, std::string text) = 0;
    virtual void OnDoubleFeatureChanged(std::string name, double value) = 0;
    virtual void OnCommandFeatureExecuted(std::string name) = 0;
    virtual void OnFeatureSelected(std::string name) = 0;
    virtual void OnFeatureDialogClosed(int x, int y, int level) = 0;
    // A camera write failed; raised by the feature browser, never by the dialog itself.
    virtual void OnFeatureError(int code, std::string text) = 0;
};
