// The bitmap button's drawing: white made transparent, the disabled look, the caption below.
#include "tavrin_app/bitmap_button.h"

#include <QBitmap>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace tavrin {

// An identifier other than 133 or 134 gives a null pixmap, which SetBitmap accepts and paintEvent
// treats as a button with a caption only.
QPixmap PlayerBitmap(int resource_id) {
    if (resource_id != 133 && resource_id != 134)
        return {};
    // 16 x 16 on white, white being transparent when drawn: a green triangle, a red square.
    QPixmap p(16, 16);
    // A new QPixmap has undefined content, so it is filled first; the white left around the shape
    // is what SetBitmap masks out.
    p.fill(Qt::white);
    QPainter g(&p);
    g.setPen(Qt::NoPen);
    if (resource_id == 133) {
        g.setBrush(QColor(0, 160, 0));
        g.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
    } else {
        g.setBrush(QColor(200, 0, 0));
        g.drawRect(3, 3, 10, 10);
    }
    return p;
}

void BitmapButton::SetBitmap(int resource_id) {
    SetBitmap(PlayerBitmap(resource_id));
}

void BitmapButton::SetBitmap(const QPixmap& bitmap) {
    bitmap_ = bitmap;
    // The mask takes out each purely white pixel, inside the picture as well as around it. A null
    // pixmap has nothing to mask.
    if (!bitmap_.isNull())
        bitmap_.setMask(bitmap_.createMaskFromColor(Qt::white, Qt::MaskInColor));
    update();
}

void BitmapButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(backgroundRole()));
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are removed so that the style paints just the button itself; both are drawn
    // below at positions worked out here.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, option);

    const QFontMetrics metrics(font());
    const QSize caption(metrics.horizontalAdvance(text()), metrics.height());
    const int h = caption.height() + bitmap_.height();
    // Half the height of picture, gap and caption together. With a 16 pixel picture and a 15 pixel
    // caption h is 31 and c is 17; in a button 50 high the picture covers 8 to 24 and the caption
    // 27 to 42, a gap of 3. An even h gives a gap of 2.
    const int c = (h + 3) / 2;
    if (!bitmap_.isNull()) {
        const QPoint at(r.width() / 2 - bitmap_.width() / 2, r.height() / 2 - c);
        if (isEnabled())
            p.drawPixmap(at, bitmap_);
        else
            p.drawPixmap(at, QIcon(bitmap_).pixmap(bitmap_.size(), QIcon::Disabled));
    }
    const QRect text_rect(r.width() / 2 - caption.width() / 2,
                          r.height() / 2 + c - caption.height(), caption.width(), caption.height());
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tavrin
