#pragma once
// The "USB" page: tap, USB format bit depth, first pixel, 8- or 16-bit output with its 8-bit
// window, DVAL. It writes no parameter; the dialog reads and writes its values.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace usb2grabber {
struct FgBoardState;
}

class CameraLinkWidget : public QWidget {
    Q_OBJECT
public:
    CameraLinkWidget(usb2grabber::FgBoardState* state, QWidget* parent, const char* name,
                     Qt::WindowFlags flags = {});

public slots:
    void setCameraLinkTyp(int code);
    void setStartBit(int n);
    void setFirstpixel(int p);
    void setDVAL(int on);
    void set16BitOutput(int on);
    int getCameraLinkTyp();
    int getStartBit();
    int getFirstpixel();
    int getDVAL();
    bool get16BitOutput();
    void disable16BitOutput();
    void enable16BitOutput();
    bool check8Bit();
    bool check16Bit();
    bool isDualTap();

private slots:
    void changeTap();
    void changeFormat();
    void valueChangedStartBit(int n);
    void change8BitOutputFormat();
    void change16BitOutputFormat();

private:
    int checkedBits() const;
    void setOutput(bool sixteen);

    [[maybe_unused]] usb2grabber::FgBoardState* state_;
    QGroupBox* tap_;
    QRadioButton* singleTap_;
    QRadioButton* dualTap_;
    QGroupBox* format_;
    QRadioButton* bits_[5]; // 8, 10, 12, 14, 16
    QGroupBox* firstPixel_;
    QRadioButton* msb_;
    QRadioButton* lsb_;
    QGroupBox* output_;
    QCheckBox* output8_;
    QCheckBox* output16_;
    QSpinBox* startBit_;
    QLabel* window_;
    QCheckBox* dval_;
};
