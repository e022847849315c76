// The Display page: a slider and a spin box per value kept in step, ranges and steps set by the
// dialog, and odd widths and x offsets refused.
#include "size_offset_widget.h"

#include "page_support.h"
#include "prompt.h"
#include "setup_rules.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

using namespace usb2grabber::dialog;

// Shows four image values as rows of a spin box and a slider and keeps each pair equal. makeRow
// builds the rows, the setParameter methods load range and value without raising signals, and the
// getParameter methods read what the spin box shows. A change in either widget runs the row's
// slot, which sets both. The two parity checks go back to the board through state_ when they
// refuse a value.
SizeOffsetWidget::SizeOffsetWidget(usb2grabber::FgBoardState* state, QWidget* parent,
                                   const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), state_(state) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(330, 300);
    auto* box = new QGroupBox(tr("Display settings"), this);
    box->setObjectName(QStringLiteral("GroupBoxSizeOffset"));
    box->setGeometry(10, 5, 310, 280);
    width_ =
        makeRow(0, "txtbreite", "Width:", "SliderBreite", "FrameSliderBreite", "SpinBoxbreite", 8);
    height_ =
        makeRow(1, "txthoehe", "Height:", "SliderHoehe", "FrameSliderHoehe", "SpinBoxhoehe", 8);
    xOffset_ = makeRow(2, "txtXOffset", "xOffset:", "SliderXOffset", "FrameSliderXOffset",
                       "SpinBoxXOffset", 0);
    yOffset_ = makeRow(3, "txtYOffset", "yOffset:", "SliderYOffset", "FrameSliderYOffset",
                       "SpinBoxYOffset", 0);
    style_group(box, arial(9, true));

    auto wire = [this](const Row& r, void (SizeOffsetWidget::*slot)(int)) {
        connect(r.spin, qOverload<int>(&QSpinBox::valueChanged), this, slot);
        connect(r.slider, &QSlider::valueChanged, this, slot);
    };
    wire(width_, &SizeOffsetWidget::setSpinBoxbreite);
    wire(height_, &SizeOffsetWidget::setSpinBoxhoehe);
    wire(xOffset_, &SizeOffsetWidget::setSpinBoxXOffset);
    wire(yOffset_, &SizeOffsetWidget::setSpinBoxYOffset);
}

// Builds one row inside the group box, 60 pixels below the previous one: index 0 sits at y 30 and
// index 3 at 210. The returned pointers are borrowed, as Qt's parents own the widgets.
SizeOffsetWidget::Row SizeOffsetWidget::makeRow(int index, const char* label, const char* text,
                                                const char* slider, const char* frame,
                                                const char* spin, int pageStep) {
    // The box is looked up by object name, so the constructor has to create and name it before the
    // first row is made.
    auto* box = findChild<QGroupBox*>(QStringLiteral("GroupBoxSizeOffset"));
    const int y = 30 + 60 * index;
    auto* l = new QLabel(QString::fromLatin1(text), box);
    l->setObjectName(QString::fromLatin1(label));
    l->setGeometry(10, y, 70, 24);
    auto* f = new QFrame(box);
    f->setObjectName(QString::fromLatin1(frame));
    f->setFrameShape(QFrame::Panel);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(80, y - 6, 140, 36);
    Row r;
    r.slider = new QSlider(Qt::Horizontal, f);
    r.slider->setObjectName(QString::fromLatin1(slider));
    r.slider->setTickPosition(QSlider::TicksBothSides);
    r.slider->setGeometry(4, 4, 132, 28);
    r.slider->setSingleStep(1);
    // 0 keeps Qt's default page step, as the two offset rows do.
    if (pageStep)
        r.slider->setPageStep(pageStep);
    r.spin = new QSpinBox(box);
    r.spin->setObjectName(QString::fromLatin1(spin));
    r.spin->setGeometry(230, y, 70, 24);
    return r;
}

void SizeOffsetWidget::setRange(const Row& r, int min, int max, int step, int value) {
    // Blocks both widgets until the function returns; otherwise narrowing the range could clamp
    // the old value and send it through the slots halfway through the update.
    const QSignalBlocker a(r.spin), b(r.slider);
    r.spin->setMaximum(max);
    r.spin->setMinimum(min);
    r.spin->setSingleStep(step);
    // The range must be in place first, because a spin box clamps a new value to its current
    // limits.
    r.spin->setValue(value);
    r.slider->setMaximum(max);
    r.slider->setMinimum(min);
    r.slider->setTickInterval(tick_interval(max));
    r.slider->setValue(value);
}

// Takes the visible text instead of the stored value, and gives 0 when it is not a whole decimal
// number.
int SizeOffsetWidget::shown(const Row& r) {
    bool ok = false;
    const int v = r.spin->text().toInt(&ok, 10);
    return ok ? v : 0;
}

// Spin box and slider both signal here. Qt emits valueChanged just when a value really changes, so
// setting the pair does not go round in circles.
void SizeOffsetWidget::setSpinBoxbreite(int v) {
    set_both(width_.spin, width_.slider, v);
}
void SizeOffsetWidget::setSpinBoxhoehe(int v) {
    set_both(height_.spin, height_.slider, v);
}
void SizeOffsetWidget::setSpinBoxXOffset(int v) {
    set_both(xOffset_.spin, xOffset_.slider, v);
}
void SizeOffsetWidget::setSpinBoxYOffset(int v) {
    set_both(yOffset_.spin, yOffset_.slider, v);
}

// This and the next five getters ask the board, not the page, so they return the settings in force
// rather than pending edits.
int SizeOffsetWidget::getActiveCameraWidth() {
    return read_int(state_, 100);
}
int SizeOffsetWidget::getActiveCameraHeight() {
    return read_int(state_, 200);
}
int SizeOffsetWidget::getActiveCameraXOffset() {
    return read_int(state_, 300);
}
int SizeOffsetWidget::getActiveCameraYOffset() {
    return read_int(state_, 400);
}
int SizeOffsetWidget::getActiveCameraMaxWidth() {
    return read_int(state_, 6100);
}
int SizeOffsetWidget::getActiveCameraMaxHeight() {
    return read_int(state_, 6200);
}

void SizeOffsetWidget::setParameterBreite(int min, int max, int step, int value) {
    setRange(width_, min, max, step, value);
}
void SizeOffsetWidget::setParameterHoehe(int min, int max, int step, int value) {
    setRange(height_, min, max, step, value);
}
void SizeOffsetWidget::setParameterXOffset(int min, int max, int step, int value) {
    setRange(xOffset_, min, max, step, value);
}
void SizeOffsetWidget::setParameterYOffset(int min, int max, int step, int value) {
    setRange(yOffset_, min, max, step, value);
}

int SizeOffsetWidget::getParameterBreite() {
    return shown(width_);
}
int SizeOffsetWidget::getParameterHoehe() {
    return shown(height_);
}
int SizeOffsetWidget::getParameterXOffset() {
    return shown(xOffset_);
}
int SizeOffsetWidget::getParameterYOffset() {
    return shown(yOffset_);
}

// 640 passes. 641 brings the message, puts the board's present width and range back in the row,
// and returns false so that the caller skips the write.
bool SizeOffsetWidget::checkWidth() {
    if (getParameterBreite() % 2 == 0)
        return true;
    prompt().information(this, QStringLiteral("Zentavo"),
                         tr("Display width must be divisible by two !"));
    // The limits and step repeat those of readBackSettings; the two places have to change
    // together.
    setParameterBreite(1, getActiveCameraMaxWidth(), 8, getActiveCameraWidth());
    return false;
}

// Same rule as for the width, but 0 is a valid offset and the row is reloaded from 0 with a step
// of 4.
bool SizeOffsetWidget::checkXOffset() {
    if (getParameterXOffset() % 2 == 0)
        return true;
    prompt().information(this, QStringLiteral("Zentavo"), tr("xOffset must be divisible by two !"));
    setParameterXOffset(0, getActiveCameraMaxWidth(), 4, getActiveCameraXOffset());
    return false;
}

// Every height is accepted, odd ones included; the dialog asks anyway, as it does for the width.
bool SizeOffsetWidget::checkHeight() {
    return true;
}
