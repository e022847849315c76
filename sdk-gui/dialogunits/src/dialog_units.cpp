// Dialog units from a font's mean character width and height, and controls placed and named by
// their resource identifier.
#include "dialogunits/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace vzgui {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    base_x_ = std::max(
        1, metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    base_y_ = std::max(1, metrics.height());
}

void DialogUnits::place(QWidget* widget, int id, int left, int top, int cx, int cy) const {
    widget->setGeometry(rect(left, top, cx, cy));
    if (id != -1) {
        widget->setObjectName(QString::number(id));
    }
}

} // namespace vzgui
