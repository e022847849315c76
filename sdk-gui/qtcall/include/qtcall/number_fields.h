// Number fields in the user's locale: the one way every Qt program's decimal fields show and read
// numbers. A field reads the desktop's decimal separator and shows values without group
// separators. Text it cannot take as it stands (a group separator, which a C-locale reading would
// drop and so turn "0,5" into 5; a letter; more decimals than it holds; more than its maximum) is
// refused visibly rather than dropped: it shows in red, and editing finishes with the value as it
// was. What a field hands on (to a camera, to a file) is the C form ("0.5"), whatever the desktop.
//
// GUI thread only.
#pragma once

#include "platform/export.h"

#include <QLocale>
#include <QSpinBox>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QAbstractSpinBox;
class QLineEdit;

namespace vzqt {

// The user's locale (the program's default) without group separators, for shown and read values.
VZ_EXPORT QLocale numberLocale();

// Whether `input` holds the locale's group separator (where it differs from its decimal point).
VZ_EXPORT bool hasGroupSeparator(const QLocale& locale, const QString& input);

// Shows `edit`'s text in red while `refused` says it cannot be taken; the first form refuses a
// group separator of `box`'s locale.
VZ_EXPORT void markRefusals(QLineEdit* edit, std::function<bool(const QString&)> refused);
VZ_EXPORT void markRefusals(QAbstractSpinBox* box, QLineEdit* edit);

// A typed decimal in the locale's form as the C form: an optional sign, digits and at most
// `decimals` digits after the decimal separator ("-12,5" on a German desktop gives "-12.5").
// Surrounding blanks are dropped. Empty: nothing typed yet, or only a sign. Nullopt: text that no
// further typing makes a number of that form (a group separator, a letter, too many decimals).
VZ_EXPORT std::optional<std::string> plainDecimal(const QLocale& locale, const QString& typed,
                                                  int decimals);

// A number in the C form ("-12.5") in the locale's form ("-12,5").
VZ_EXPORT QString localeDecimal(const QLocale& locale, std::string_view cText);

// A spin box whose integer value counts hundredths: 2550 shows as 25.50 in the user's locale
// ("25,50" on a German desktop), and typed text in that form is read by `read`, given the C form
// ("25.5"), which decides the rounding. The typed value must lie within the typed range (whole
// units) and its hundredths within the box's range. A typed value is taken when typing ends
// (Return, or the field left).
class VZ_EXPORT HundredthsSpinBox : public QSpinBox {
public:
    using Reader = std::function<std::optional<int>(const std::string& cText)>;
    explicit HundredthsSpinBox(Reader read, QWidget* parent = nullptr);
    void setTypedRange(double bottom, double top);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

private:
    // The hundredths of a complete, acceptable text.
    std::optional<int> hundredths(const QString& text) const;
    bool refuses(const QString& text) const;

    Reader read_;
    double bottom_ = -1e300, top_ = 1e300;
};

} // namespace vzqt
