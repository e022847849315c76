// The USB page's controls: tap and format choices, the start bit of the 8-bit window, first
// pixel, 16-bit output and DVAL, each kept consistent with the others.
#include "camera_link_widget.h"

#include "page_support.h"
#include "setup_rules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

using namespace usb2grabber::dialog;

namespace {

// Entry i is 8 + 2 * i, which setCameraLinkTyp relies on when it turns bits into an index. The
// order also matches the radio buttons in bits_.
constexpr int kLinkBits[5] = {8, 10, 12, 14, 16};

// Fits widgets whose constructor takes text and parent. QSpinBox has none like that, so the start
// bit is set up by hand.
template <class W>
W* make(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    return placed(new W(text, parent), QString::fromLatin1(name), x, y, w, h);
}

} // namespace

// The buttons are connected through clicked, which Qt emits for the user's action but not for
// setChecked. Setters called from code therefore do not run the change slots and have to bring the
// dependent controls into line themselves. The start bit differs: its valueChanged also fires when
// code changes the value.
CameraLinkWidget::CameraLinkWidget(usb2grabber::FgBoardState* state, QWidget* parent,
                                   const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), state_(state) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(330, 330);
    const QFont normal = arial(9, false);

    tap_ = make<QGroupBox>(this, "ButtonGroupTap", QStringLiteral("Tap"), 10, 5, 150, 80);
    singleTap_ = make<QRadioButton>(tap_, "RadioButtonSingleTap", "Single Tap", 10, 20, 130, 22);
    dualTap_ = make<QRadioButton>(tap_, "RadioButtonDualTap", "Dual Tap", 10, 48, 130, 22);
    // Takes dual tap away from the user only; setCameraLinkTyp can still select it from code.
    dualTap_->setEnabled(false);

    format_ =
        make<QGroupBox>(this, "ButtonGroupFormat", QStringLiteral("USB format"), 170, 5, 150, 165);
    const char* bitNames[5] = {"RadioButton8Bit", "RadioButton10Bit", "RadioButton12Bit",
                               "RadioButton14Bit", "RadioButton16Bit"};
    for (int i = 0; i < 5; ++i) {
        bits_[i] =
            make<QRadioButton>(format_, bitNames[i], QStringLiteral("%1 Bit").arg(kLinkBits[i]), 10,
                               20 + 28 * i, 130, 22);
        connect(bits_[i], &QRadioButton::clicked, this, &CameraLinkWidget::changeFormat);
    }
    bits_[3]->setEnabled(false);
    bits_[4]->setEnabled(false);

    firstPixel_ = make<QGroupBox>(this, "ButtonGroupFirstpixle", QStringLiteral("First pixel"), 10,
                                  90, 150, 80);
    msb_ = make<QRadioButton>(firstPixel_, "RadioButton1MSB", "MSB", 10, 20, 130, 22);
    lsb_ = make<QRadioButton>(firstPixel_, "RadioButton1LSB", "LSB", 10, 48, 130, 22);
    msb_->setChecked(true);

    output_ = make<QGroupBox>(this, "ButtonGroupDargestellteBits", QStringLiteral("Picture format"),
                              10, 175, 310, 110);
    output8_ = make<QCheckBox>(output_, "CheckBox8BitOutput", "8 bit output", 10, 20, 140, 22);
    output16_ = make<QCheckBox>(output_, "CheckBox16BitOutput", "16 bit output", 160, 20, 140, 22);
    output8_->setChecked(true);
    make<QLabel>(output_, "txtStartBit", "Start bit:", 10, 52, 70, 22);
    startBit_ = new QSpinBox(output_);
    startBit_->setObjectName(QStringLiteral("SpinStartBit"));
    startBit_->setGeometry(85, 52, 60, 22);
    startBit_->setMinimum(0);
    startBit_->setValue(0);
    window_ = make<QLabel>(output_, "txtStartBit", "D0...D7", 155, 52, 100, 22);

    dval_ = make<QCheckBox>(this, "CheckBoxTrgInSrc0", "DVAL", 20, 295, 140, 22);

    style_group(tap_, normal);
    style_group(format_, normal);
    style_group(firstPixel_, normal);
    style_group(output_, normal);
    dval_->setFont(normal);
    window_->setFont(arial(8, false));

    connect(singleTap_, &QRadioButton::clicked, this, &CameraLinkWidget::changeTap);
    connect(dualTap_, &QRadioButton::clicked, this, &CameraLinkWidget::changeTap);
    connect(output8_, &QCheckBox::clicked, this, &CameraLinkWidget::change8BitOutputFormat);
    connect(output16_, &QCheckBox::clicked, this, &CameraLinkWidget::change16BitOutputFormat);
    connect(startBit_, qOverload<int>(&QSpinBox::valueChanged), this,
            &CameraLinkWidget::valueChangedStartBit);
}

// Returns 0 when no format is checked, which changeFormat takes as nothing to do.
int CameraLinkWidget::checkedBits() const {
    for (int i = 0; i < 5; ++i)
        if (bits_[i]->isChecked())
            return kLinkBits[i];
    return 0;
}

// First pixel matters only with dual tap, so single tap locks the group and puts it back to MSB.
// Dual tap stops at 12 bits: a checked 14 or 16 bit format falls back to 8.
void CameraLinkWidget::changeTap() {
    if (singleTap_->isChecked()) {
        firstPixel_->setEnabled(false);
        msb_->setChecked(true);
    } else if (dualTap_->isChecked()) {
        firstPixel_->setEnabled(true);
        if (bits_[3]->isChecked() || bits_[4]->isChecked())
            bits_[0]->setChecked(true);
        bits_[3]->setEnabled(false);
        bits_[4]->setEnabled(false);
    }
}

// The window is 8 bits wide, so its start can go up to bits - 8: with 12 bits that is 4, showing
// D4...D11. If the current start lies above the new maximum, Qt lowers it, and the resulting
// valueChanged refreshes the label.
void CameraLinkWidget::changeFormat() {
    if (const int bits = checkedBits())
        startBit_->setMaximum(bits - 8);
}

// Serves both as the spin box's slot and as a setter for code. When setValue changes the number,
// this slot is entered once more, and that inner call ends there because the value is already in
// place. For n = 2 the label reads D2...D9.
void CameraLinkWidget::valueChangedStartBit(int n) {
    startBit_->setValue(n);
    window_->setText(QStringLiteral("D%1...D%2").arg(n).arg(n + 7));
}

// Check boxes do not exclude each other as radio buttons do, so both are set here. That also puts
// the mark back when the user clicks the box that is already checked. The start bit applies to
// 8-bit output only and is locked for 16.
void CameraLinkWidget::setOutput(bool sixteen) {
    output8_->setChecked(!sixteen);
    output16_->setChecked(sixteen);
    startBit_->setEnabled(!sixteen);
}

void CameraLinkWidget::change8BitOutputFormat() {
    setOutput(false);
    valueChangedStartBit(0);
}

void CameraLinkWidget::change16BitOutputFormat() {
    setOutput(true);
    valueChangedStartBit(0);
}

// Codes 108, 110 and 112 mean dual tap with 8, 10 and 12 bits; others are single tap with the code
// as the bit count. Code 110 gives 10 bits, index 1 and a highest start bit of 2. An unknown code
// such as 9 ends as single tap with 8 bits. The start bit returns to 0 and single tap forces MSB,
// so call setStartBit and setFirstpixel after this.
void CameraLinkWidget::setCameraLinkTyp(int code) {
    const bool dual = code == 108 || code == 110 || code == 112;
    const int bits = dual ? code - 100 : code;
    int index = 0;
    if (dual || code == 10 || code == 12 || code == 14 || code == 16)
        index = (bits - 8) / 2;
    (dual ? dualTap_ : singleTap_)->setChecked(true);
    bits_[index]->setChecked(true);
    firstPixel_->setEnabled(dual);
    if (dual) {
        bits_[3]->setEnabled(false);
        bits_[4]->setEnabled(false);
        if (!msb_->isChecked() && !lsb_->isChecked())
            msb_->setChecked(true);
    } else {
        msb_->setChecked(true);
    }
    startBit_->setMaximum(kLinkBits[index] - 8);
    valueChangedStartBit(0);
}

void CameraLinkWidget::setStartBit(int n) {
    valueChangedStartBit(n);
}

// Ignored without dual tap, where MSB is fixed. Values other than 0 and 1 leave the choice as it
// is.
void CameraLinkWidget::setFirstpixel(int p) {
    if (!dualTap_->isChecked())
        return;
    if (p == 0)
        msb_->setChecked(true);
    else if (p == 1)
        lsb_->setChecked(true);
}

void CameraLinkWidget::setDVAL(int on) {
    dval_->setChecked(on == 1);
}

// Only 1 selects 16-bit output. Unlike a click on the boxes, this leaves the start bit where it
// was.
void CameraLinkWidget::set16BitOutput(int on) {
    setOutput(on == 1);
}

int CameraLinkWidget::getCameraLinkTyp() {
    return camera_link_code(singleTap_->isChecked(), dualTap_->isChecked(), checkedBits());
}

int CameraLinkWidget::getStartBit() {
    return startBit_->value();
}

// Gives 1 only for dual tap with LSB checked, the same coding that setFirstpixel takes.
int CameraLinkWidget::getFirstpixel() {
    return dualTap_->isChecked() && !msb_->isChecked() && lsb_->isChecked() ? 1 : 0;
}

int CameraLinkWidget::getDVAL() {
    return dval_->isChecked() ? 1 : 0;
}

bool CameraLinkWidget::get16BitOutput() {
    return output16_->isChecked();
}

// Switches to 8-bit output before hiding the box, so a hidden choice cannot stay active.
void CameraLinkWidget::disable16BitOutput() {
    setOutput(false);
    output16_->hide();
}

// Shows the box again but does not bring back an earlier 16-bit choice; set16BitOutput does that.
void CameraLinkWidget::enable16BitOutput() {
    output16_->show();
}

bool CameraLinkWidget::check8Bit() {
    return true;
}

bool CameraLinkWidget::check16Bit() {
    return true;
}

bool CameraLinkWidget::isDualTap() {
    return dualTap_->isChecked();
}
