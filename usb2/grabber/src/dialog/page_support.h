#pragma once
// What the setup pages share: their fonts and text colours and port-0 parameter access.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace usb2grabber {
struct FgBoardState;
}

namespace usb2grabber::dialog {

QFont arial(int points, bool bold);
// Text colours of enabled controls; disabled ones keep the style's.
QPalette with_text_colour(QPalette p, const QColor& colour);
void set_text_colour(QWidget* w, const QColor& colour);
// A group title's look: bold blue, its children keeping `childFont` and black text.
void style_group(QWidget* group, const QFont& childFont);

// A control with its object name and, when given a size, its fixed place.
template <class W>
W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}
template <class W>
W* placed(W* w, const QString& name, int x, int y, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    return w;
}

// Puts one value into two controls that mirror each other, without their signals; a control
// that holds it already is left alone, so that text being typed into it stays as typed.
template <class A, class B>
void set_both(A* a, B* b, int v) {
    const QSignalBlocker x(a), y(b);
    if (a->value() != v)
        a->setValue(v);
    if (b->value() != v)
        b->setValue(v);
}

// Port-0 parameters; a failed read yields 0.
int32_t read_int(FgBoardState* s, int32_t id);
double read_double(FgBoardState* s, int32_t id);
void write_int(FgBoardState* s, int32_t id, int32_t value);
void write_double(FgBoardState* s, int32_t id, double value);

} // namespace usb2grabber::dialog
