// The Exposure page: exposure, frame rate and HD-sync sliders and boxes within the camera's
// limits, the ExSync polarity, and groups enabled by the trigger mode.
#include "exposure_widget.h"

#include "decimal_spin_box.h"
#include "page_support.h"
#include "setup_rules.h"
#include "trigger_widget.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace usb2grabber::dialog;

namespace {

// One row of a group: a small widget with a horizontal layout.
QHBoxLayout* add_row(QGroupBox* group) {
    // The group must already have a layout, since the row is added through group->layout(); groups
    // made by column_group do. Zero margins leave the spacing between rows to the group's own
    // layout.
    auto* w = new QWidget(group);
    auto* h = new QHBoxLayout(w);
    h->setSpacing(6);
    h->setContentsMargins(0, 0, 0, 0);
    group->layout()->addWidget(w);
    return h;
}

// Places a group at a fixed spot on the page and installs the vertical layout that add_row later
// fetches. The layout needs no variable, because passing the group to its constructor makes the
// group its owner.
QGroupBox* column_group(QWidget* parent, const char* name, const QString& title, int y,
                        int height) {
    auto* g = named(new QGroupBox(title, parent), QString::fromLatin1(name));
    g->setGeometry(10, y, 310, height);
    new QVBoxLayout(g);
    return g;
}

// The slider starts without a parent; adding it to a row's layout gives it one, and with it an
// owner.
QSlider* ticked_slider(const char* name, int tick) {
    auto* s = named(new QSlider(Qt::Horizontal), QString::fromLatin1(name));
    s->setTickInterval(tick);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

} // namespace

// The order of steps matters here: all controls are created first, then ranges are set, then start
// values, then connections. Setting the frame rate also updates the exposure controls, so those
// must exist by then.
ExposureWidget::ExposureWidget(usb2grabber::FgBoardState* state, TriggerWidget* trigger,
                               QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), state_(state) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(330, 330);

    exposureGroup_ = column_group(this, "mGbExposure", tr("Exposure"), 5, 135);
    QHBoxLayout* r = add_row(exposureGroup_);
    r->addWidget(named(new QLabel(tr("Exposure Time")), QStringLiteral("mLbExposureTime")));
    exposureSpin_ = named(new QSpinBox, QStringLiteral("mSbExposureTime"));
    exposureSpin_->setSingleStep(100);
    r->addWidget(exposureSpin_);
    r->addWidget(named(new QLabel(QStringLiteral("\u00b5S")), QStringLiteral("mLbMicroSec")));
    r = add_row(exposureGroup_);
    r->addWidget(named(new QLabel(tr("Exposure Polarity")), QStringLiteral("mLbExposurePolarity")));
    lowActive_ = named(new QRadioButton(tr("Low Active")), QStringLiteral("mRbLowActive"));
    highActive_ = named(new QRadioButton(tr("High Active")), QStringLiteral("mRbHighActive"));
    r->addWidget(lowActive_);
    r->addWidget(highActive_);
    // The polarity slots keep the two exclusive.
    lowActive_->setAutoExclusive(false);
    // With auto-exclusion on, Qt would refuse to uncheck the checked button of the pair, and
    // setExSyncInvertedControls sets both states explicitly.
    highActive_->setAutoExclusive(false);
    exposureSlider_ = ticked_slider("mSlExposureTime", 100);
    add_row(exposureGroup_)->addWidget(exposureSlider_);

    frequencyGroup_ = column_group(this, "mGbFrequency", tr("Frequency"), 145, 90);
    r = add_row(frequencyGroup_);
    r->addWidget(named(new QLabel(tr("Frames/Second")), QStringLiteral("mLbFramesPerSec")));
    fpsSpin_ = named(new DecimalSpinBox, QStringLiteral("mSbFramesPerSec"));
    fpsSpin_->setSingleStep(10);
    r->addWidget(fpsSpin_);
    fpsSlider_ = ticked_slider("mSlFramesPerSec", 100);
    add_row(frequencyGroup_)->addWidget(fpsSlider_);

    hdSyncGroup_ = column_group(this, "mGbHDSync", tr("HD Sync"), 240, 85);
    r = add_row(hdSyncGroup_);
    r->addWidget(named(new QLabel(tr("HD Sync")), QStringLiteral("mLbHDSync")));
    hdSyncSpin_ = named(new DecimalSpinBox, QStringLiteral("mSbHDSync"));
    // Values count hundredths while the validator takes whole units: 25 to 15000 here is the same
    // span as 0.25 to 150.0 below, and a single step of 1 moves the period by 0.01.
    hdSyncSpin_->setRange(25, 15000);
    hdSyncSpin_->setSingleStep(1);
    hdSyncSpin_->setValidatorRange(0.25, 150.0);
    r->addWidget(hdSyncSpin_);
    r->addWidget(named(new QLabel(QStringLiteral("\u00b5S")), QStringLiteral("mLbHDMicroSec")));
    hdSyncSlider_ = ticked_slider("mSlHDSync", 100);
    hdSyncSlider_->setRange(25, 15000);
    add_row(hdSyncGroup_)->addWidget(hdSyncSlider_);

    for (QGroupBox* g : {exposureGroup_, frequencyGroup_, hdSyncGroup_})
        style_group(g, arial(8, false));

    // The frame rate limits are read once, when the page is built. The controls take them in
    // hundredths, the validator as they come.
    const double minimum = getCamMinFrames(), maximum = getCamMaxFrames();
    fpsSpin_->setRange(hundredths_of(minimum), hundredths_of(maximum));
    fpsSpin_->setValidatorRange(minimum, maximum);
    fpsSlider_->setRange(hundredths_of(minimum), hundredths_of(maximum));
    // Start values come after the ranges because both control types begin with Qt's default
    // maximum of 99, which would cut a rate of 2500 (25.00) down to 99.
    setFramePerSecControls(hundredths_of(getCamFramePerSec()));
    setHDSyncControls(hundredths_of(getCamHdSync()));

    connect(exposureSpin_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ExposureWidget::setExposure);
    connect(exposureSlider_, &QSlider::valueChanged, this, &ExposureWidget::setExposure);
    connect(lowActive_, &QRadioButton::clicked, this, &ExposureWidget::enableLowActive);
    connect(highActive_, &QRadioButton::clicked, this, &ExposureWidget::enableHighActive);
    connect(fpsSpin_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ExposureWidget::setFramesPerSec);
    connect(fpsSlider_, &QSlider::valueChanged, this, &ExposureWidget::setFramesPerSec);
    connect(hdSyncSpin_, qOverload<int>(&QSpinBox::valueChanged), this, &ExposureWidget::setHDSync);
    connect(hdSyncSlider_, &QSlider::valueChanged, this, &ExposureWidget::setHDSync);
    // A page built without a trigger page stays fully enabled, as nothing else calls
    // enableDisableControls.
    if (trigger)
        connect(trigger, &TriggerWidget::signalGbAndExtTrgPressed, this,
                &ExposureWidget::enableDisableControls);
}

// The limit is computed from the frame rate and HD-sync parameters as read now, not from the
// values in this page's boxes. Signals are blocked because a smaller range can change the current
// value, and the resulting valueChanged would lead back here through setExposure. Both controls
// get the same range, so they are cut to the same value.
void ExposureWidget::setExposureMaximum() {
    const int maximum = exposure_maximum(getCamFramePerSec(), getCamHdSync());
    const QSignalBlocker a(exposureSpin_), b(exposureSlider_);
    exposureSpin_->setRange(0, maximum);
    exposureSlider_->setRange(0, maximum);
}

void ExposureWidget::setExposureControls(int us) {
    set_both(exposureSpin_, exposureSlider_, us);
    setExposureMaximum();
}

// Values up to 48 are raised to 49, so an entry of 30 (0.30) becomes 0.49 while 50 stays 0.50; the
// controls' own range then applies as well. The exposure limit is refreshed afterwards, since it
// depends on the frame rate parameter.
void ExposureWidget::setFramePerSecControls(int v) {
    set_both(fpsSlider_, fpsSpin_, v <= 48 ? 49 : v);
    setExposureMaximum();
}

void ExposureWidget::setHDSyncControls(int v) {
    set_both(hdSyncSpin_, hdSyncSlider_, v);
}

// Any value but 0 or 1 leaves the polarity as it is. The buttons are connected through clicked,
// which setChecked does not emit, so this cannot call itself.
void ExposureWidget::setExSyncInvertedControls(int p) {
    if (p != 0 && p != 1)
        return;
    lowActive_->setChecked(p == 0);
    highActive_->setChecked(p == 1);
}

// A click on the button that is already checked has just switched it off, as the pair is not
// auto-exclusive; setting both states again turns it back on.
void ExposureWidget::enableLowActive() {
    setExSyncInvertedControls(0);
}

void ExposureWidget::enableHighActive() {
    setExSyncInvertedControls(1);
}

// Mode 0 disables the page as a whole. Modes 1 and 3 also enable each group, because an earlier
// mode 2 may have left the frequency group off. Unknown modes change nothing.
void ExposureWidget::enableDisableControls(int mode) {
    switch (mode) {
    case 0:
        setEnabled(false);
        break;
    case 1:
    case 3:
        setEnabled(true);
        for (QGroupBox* g : {exposureGroup_, frequencyGroup_, hdSyncGroup_})
            g->setEnabled(true);
        break;
    case 2:
        setEnabled(true);
        exposureGroup_->setEnabled(true);
        hdSyncGroup_->setEnabled(true);
        frequencyGroup_->setEnabled(false);
        break;
    default:
        break;
    }
}

// These getters ask the board for its parameters on each call. The read fills a variable through
// its address, so the choice of read_double or read_int has to fit the parameter's type.
double ExposureWidget::getCamMinFrames() {
    return read_double(state_, 92);
}
double ExposureWidget::getCamMaxFrames() {
    return read_double(state_, 91);
}
double ExposureWidget::getCamFramePerSec() {
    return read_double(state_, 90);
}
double ExposureWidget::getCamHdSync() {
    return read_double(state_, 10050);
}
int ExposureWidget::getCamDesignClk() {
    return read_int(state_, 24040);
}

// Both the box and the slider report here. The control that was moved already holds the value, so
// in effect the other one follows, with signals blocked to stop an echo.
void ExposureWidget::setExposure(int us) {
    setExposureControls(us);
}
void ExposureWidget::setFramesPerSec(int v) {
    setFramePerSecControls(v);
}
void ExposureWidget::setHDSync(int v) {
    setHDSyncControls(v);
}
void ExposureWidget::setExSyncInverted(int p) {
    setExSyncInvertedControls(p);
}

// From here on the getters return what the controls show, which may differ from the board's
// parameters. Hundredths are turned back into whole units: 2550 gives 25.5.
int ExposureWidget::getExposureTime() {
    return exposureSpin_->value();
}
double ExposureWidget::getFramesPerSec() {
    return fpsSpin_->value() * 0.01;
}
double ExposureWidget::getHDSync() {
    return hdSyncSpin_->value() * 0.01;
}
// Yields 1 whenever Low Active is not checked, which includes the time before a polarity has been
// set, when neither button is checked.
int ExposureWidget::getExSyncInverted() {
    return lowActive_->isChecked() ? 0 : 1;
}
