#include "propertyeditor/slider_edit.h"

#include "number_boxes.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QSlider>

#include <algorithm>
#include <cmath>

double SliderMapping::step() const {
    const int span = sliderMaximum - sliderMinimum;
    return span == 0 ? 0.0 : (maximum - minimum) / span;
}

double SliderMapping::valueAt(int position) const {
    position = std::clamp(position, std::min(sliderMinimum, sliderMaximum),
                          std::max(sliderMinimum, sliderMaximum));
    if (type == 0)
        return position * step() + minimum;
    if (type != 1)
        return 0;
    const int n = sliderMaximum;
    if (n <= 0 || position <= 0)
        return 0;
    if (position >= n)
        return maximum;
    return (std::log10(double(n)) - std::log10(double(n - position))) / std::log10(double(n)) *
           maximum;
}

int SliderMapping::positionOf(double value) const {
    const int low = std::min(sliderMinimum, sliderMaximum);
    const int high = std::max(sliderMinimum, sliderMaximum);
    double position = 0;
    if (type == 0) {
        const double s = step();
        if (s == 0)
            return low;
        position = (value - minimum) / s;
    } else if (type == 1) {
        const int n = sliderMaximum;
        if (n <= 0 || maximum <= 0)
            return low;
        position = n - std::pow(10.0, std::log10(double(n)) * (value - maximum) / -maximum);
    } else {
        return std::clamp(0, low, high);
    }
    if (std::isnan(position))
        return low;
    // Clamped while still a double, so the truncation below is always defined.
    return int(std::trunc(std::clamp(position, double(low), double(high))));
}

QtSliderEdit::QtSliderEdit(QWidget* parent) : QWidget(parent) {
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setRange(mapping_.sliderMinimum, mapping_.sliderMaximum);
    spin_ = new propertyeditor::DecimalSpinBox(this);
    spin_->setDecimals(2);
    spin_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin_->setKeyboardTracking(false);
    spin_->setRange(0, 0);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMaximumSize);
    layout->addWidget(slider_, 0, 0);
    layout->addWidget(spin_, 0, 1);
    setFixedHeight(24);
    setFocusProxy(spin_);
}

void QtSliderEdit::setSliderMinimum(int value) {
    mapping_.sliderMinimum = value;
    slider_->setMinimum(value);
}

void QtSliderEdit::setSliderMaximum(int value) {
    mapping_.sliderMaximum = value;
    slider_->setMaximum(value);
}

void QtSliderEdit::setMinimum(double value) {
    mapping_.minimum = value;
    spin_->setMinimum(value);
}

void QtSliderEdit::setMaximum(double value) {
    mapping_.maximum = value;
    spin_->setMaximum(value);
}

void QtSliderEdit::setSliderType(int type) {
    mapping_.type = type;
}

void QtSliderEdit::connectSignals() {
    connect(slider_, &QSlider::valueChanged, this, &QtSliderEdit::setSliderValue);
    connect(slider_, &QSlider::sliderReleased, this, &QtSliderEdit::sliderReleased);
    connect(spin_, &QDoubleSpinBox::editingFinished, this, &QtSliderEdit::editingFinished);
}

void QtSliderEdit::setSliderValue(int value) {
    position_ = value;
    const double raised = std::ceil(mapping_.valueAt(value) * 100.0) / 100.0;
    value_ = QString::number(raised, 'f', 2).toDouble();
    const QSignalBlocker block(spin_);
    spin_->setValue(value_);
}

void QtSliderEdit::setValue(double value) {
    value_ = value;
    {
        const QSignalBlocker block(spin_);
        spin_->setValue(value);
    }
    position_ = mapping_.positionOf(value);
    const QSignalBlocker block(slider_);
    slider_->setValue(position_);
}

void QtSliderEdit::editingFinished() {
    bool ok = false;
    const double typed = spin_->locale().toDouble(spin_->cleanText(), &ok);
    emit modifyValue(ok ? typed : spin_->value());
}

void QtSliderEdit::sliderReleased() {
    emit modifyValue(value_);
}

void QtSliderEdit::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        emit modifyValue(value_);
    QWidget::keyReleaseEvent(event);
}
