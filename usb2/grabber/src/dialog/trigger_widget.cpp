// The Trigger page: the trigger mode buttons, the strobe delay, the time-out, and the external
// trigger input.
#include "trigger_widget.h"

#include "page_support.h"
#include "qtcall/number_fields.h"
#include "setup_rules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

using namespace usb2grabber::dialog;

namespace {

// Builds the trigger page and keeps its choices consistent. Clicks and the dialog's setters meet
// in the same helpers: setMode for the mode, setSource for the input, and one slot each for the
// delay and time-out pairs. The mode governs the rest of the page, so it has to be set before the
// input source. The strobe delay is counted in HD-sync periods but handed out in µs, by parsing
// the text the page shows.
template <class W>
W* at(W* w, const char* name, int x, int y, int width, int height) {
    return placed(w, QString::fromLatin1(name), x, y, width, height);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    return at(new QLabel(text, parent), name, x, y, w, h);
}

} // namespace

TriggerWidget::TriggerWidget(usb2grabber::FgBoardState* state, QWidget* parent, const char* name,
                             Qt::WindowFlags flags)
    : QWidget(parent, flags), state_(state) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(330, 330);

    auto* mode = at(new QGroupBox(tr("TriggerMode"), this), "mGbTriggerMode", 10, 5, 310, 85);
    freeRun_ = at(new QRadioButton(tr("Freerun (Man)"), mode), "mRbFreeRun", 10, 16, 250, 20);
    grabberControlled_ = at(new QRadioButton(tr("Grabber  controlled (ExSync)"), mode),
                            "mRbGrabberControlled", 10, 38, 250, 20);
    external_ = at(new QRadioButton(tr("External trigger controlled (ASY)"), mode),
                   "mRbExternalTrigger", 10, 60, 230, 20);
    inSrc0_ = at(new QCheckBox(QStringLiteral("0"), mode), "mCbTrgInSrc0", 245, 60, 30, 20);
    inSrc1_ = at(new QCheckBox(QStringLiteral("1"), mode), "mCbTrgInSrc1", 275, 60, 30, 20);
    // The mode slots keep the three exclusive, so a click on the checked one does not clear it.
    for (QRadioButton* b : {freeRun_, grabberControlled_, external_})
        b->setAutoExclusive(false);

    strobe_ =
        at(new QGroupBox(tr("Strobe Pulse Control"), this), "mGbStrobePluseDelay", 10, 95, 310, 75);
    label(strobe_, "mLbLineTextDelay", tr("Delay"), 10, 18, 40, 22);
    delaySpin_ = at(new QSpinBox(strobe_), "mSbLineDelay", 55, 18, 70, 22);
    // The slider below has the same range, so neither widget clamps a delay the other one accepts.
    delaySpin_->setRange(0, 1023);
    delaySpin_->setSingleStep(10);
    label(strobe_, "mLbLineTextEqual", QStringLiteral("="), 132, 18, 12, 22);
    delayText_ = at(new QLineEdit(strobe_), "mLeLineDelay", 148, 18, 100, 22);
    delayText_->setReadOnly(true);
    // The delay shows as the desktop writes decimals.
    delayText_->setLocale(vzqt::numberLocale());
    label(strobe_, "mLbLineTextMicroSec", QStringLiteral("\u00b5S"), 254, 18, 30, 22);
    delaySlider_ = at(new QSlider(Qt::Horizontal, strobe_), "mSlLineDelay", 10, 45, 290, 24);
    delaySlider_->setRange(0, 1023);
    delaySlider_->setTickInterval(100);
    delaySlider_->setTickPosition(QSlider::TicksBelow);

    timeOut_ = at(new QGroupBox(QString(), this), "mGbTimeOut", 10, 175, 310, 145);
    label(timeOut_, "mLbTimeOutText", tr("Timeout"), 10, 12, 60, 22);
    timeOutSpin_ = at(new QSpinBox(timeOut_), "mSbTimeOut", 75, 12, 90, 22);
    timeOutSpin_->setRange(0, 1000000);
    timeOutSpin_->setSingleStep(1);
    label(timeOut_, "mLbTimeOutTextSec", tr("Sec"), 172, 12, 40, 22);
    timeOutSlider_ = at(new QSlider(Qt::Horizontal, timeOut_), "mSlTimeOut", 10, 40, 290, 24);
    timeOutSlider_->setRange(1, 1000000);
    timeOutSlider_->setTickInterval(1000);
    timeOutSlider_->setTickPosition(QSlider::TicksBelow);
    label(timeOut_, "mLbTimeOutWarningHeader", tr("Attention"), 10, 70, 290, 18);
    label(timeOut_, "mLbTimeOutWarningText",
          tr("If the interval time of the trigger signal is higher than \n") +
              tr("the timeout time,timeout must be increased.\n"),
          10, 88, 290, 50);

    for (QGroupBox* g : {mode, strobe_, timeOut_})
        style_group(g, arial(8, false));

    // clicked fires for the user's clicks but not for setChecked(), so setMode and setSource can
    // change the buttons without calling themselves again.
    connect(freeRun_, &QRadioButton::clicked, this, &TriggerWidget::changeTriggerModeFreeRun);
    connect(grabberControlled_, &QRadioButton::clicked, this,
            &TriggerWidget::changeTriggerGrabberControlled);
    connect(external_, &QRadioButton::clicked, this, &TriggerWidget::changeTriggerExternalTrigger);
    connect(inSrc0_, &QCheckBox::clicked, this, &TriggerWidget::setCheckBoxTrgInSrc0);
    connect(inSrc1_, &QCheckBox::clicked, this, &TriggerWidget::setCheckBoxTrgInSrc1);
    connect(delaySpin_, qOverload<int>(&QSpinBox::valueChanged), this,
            &TriggerWidget::setLineDelayControls);
    connect(delaySlider_, &QSlider::valueChanged, this, &TriggerWidget::setLineDelayControls);
    connect(timeOutSpin_, qOverload<int>(&QSpinBox::valueChanged), this,
            &TriggerWidget::setTimeOutControls);
    connect(timeOutSlider_, &QSlider::valueChanged, this, &TriggerWidget::setTimeOutControls);
}

// The text is computed after the pair is set, from the spin box's own value, so it reflects any
// clamping: 2000 becomes 1023. The period is read from the board on each change; 4 periods of 25
// µs show as 100.
void TriggerWidget::setLineDelayControls(int n) {
    set_both(delaySpin_, delaySlider_, n);
    delayText_->setText(vzqt::localeDecimal(
        delayText_->locale(), strobe_text(delaySpin_->value(), read_double(state_, 10050))));
}

void TriggerWidget::setTimeOutControls(int s) {
    set_both(timeOutSpin_, timeOutSlider_, s);
}

// Keeps the number and the two boxes in step. Since both boxes are set each time, they act as an
// exclusive pair, and clicking the checked one checks it again.
void TriggerWidget::setSource(int s, bool box0, bool box1) {
    inSrc_ = s;
    inSrc0_->setChecked(box0);
    inSrc1_->setChecked(box1);
}

void TriggerWidget::setCheckBoxTrgInSrc0() {
    setSource(0, true, false);
}
void TriggerWidget::setCheckBoxTrgInSrc1() {
    setSource(1, false, true);
}
// Inputs 2 and 3 have no box on the page, so selecting one clears both boxes and inSrc_ alone
// holds the choice.
void TriggerWidget::setCheckBoxTrgInSrc2() {
    setSource(2, false, false);
}
void TriggerWidget::setCheckBoxTrgInSrc3() {
    setSource(3, false, false);
}

// The one place where the mode changes. It checks the matching button, greys the strobe group in
// mode 0, and shows the time-out and input controls in mode 2 alone.
void TriggerWidget::setMode(int mode, QRadioButton* checked) {
    mode_ = mode;
    for (QRadioButton* b : {freeRun_, grabberControlled_, external_})
        b->setChecked(b == checked);
    strobe_->setEnabled(mode != 0);
    timeOut_->setVisible(mode == 2);
    inSrc0_->setVisible(mode == 2);
    inSrc1_->setVisible(mode == 2);
    exsyncOn_ = mode != 0;
    // Emitted last, so a receiver that asks this page for its mode or sync flag gets the new
    // values.
    emit signalGbAndExtTrgPressed(mode);
}

void TriggerWidget::changeTriggerModeFreeRun() {
    setMode(0, freeRun_);
}
void TriggerWidget::changeTriggerGrabberControlled() {
    setMode(1, grabberControlled_);
}
// Makes sure an input is chosen before mode 2 begins. With both boxes clear it takes input 0,
// which also replaces a stored 2 or 3; the dialog therefore sets the source after the mode.
void TriggerWidget::changeTriggerExternalTrigger() {
    if (!inSrc0_->isChecked() && !inSrc1_->isChecked())
        setCheckBoxTrgInSrc0();
    setMode(2, external_);
}
// Mode 3 shares its button with mode 1, so the button alone does not tell them apart; mode_ does.
void TriggerWidget::changeTriggerGrabberControlledSync() {
    setMode(3, grabberControlled_);
}

// A mode outside 1 to 3 is reported as 0, free run.
int TriggerWidget::getTrgMode() {
    return mode_ >= 1 && mode_ <= 3 ? mode_ : 0;
}

// Goes through the same slots as a click, so the page is updated along with the number. An unknown
// mode changes nothing.
void TriggerWidget::setTrgMode(int m) {
    switch (m) {
    case 0:
        changeTriggerModeFreeRun();
        break;
    case 1:
        changeTriggerGrabberControlled();
        break;
    case 2:
        changeTriggerExternalTrigger();
        break;
    case 3:
        changeTriggerGrabberControlledSync();
        break;
    default:
        break;
    }
}

int TriggerWidget::getTrgInSrc() {
    return inSrc_;
}

// Ignored outside mode 2, so setTrgMode(2) has to come first.
void TriggerWidget::setTrgInSrc(int s) {
    if (mode_ != 2)
        return;
    // Another number is stored as it is and leaves the boxes alone, so getTrgInSrc() returns it
    // unchanged.
    if (s == 0 || s == 1 || s == 2 || s == 3)
        setSource(s, s == 0, s == 1);
    else
        inSrc_ = s;
}

int TriggerWidget::getTimeOut() {
    return timeOutSpin_->value();
}

// Sets spin box and slider together; getTimeOut() later reads the spin box, which holds the value
// within its 0 to 1000000 range.
void TriggerWidget::setTimeOut(int s) {
    setTimeOutControls(s);
}

// The result is what the user sees, rounded to 6 digits: 1023 periods of 31.7778 µs make
// 32508.6894, shown and returned as 32508.7. Text that is not a number gives 0.
double TriggerWidget::getStrobePulseDelay() {
    // The shown delay in the C form; a strobe text is never more precise than 6 digits.
    const auto c = vzqt::plainDecimal(delayText_->locale(), delayText_->text(), 6);
    return c ? strobe_value(*c).value_or(0.0) : 0.0;
}

// Takes periods, whereas getStrobePulseDelay() returns µs, so the result of one must not be passed
// to the other.
void TriggerWidget::setStrobePulseDelay(int n) {
    setLineDelayControls(n);
}

// Follows the last setMode call: false in mode 0, true in the others.
bool TriggerWidget::getExSyncOn() {
    return exsyncOn_;
}
