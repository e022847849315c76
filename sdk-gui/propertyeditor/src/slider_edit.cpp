// A slider beside a spin box for one double value, on a linear or logarithmic scale.
#include "propertyeditor/slider_edit.h"

#include "number_boxes.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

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

namespace {

// A slider moved only by its handle and its arrow keys. A click beside the handle would step the
// value a page without committing it, so that the next Return in the field wrote it: the click
// that opens a row's editor, or a second one into the field, lands there. A wheel turned over it
// scrolls the tree around it instead.
class HandleSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        if (style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->pos(), this) !=
            QStyle::SC_SliderHandle) {
            event->accept();
            return;
        }
        QSlider::mousePressEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

} // namespace

QtSliderEdit::QtSliderEdit(QWidget* parent) : QWidget(parent) {
    slider_ = new HandleSlider(Qt::Horizontal, this);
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
    // Only a text the user typed is a value to write: the field's own text shows the value with
    // two decimals (written back, it would round the camera's value), and a text the field
    // refused has been put back to that text already.
    if (spin_->cleanText() == spin_->textFromValue(value_))
        return;
    bool ok = false;
    const double typed = spin_->locale().toDouble(spin_->cleanText(), &ok);
    if (!ok || typed < spin_->minimum() || typed > spin_->maximum()) {
        setValue(value_);
        return;
    }
    setValue(typed);
    emit modifyValue(typed);
}

void QtSliderEdit::sliderReleased() {
    emit modifyValue(value_);
}

void QtSliderEdit::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        emit modifyValue(value_);
    QWidget::keyReleaseEvent(event);
}
