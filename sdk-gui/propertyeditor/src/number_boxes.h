// The property editor's number editors in the user's locale, on the shared number fields' rules
// (qtcall/number_fields.h): its decimal separator is read and values show without group
// separators. A group separator typed in a value is refused visibly rather than dropped
// (dropped, "5000,5" in the C locale or "5000.5" in German would be read as 50005): the text
// with it is no value, shows in red, and editing finishes with the value as it was.
//
// Threads: GUI thread only.
#pragma once

#include "qtcall/number_fields.h"

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>

namespace propertyeditor {

using vzqt::hasGroupSeparator;
using vzqt::markRefusals;
using vzqt::numberLocale;

// A QSpinBox or QDoubleSpinBox that reads the user's numbers (Box names which).
template <class Box>
class LocaleNumberBox : public Box {
public:
    explicit LocaleNumberBox(QWidget* parent) : Box(parent) {
        this->setLocale(numberLocale());
        markRefusals(this, this->lineEdit());
    }

protected:
    QValidator::State validate(QString& input, int& pos) const override {
        if (hasGroupSeparator(this->locale(), input))
            return QValidator::Intermediate;
        return Box::validate(input, pos);
    }
    // Leaves a text with a group separator as it is (the base would take the separators out).
    void fixup(QString& input) const override {
        if (!hasGroupSeparator(this->locale(), input))
            Box::fixup(input);
    }
};

using NumberSpinBox = LocaleNumberBox<QSpinBox>;
using DecimalSpinBox = LocaleNumberBox<QDoubleSpinBox>;

} // namespace propertyeditor
