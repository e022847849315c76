// The Bayer page's controls: the phase, the red and blue scaling, and the white balance button.
#include "bayer_widget.h"

#include "page_support.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

using namespace usb2grabber::dialog;

// Builds three rows of slider and spin box, then the button, and connects the rows last. The
// connections need the pointers that makeRow returns, and none of the range setup can reach the
// slots before that.
BayerWidget::BayerWidget(usb2grabber::FgBoardState* state, QWidget* parent, const char* name,
                         Qt::WindowFlags flags)
    : QWidget(parent, flags), state_(state) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(330, 300);
    bayer_ = makeRow(0, "txtBayerInit", tr("Bayerfilter initialisation"), "SliderBayerInit",
                     "FrameBayerInit", "SpinBoxBayerInit", 3, 1);
    red_ = makeRow(1, "txtScalingRed", tr("Scaling RED"), "SliderBilderperSec", "FrameScalingRed",
                   "SpinBoxScalingRed", 200, 10);
    blue_ = makeRow(2, "txtScalingBlue", tr("Scaling BLUE"), "SliderBilderperSec",
                    "FrameScalingBlue", "SpinBoxScalingBlue", 200, 10);
    auto* button = new QPushButton(tr("White Balancing"), this);
    button->setObjectName(QStringLiteral("mPbWhiteBalancing"));
    button->setGeometry(170, 250, 140, 30);
    button->setFont(arial(9, true));
    connect(button, &QPushButton::clicked, this, &BayerWidget::whiteBalance);

    // Both controls of a row lead to the same setter, which hands the value to the pair. Qt emits
    // valueChanged only on a real change, so the echo between them dies out. The qOverload is
    // needed where QSpinBox also has a text version of the signal, as in Qt 5.
    auto wire = [this](const Row& r, void (BayerWidget::*slot)(int)) {
        connect(r.spin, qOverload<int>(&QSpinBox::valueChanged), this, slot);
        connect(r.slider, &QSlider::valueChanged, this, slot);
    };
    wire(bayer_, &BayerWidget::setBayerInit);
    wire(red_, &BayerWidget::setScalingRed);
    wire(blue_, &BayerWidget::setScalingBlue);
}

// Rows are 75 pixels apart, at y = 20, 95 and 170, and the last frame ends at 228, above the
// button at 250. A fourth row would start at 245 and run into it. The slider is placed relative to
// its frame, the spin box relative to the page. Both get the same range, so either can show any
// value of the other.
BayerWidget::Row BayerWidget::makeRow(int index, const char* label, const QString& text,
                                      const char* slider, const char* frame, const char* spin,
                                      int maximum, int step) {
    const int y = 20 + 75 * index;
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(label));
    l->setGeometry(10, y, 310, 20);
    l->setFont(arial(9, true));
    auto* f = new QFrame(this);
    f->setObjectName(QString::fromLatin1(frame));
    f->setFrameShape(QFrame::Panel);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(10, y + 22, 220, 36);
    Row r;
    r.slider = new QSlider(Qt::Horizontal, f);
    r.slider->setObjectName(QString::fromLatin1(slider));
    r.slider->setGeometry(4, 4, 212, 28);
    r.slider->setRange(0, maximum);
    r.slider->setSingleStep(step);
    r.slider->setTickInterval(step);
    r.slider->setTickPosition(QSlider::TicksBothSides);
    r.spin = new QSpinBox(this);
    r.spin->setObjectName(QString::fromLatin1(spin));
    r.spin->setGeometry(240, y + 28, 70, 24);
    r.spin->setRange(0, maximum);
    r.spin->setSingleStep(step);
    r.spin->setFont(arial(9, false));
    return r;
}

// Each call adds another connection and does not replace the previous one, so a second `run` would
// start as well. With this widget as context, the connection ends when the widget is destroyed.
void BayerWidget::onWhiteBalance(std::function<void()> run) {
    connect(this, &BayerWidget::signalWhiteBalance, this, std::move(run));
}

void BayerWidget::setBayerInit(int v) {
    set_both(bayer_.spin, bayer_.slider, v);
}
int BayerWidget::getBayerInit() {
    // The spin box alone answers for the row, as the setter keeps the slider with it. Its range
    // limits the result to 0 to 3.
    return bayer_.spin->value();
}
void BayerWidget::setScalingRed(int v) {
    set_both(red_.spin, red_.slider, v);
}
int BayerWidget::getScalingRed() {
    return red_.spin->value();
}
void BayerWidget::setScalingBlue(int v) {
    set_both(blue_.spin, blue_.slider, v);
}
int BayerWidget::getScalingBlue() {
    return blue_.spin->value();
}
// The button's click arrives here and is passed on as a signal, so the page itself knows nothing
// of the balancing.
void BayerWidget::whiteBalance() {
    emit signalWhiteBalance();
}

namespace usb2grabber::dialog {

BayerPage* make_bayer_page(FgBoardState* state, QWidget* parent) {
    // The parent deletes the page through Qt's ownership; callers must not delete it as well while
    // the parent lives.
    return new BayerWidget(state, parent, "frmBayer");
}

} // namespace usb2grabber::dialog
