#pragma once
// A spin box whose integer value counts hundredths, shown and typed with two decimals in the
// user's locale; typed text is read in single precision and truncated ("1.15" gives 114).
#include "qtcall/number_fields.h"

class DecimalSpinBox : public vzqt::HundredthsSpinBox {
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);
    // The bounds typed text must keep, in whole units.
    void setValidatorRange(double bottom, double top);
};
