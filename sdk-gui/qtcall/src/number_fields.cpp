// Number fields in the user's locale: reading its decimal separator, refusing other text in red,
// and the box of hundredths.
#include "qtcall/number_fields.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>

namespace vzqt {

namespace {
const QColor kRefusedText(200, 0, 0);
} // namespace

QLocale numberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

bool hasGroupSeparator(const QLocale& locale, const QString& input) {
    const QString group = locale.groupSeparator();
    return !group.isEmpty() && group != locale.decimalPoint() && input.contains(group);
}

namespace {

// Colours its field's text by what the field shows: at each change of the text, when a spin
// box's editing ends, and before each paint. A spin box puts the kept value's text back with the
// field's signals blocked (when editing ends on a refused text, and on a value set by the
// program), so the text's own signal never tells of it.
class RefusalMarker : public QObject {
public:
    RefusalMarker(QLineEdit* edit, std::function<bool(const QString&)> refused)
        : QObject(edit), edit_(edit), refused_(std::move(refused)) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { mark(text); });
        if (auto* box = qobject_cast<QAbstractSpinBox*>(edit->parent()))
            connect(box, &QAbstractSpinBox::editingFinished, this, [this] { mark(edit_->text()); });
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == edit_ && event->type() == QEvent::Paint)
            mark(edit_->text());
        return false;
    }

private:
    void mark(const QString& text) {
        const bool refused = refused_(text);
        if (refused == marked_)
            return;
        marked_ = refused;
        if (!refused) {
            // Back to the palette the field inherits (a disabled page's too).
            edit_->setPalette(QPalette());
            return;
        }
        QPalette shown = edit_->palette();
        shown.setColor(QPalette::Active, QPalette::Text, kRefusedText);
        shown.setColor(QPalette::Inactive, QPalette::Text, kRefusedText);
        edit_->setPalette(shown);
    }

    QLineEdit* edit_;
    std::function<bool(const QString&)> refused_;
    bool marked_ = false;
};

} // namespace

void markRefusals(QLineEdit* edit, std::function<bool(const QString&)> refused) {
    new RefusalMarker(edit, std::move(refused));
}

void markRefusals(QAbstractSpinBox* box, QLineEdit* edit) {
    markRefusals(edit,
                 [box](const QString& text) { return hasGroupSeparator(box->locale(), text); });
}

std::optional<std::string> plainDecimal(const QLocale& locale, const QString& typed, int decimals) {
    const QString t = typed.trimmed();
    std::string c;
    int i = 0;
    if (!t.isEmpty() && (t[0] == locale.negativeSign() || t[0] == QLatin1Char('-'))) {
        c += '-';
        ++i;
    } else if (!t.isEmpty() && (t[0] == locale.positiveSign() || t[0] == QLatin1Char('+'))) {
        ++i;
    }
    // Digits as the locale writes them, and the ASCII ones every keyboard has.
    const char16_t zero = locale.zeroDigit().unicode();
    bool point = false, digits = false;
    int after = 0;
    for (; i < t.size(); ++i) {
        const char16_t u = t[i].unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= zero && u <= zero + 9)
            digit = u - zero;
        if (digit >= 0) {
            if (point && ++after > decimals)
                return std::nullopt;
            c += static_cast<char>('0' + digit);
            digits = true;
        } else if (t[i] == locale.decimalPoint() && !point && decimals > 0) {
            point = true;
            c += '.';
        } else {
            return std::nullopt;
        }
    }
    return digits ? c : std::string();
}

QString localeDecimal(const QLocale& locale, std::string_view cText) {
    QString shown;
    const char16_t zero = locale.zeroDigit().unicode();
    for (const char ch : cText) {
        if (ch >= '0' && ch <= '9')
            shown += QChar(static_cast<char16_t>(zero + (ch - '0')));
        else if (ch == '.')
            shown += locale.decimalPoint();
        else if (ch == '-')
            shown += locale.negativeSign();
        else
            shown += QLatin1Char(ch);
    }
    return shown;
}

HundredthsSpinBox::HundredthsSpinBox(Reader read, QWidget* parent)
    : QSpinBox(parent), read_(std::move(read)) {
    setLocale(numberLocale());
    // The value is taken when typing ends (Return, or the field left), not at each key: a text
    // refused halfway ("12.5" on a German desktop) then leaves the value as it was, not at 12.
    setKeyboardTracking(false);
    markRefusals(lineEdit(), [this](const QString& text) { return refuses(text); });
}

void HundredthsSpinBox::setTypedRange(double bottom, double top) {
    bottom_ = bottom;
    top_ = top;
}

QString HundredthsSpinBox::textFromValue(int value) const {
    const long magnitude = value < 0 ? -static_cast<long>(value) : value;
    const std::string c = (value < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." +
                          std::to_string(magnitude % 100 / 10) + std::to_string(magnitude % 10);
    return localeDecimal(locale(), c);
}

std::optional<int> HundredthsSpinBox::hundredths(const QString& text) const {
    const std::optional<std::string> c = plainDecimal(locale(), text, 2);
    if (!c || c->empty())
        return std::nullopt;
    bool ok = false;
    // QString's own reading is the C locale's.
    const double typed = QString::fromStdString(*c).toDouble(&ok);
    if (!ok || typed < bottom_ || typed > top_)
        return std::nullopt;
    const std::optional<int> h = read_ ? read_(*c) : std::nullopt;
    if (!h || *h < minimum() || *h > maximum())
        return std::nullopt;
    return h;
}

bool HundredthsSpinBox::refuses(const QString& text) const {
    const std::optional<std::string> c = plainDecimal(locale(), text, 2);
    if (!c)
        return true;
    if (c->empty())
        return false;
    // A sign the range has no room for, or a value that more typing only makes larger.
    if ((*c)[0] == '-' && minimum() >= 0 && bottom_ >= 0)
        return true;
    bool ok = false;
    const double typed = QString::fromStdString(*c).toDouble(&ok);
    if (ok && typed > top_ && typed > 0)
        return true;
    const std::optional<int> h = read_ ? read_(*c) : std::nullopt;
    return h && *h > maximum() && *h > 0;
}

int HundredthsSpinBox::valueFromText(const QString& text) const {
    return hundredths(text).value_or(value());
}

QValidator::State HundredthsSpinBox::validate(QString& text, int&) const {
    if (refuses(text))
        return QValidator::Intermediate;
    return hundredths(text) ? QValidator::Acceptable : QValidator::Intermediate;
}

void HundredthsSpinBox::fixup(QString&) const {
    // Left as typed: the base would take group separators out and so read a refused text.
}

} // namespace vzqt
