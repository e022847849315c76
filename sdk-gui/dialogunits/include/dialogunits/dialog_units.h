// Dialog units as a dialog template measures them: a horizontal unit is a quarter of the font's
// mean character width, a vertical unit an eighth of its height. Controls placed through here
// carry their resource identifier as object name, so tests and scripts find them by it.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace vzgui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int base_x() const { return base_x_; }
    int base_y() const { return base_y_; }
    int x(int dlu) const { return dlu * base_x_ / 4; }
    int y(int dlu) const { return dlu * base_y_ / 8; }
    QSize size(int cx, int cy) const { return {x(cx), y(cy)}; }
    QRect rect(int left, int top, int cx, int cy) const { return {x(left), y(top), x(cx), y(cy)}; }
    // Sets the widget's geometry and, for an identifier other than -1, its object name.
    void place(QWidget* widget, int id, int left, int top, int cx, int cy) const;

private:
    int base_x_;
    int base_y_;
};

} // namespace vzgui
