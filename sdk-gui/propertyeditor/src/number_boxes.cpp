// Number editors that read the user's decimal separator and refuse its group separator visibly.
#include "number_boxes.h"

#include <QLineEdit>

namespace propertyeditor {

namespace {
const QColor kRefusedText(200, 0, 0);
} // namespace

bool hasGroupSeparator(const QLocale& locale, const QString& input) {
    const QString group = locale.groupSeparator();
    return !group.isEmpty() && group != locale.decimalPoint() && input.contains(group);
}

void markRefusals(QAbstractSpinBox* box, QLineEdit* edit) {
    const QPalette normal = edit->palette();
    QObject::connect(edit, &QLineEdit::textChanged, box, [box, edit, normal](const QString& text) {
        QPalette shown = normal;
        if (hasGroupSeparator(box->locale(), text))
            shown.setColor(QPalette::Text, kRefusedText);
        edit->setPalette(shown);
    });
}

QLocale numberLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

} // namespace propertyeditor
