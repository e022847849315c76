// Number editors in the user's locale: its decimal separator is read and values show without
// group separators. A group separator typed in a value is refused visibly rather than dropped
// (dropped, "5000,5" in the C locale or "5000.5" in German would be read as 50005): the text
// with it is no value, shows in red, and editing finishes with the value as it was.
//
// Threads: GUI thread only.
#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>

class QLineEdit;

namespace propertyeditor {

// The user's locale (the program's default) without group separators, for shown and read values.
QLocale numberLocale();

// Whether `input` holds the locale's group separator (where it differs from its decimal point).
bool hasGroupSeparator(const QLocale& locale, const QString& input);

// Shows `edit`'s text in red while it holds a group separator of `box`'s locale.
void markRefusals(QAbstractSpinBox* box, QLineEdit* edit);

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
