// The I/O Signals page: a source per camera-control line, the digital output bits, and the
// digital inputs shown.
#include "io_signals_widget.h"

#include "page_support.h"
#include "setup_rules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

using namespace usb2grabber::dialog;

namespace {

// Columns in their order on the page: object-name stem and header.
struct Column {
    // The stem is completed with the line's name, giving for example "RadioButtonClkcc2";
    // headerName is used as it stands.
    const char* stem;
    const char* header;
    const char* headerName;
};
// The position in this table is also the index into cc_ and kCcColumnCodes, so reordering the
// columns means changing the code table and cc_column_of to match.
constexpr Column kColumns[6] = {
    {"RadioButton0", "0", "txt0"},
    {"RadioButton1", "1", "txt1"},
    {"RadioButtonExSync", "ExSync", "txtExSync"},
    {"RadioButtonClk", "Clk", "txtClk"},
    {"RadioButtonHdsync", "HdSync", "txtHdSync"},
    {"RadioButtonStrobpulse", "Flash", "txtStrobpulse"},
};

// The number is formatted in decimal, which reads the same in hexadecimal for the values 0 to 3
// that two bits can give.
QString hex_digit(int v) {
    return QStringLiteral("0x%1").arg(v);
}

} // namespace

ioSignalsWidget::ioSignalsWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(330, 330);
    const QFont font = arial(9, false);
    for (int c = 0; c < 6; ++c) {
        auto* h = placed(new QLabel(QString::fromLatin1(kColumns[c].header), this),
                         QString::fromLatin1(kColumns[c].headerName), 70 + 42 * c, 8, 42, 18);
        h->setFont(font);
        h->setAlignment(Qt::AlignCenter);
    }
    // Each line has a group box of its own because radio buttons exclude one another among those
    // with the same parent; in a shared parent only one of the 24 could be checked. The last row
    // ends at 28 + 36 * 3 + 32 = 168, above the I/O group at 180.
    for (int line = 0; line < 4; ++line) {
        const QString cc = QStringLiteral("cc%1").arg(line);
        auto* row = placed(new QGroupBox(this), QStringLiteral("ButtonGroup%1Signal").arg(cc), 10,
                           28 + 36 * line, 320, 32);
        placed(new QLabel(QStringLiteral("cc %1").arg(line), row), QStringLiteral("txt") + cc, 6, 6,
               50, 20)
            ->setFont(font);
        for (int c = 0; c < 6; ++c)
            cc_[line][c] = placed(new QRadioButton(row), QString::fromLatin1(kColumns[c].stem) + cc,
                                  74 + 42 * c, 6, 24, 20);
        // With a default in each row, checkedCode finds a checked button from the start.
        cc_[line][0]->setChecked(true);
    }

    auto* io = placed(new QGroupBox(tr("DIG I/O"), this), QStringLiteral("ButtonGroupDIGIO"), 10,
                      180, 310, 90);
    placed(new QLabel(tr("Output"), io), QStringLiteral("txtDIGIOout"), 10, 22, 60, 22);
    out1_ = placed(new QCheckBox(io), QStringLiteral("CheckBoxBit1Out"), 80, 22, 22, 22);
    out0_ = placed(new QCheckBox(tr("Bit 1..0"), io), QStringLiteral("CheckBoxBit0Out"), 104, 22,
                   100, 22);
    outHex_ = placed(new QLabel(QStringLiteral("0x0"), io), QStringLiteral("txtDIGIOoutHex"), 220,
                     22, 60, 22);
    placed(new QLabel(tr("Input"), io), QStringLiteral("txtDIGIOin"), 10, 54, 60, 22);
    in1_ = placed(new QCheckBox(io), QStringLiteral("CheckBoxBit1in"), 80, 54, 22, 22);
    in0_ = placed(new QCheckBox(tr("Bit 1..0"), io), QStringLiteral("CheckBoxBit0in"), 104, 54, 100,
                  22);
    inHex_ = placed(new QLabel(QStringLiteral("0x0"), io), QStringLiteral("txtDIGIOinHex"), 220, 54,
                    60, 22);
    style_group(io, font);

    // The clicked signal comes from the user's clicks and not from setChecked. The setters below
    // can therefore change the boxes without running these handlers, and the input handlers can
    // undo a click without triggering themselves.
    connect(out0_, &QCheckBox::clicked, this, &ioSignalsWidget::changeDigoutBit0);
    connect(out1_, &QCheckBox::clicked, this, &ioSignalsWidget::changeDigoutBit1);
    connect(in0_, &QCheckBox::clicked, this, &ioSignalsWidget::changeDiginBit0);
    connect(in1_, &QCheckBox::clicked, this, &ioSignalsWidget::changeDiginBit1);
}

// A code without a column gives a negative index and leaves the row's choice unchanged. Checking
// one button clears the others in its row. The line must be 0 to 3; it is not checked here.
void ioSignalsWidget::setChecked(int line, int code) {
    const int column = cc_column_of(code);
    if (column >= 0)
        cc_[line][column]->setChecked(true);
}

// The inverse of setChecked: the checked column's index picks the code. The closing 0 covers a row
// with nothing checked, which the default and the exclusive buttons prevent.
int ioSignalsWidget::checkedCode(int line) const {
    for (int c = 0; c < 6; ++c)
        if (cc_[line][c]->isChecked())
            return kCcColumnCodes[static_cast<size_t>(c)];
    return 0;
}

void ioSignalsWidget::setcc0Checked(int code) {
    setChecked(0, code);
}
void ioSignalsWidget::setcc1Checked(int code) {
    setChecked(1, code);
}
void ioSignalsWidget::setcc2Checked(int code) {
    setChecked(2, code);
}
void ioSignalsWidget::setcc3Checked(int code) {
    setChecked(3, code);
}
int ioSignalsWidget::getcc0Checked() {
    return checkedCode(0);
}
int ioSignalsWidget::getcc1Checked() {
    return checkedCode(1);
}
int ioSignalsWidget::getcc2Checked() {
    return checkedCode(2);
}
int ioSignalsWidget::getcc3Checked() {
    return checkedCode(3);
}

// The text is rebuilt from both boxes, so one handler serves either bit.
void ioSignalsWidget::changeDigoutBit0() {
    outHex_->setText(hex_digit(getDigout()));
}
void ioSignalsWidget::changeDigoutBit1() {
    changeDigoutBit0();
}

// Only the two low bits count: 5 checks bit 0 alone and shows 0x1. The text has to be refreshed by
// hand, as setChecked does not run the click handlers.
void ioSignalsWidget::setDigout(int v) {
    out0_->setChecked(v & 1);
    out1_->setChecked(v & 2);
    changeDigoutBit0();
}

int ioSignalsWidget::getDigout() {
    return (out0_->isChecked() ? 1 : 0) | (out1_->isChecked() ? 2 : 0);
}

// A click has toggled the box: put it back, the inputs only show what the board reports.
void ioSignalsWidget::changeDiginBit0() {
    in0_->setChecked(!in0_->isChecked());
}
void ioSignalsWidget::changeDiginBit1() {
    in1_->setChecked(!in1_->isChecked());
}

// This is the way in for reported input states; unlike a click, the change stays, and the text
// follows it.
void ioSignalsWidget::setDiginBit0(bool on) {
    in0_->setChecked(on);
    settxtDIGIOinHex();
}
void ioSignalsWidget::setDiginBit1(bool on) {
    in1_->setChecked(on);
    settxtDIGIOinHex();
}

void ioSignalsWidget::settxtDIGIOinHex() {
    inHex_->setText(hex_digit(getDigin()));
}

// Each call refreshes the text, so going from 0 to 3 sets it to 0x1 and then 0x3.
void ioSignalsWidget::setDigin(int v) {
    setDiginBit0(v & 1);
    setDiginBit1(v & 2);
}

// Reads the boxes and not the board, so it returns the state last set; clicks do not alter it
// because they are undone.
int ioSignalsWidget::getDigin() {
    return (in0_->isChecked() ? 1 : 0) | (in1_->isChecked() ? 2 : 0);
}
