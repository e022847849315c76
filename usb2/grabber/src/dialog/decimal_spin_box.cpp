// The decimal spin box: hundredths shown with two decimals and typed text read in the user's
// locale, by the pages' single-precision rule.
#include "decimal_spin_box.h"

#include "setup_rules.h"

using namespace usb2grabber::dialog;

DecimalSpinBox::DecimalSpinBox(QWidget* parent)
    : vzqt::HundredthsSpinBox([](const std::string& c) { return hundredths_of_text(c); }, parent) {}

void DecimalSpinBox::setValidatorRange(double bottom, double top) {
    setTypedRange(bottom, top);
}
