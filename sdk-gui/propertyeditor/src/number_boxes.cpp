// Number editors that read the user's decimal separator and refuse its group separator visibly.
#include "number_boxes.h"

#include <QLineEdit>

namespace propertyeditor {

namespace {

const QColor kRefusedText(200, 0, 0);

// A group separator (where it differs from the decimal point) makes a text no value of these
// boxes: it is kept for the user to see and correct, but not read.
bool hasGroupSeparator(const QLocale& locale, const QString& input) {
    const QString group = locale.groupSeparator();
    return !group.isEmpty() && group != locale.decimalPoint() && input.contains(group);
}

// Shows the box's text in red while it holds a group separator.
void markRefusals(QAbstractSpinBox* box, QLineEdit* edit) {
    const QPalette normal = edit->palette();
    QObject::connect(edit, &QLineEdit::textChanged, box, [box, edit, normal](const QString& text) {
        QPalette shown = normal;
        if (hasGroupSeparator(box->locale(), text))
            shown.setColor(QPalette::Text, kRefusedText);
        edit->setPalette(shown);
    });
}

} // namespace

QLocale numberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

NumberSpinBox::NumberSpinBox(QWidget* parent) : QSpinBox(parent) {
    setLocale(numberLocale());
    markRefusals(this, lineEdit());
}

QValidator::State NumberSpinBox::validate(QString& input, int& pos) const {
    if (hasGroupSeparator(locale(), input))
        return QValidator::Intermediate;
    return QSpinBox::validate(input, pos);
}

void NumberSpinBox::fixup(QString& input) const {
    if (!hasGroupSeparator(locale(), input))
        QSpinBox::fixup(input);
}

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setLocale(numberLocale());
    markRefusals(this, lineEdit());
}

QValidator::State DecimalSpinBox::validate(QString& input, int& pos) const {
    if (hasGroupSeparator(locale(), input))
        return QValidator::Intermediate;
    return QDoubleSpinBox::validate(input, pos);
}

void DecimalSpinBox::fixup(QString& input) const {
    if (!hasGroupSeparator(locale(), input))
        QDoubleSpinBox::fixup(input);
}

} // namespace propertyeditor
