// The property editor's number editors in the user's locale, on the shared number fields' rules
// (qtcall/number_fields.h): its decimal separator is read and values show without group
// separators. A group separator typed in a value is refused visibly rather than dropped
// (dropped, "5000,5" in the C locale or "5000.5" in German would be read as 50005): the text
// with it is no value, shows in red, and editing finishes with the value as it was. Rows of
// hexadecimal numbers show "0x00FF" and take a value typed in decimal or with "0x".
//
// Threads: GUI thread only.
#pragma once

#include "qtcall/number_fields.h"

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>

#include <optional>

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

// "0x" and at least four upper-case hexadecimal digits, as configuration files write them; a
// negative value with its sign in front.
QString hexNumberText(int value);
// A whole text in decimal ("255", "-3") or hexadecimal with "0x" or "0X" ("0xff"); nothing for
// any other text or a value beyond 32 signed bits.
std::optional<int> parseHexNumber(const QString& text);

class HexNumberSpinBox : public QSpinBox {
public:
    explicit HexNumberSpinBox(QWidget* parent);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
};

} // namespace propertyeditor
