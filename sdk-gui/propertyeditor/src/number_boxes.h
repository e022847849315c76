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

namespace propertyeditor {

// The user's locale (the program's default) without group separators, for shown and read values.
QLocale numberLocale();

class NumberSpinBox : public QSpinBox {
public:
    explicit NumberSpinBox(QWidget* parent);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    // Leaves a text with a group separator as it is (the base would take the separators out).
    void fixup(QString& input) const override;
};

class DecimalSpinBox : public QDoubleSpinBox {
public:
    explicit DecimalSpinBox(QWidget* parent);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    // Leaves a text with a group separator as it is (the base would take the separators out).
    void fixup(QString& input) const override;
};

} // namespace propertyeditor
