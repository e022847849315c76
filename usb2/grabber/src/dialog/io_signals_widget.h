#pragma once
// The "I/O Signals" page: the signal source of each camera-control line CC0..CC3, the board's
// two digital outputs (edited) and two digital inputs (shown only).
#include <QWidget>

class QCheckBox;
class QLabel;
class QRadioButton;

class ioSignalsWidget : public QWidget {
    Q_OBJECT
public:
    ioSignalsWidget(QWidget* parent, const char* name, Qt::WindowFlags flags = {});

public slots:
    void setcc0Checked(int code);
    void setcc1Checked(int code);
    void setcc2Checked(int code);
    void setcc3Checked(int code);
    int getcc0Checked();
    int getcc1Checked();
    int getcc2Checked();
    int getcc3Checked();
    void changeDigoutBit0();
    void changeDigoutBit1();
    void setDigout(int v);
    int getDigout();
    void changeDiginBit0();
    void changeDiginBit1();
    void setDiginBit0(bool on);
    void setDiginBit1(bool on);
    void settxtDIGIOinHex();
    void setDigin(int v);
    int getDigin();

private:
    void setChecked(int line, int code);
    int checkedCode(int line) const;

    QRadioButton* cc_[4][6];
    QCheckBox* out0_;
    QCheckBox* out1_;
    QCheckBox* in0_;
    QCheckBox* in1_;
    QLabel* outHex_;
    QLabel* inHex_;
};
