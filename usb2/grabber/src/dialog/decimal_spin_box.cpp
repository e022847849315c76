// The decimal spin box: hundredths shown with two decimals and typed text checked in the C locale.
#include "decimal_spin_box.h"

#include "setup_rules.h"

#include <QDoubleValidator>
#include <QLocale>

using namespace usb2grabber::dialog;

DecimalSpinBox::DecimalSpinBox(QWidget* parent)
    : QSpinBox(parent), validator_(new QDoubleValidator(nullptr)) {
    validator_->setDecimals(2);
    validator_->setNotation(QDoubleValidator::StandardNotation);
    validator_->setLocale(QLocale::c());
}

DecimalSpinBox::~DecimalSpinBox() {
    delete validator_;
}

void DecimalSpinBox::setValidatorRange(double bottom, double top) {
    validator_->setRange(bottom, top, 2);
}

QString DecimalSpinBox::textFromValue(int value) const {
    return QString::fromStdString(text_of_hundredths(value));
}

int DecimalSpinBox::valueFromText(const QString& text) const {
    // Text that does not read keeps the value shown (the validator lets none through).
    return hundredths_of_text(text.trimmed().toStdString()).value_or(value());
}

QValidator::State DecimalSpinBox::validate(QString& text, int& pos) const {
    return validator_->validate(text, pos);
}
