// The about box's product picture, painted: a USB camera on the maker's blue, with the names.
#include "product_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

// Layers are painted back to front, each covering part of the one before. Needs a running
// QGuiApplication, as every QPixmap does.
QPixmap productPicture() {
    QPixmap picture(125, 226);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 226);
    ground.setColorAt(0, QColor(0, 62, 104));
    ground.setColorAt(1, QColor(0, 128, 178));
    // A new pixmap's content is undefined, so this fill must cover all of it before anything else
    // is drawn.
    p.fillRect(picture.rect(), ground);

    // The camera: a body with its lens to the viewer, the cable running down from it.
    QPainterPath cable;
    cable.moveTo(62, 118);
    cable.cubicTo(62, 140, 30, 128, 34, 150);
    p.setPen(QPen(QColor(20, 24, 28), 4, Qt::SolidLine, Qt::RoundCap));
    // Drawn while the painter still has no brush, so the open curve is only stroked, and before
    // the body, which then covers the cable's round cap above y = 118 (56 + 62).
    p.drawPath(cable);
    QLinearGradient body(0, 56, 0, 120);
    body.setColorAt(0, QColor(92, 100, 110));
    body.setColorAt(1, QColor(38, 42, 48));
    p.setPen(QPen(QColor(170, 180, 190), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(22, 56, 81, 62), 8, 8);
    // Without this the light outline of the body would also ring each ellipse below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 206, 212));
    p.drawEllipse(QPointF(62, 87), 24, 24);
    QRadialGradient glass(QPointF(56, 81), 22);
    glass.setColorAt(0, QColor(70, 150, 210));
    glass.setColorAt(0.5, QColor(10, 40, 80));
    glass.setColorAt(1, QColor(0, 0, 0));
    p.setBrush(glass);
    // Radius 19 over the disc of radius 24 leaves a rim 5 pixels wide.
    p.drawEllipse(QPointF(62, 87), 19, 19);
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawEllipse(QPointF(55, 80), 4, 3);
    p.setBrush(QColor(230, 60, 40));
    p.drawEllipse(QPointF(92, 65), 3, 3);

    // The names.
    p.setPen(Qt::white);
    QFont small("Arial", 8);
    p.setFont(small);
    p.drawText(QRect(0, 18, 125, 20), Qt::AlignCenter, "Halvemark");
    QFont name("Arial", 15, QFont::Bold);
    p.setFont(name);
    p.drawText(QRect(0, 160, 125, 28), Qt::AlignCenter, "Zentavo");
    p.setFont(small);
    p.drawText(QRect(0, 188, 125, 20), Qt::AlignCenter, "USB camera viewer");
    return picture;
}
