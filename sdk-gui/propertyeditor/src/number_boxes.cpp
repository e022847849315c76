// The property editor's editor of hexadecimal numbers; its decimal editors are the shared number
// fields' (qtcall/number_fields.h).
#include "number_boxes.h"

#include <limits>

namespace propertyeditor {

QString hexNumberText(int value) {
    const qint64 v = value;
    return QString(v < 0 ? "-0x" : "0x") +
           QString::number(v < 0 ? -v : v, 16).toUpper().rightJustified(4, '0');
}

std::optional<int> parseHexNumber(const QString& text) {
    QString digits = text.trimmed();
    const bool negative = digits.startsWith('-');
    if (negative || digits.startsWith('+'))
        digits.remove(0, 1);
    int base = 10;
    if (digits.startsWith("0x", Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // Digits only: QString's conversion would also take blanks and signs inside.
    for (const QChar c : digits)
        if (!(c.isDigit() || (base == 16 && QString("abcdefABCDEF").contains(c))))
            return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong v = negative ? -magnitude : magnitude;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

HexNumberSpinBox::HexNumberSpinBox(QWidget* parent) : QSpinBox(parent) {}

QString HexNumberSpinBox::textFromValue(int value) const {
    return hexNumberText(value);
}

int HexNumberSpinBox::valueFromText(const QString& text) const {
    return parseHexNumber(text).value_or(value());
}

QValidator::State HexNumberSpinBox::validate(QString& input, int&) const {
    const QString t = input.trimmed();
    // What a number is on its way to: a sign, "0x" before its digits.
    if (t.isEmpty() || t == "-" || t == "+" || t.compare("0x", Qt::CaseInsensitive) == 0 ||
        t.compare("-0x", Qt::CaseInsensitive) == 0)
        return QValidator::Intermediate;
    const std::optional<int> v = parseHexNumber(t);
    if (!v)
        return QValidator::Invalid;
    return *v >= minimum() && *v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

} // namespace propertyeditor
