/*
 * Declares the Qt page that edits how the board is triggered. The public slots read and set the
 * mode, input source, time-out and strobe delay, and the private slots serve the page's own
 * controls. One board state is shared through a pointer, and mode_, exsyncOn_ and inSrc_ start as
 * 0, false and 0.
 */
#pragma once
// The "Trigger" page: free run, board-generated ExSync or external trigger; the strobe delay in
// HD-sync periods; time-out and input of the external trigger. It emits the mode it sets.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace usb2grabber {
struct FgBoardState;
}

class TriggerWidget : public QWidget {
    Q_OBJECT
public:
    TriggerWidget(usb2grabber::FgBoardState* state, QWidget* parent, const char* name,
                  Qt::WindowFlags flags = {});

public slots:
    int getTrgMode();
    void setTrgMode(int m);
    int getTrgInSrc();
    void setTrgInSrc(int s);
    int getTimeOut();
    void setTimeOut(int s);
    // The delay is read as a double but set in whole int steps.
    double getStrobePulseDelay();
    void setStrobePulseDelay(int n);
    bool getExSyncOn();

signals:
    void signalGbAndExtTrgPressed(int mode);

private slots:
    void setLineDelayControls(int n);
    void setTimeOutControls(int s);
    void setCheckBoxTrgInSrc0();
    void setCheckBoxTrgInSrc1();
    void setCheckBoxTrgInSrc2();
    void setCheckBoxTrgInSrc3();
    void changeTriggerModeFreeRun();
    void changeTriggerGrabberControlled();
    void changeTriggerExternalTrigger();
    void changeTriggerGrabberControlledSync();

private:
    void setMode(int mode, QRadioButton* checked);
    void setSource(int s, bool box0, bool box1);

    // release() in grabber.cpp deletes the board state after closing an open dialog, so the
    // pointer must not be used past that.
    usb2grabber::FgBoardState* state_;
    int mode_ = 0;
    bool exsyncOn_ = false;
    int inSrc_ = 0;
    QRadioButton* freeRun_;
    QRadioButton* grabberControlled_;
    QRadioButton* external_;
    QCheckBox* inSrc0_;
    QCheckBox* inSrc1_;
    QGroupBox* strobe_;
    QSpinBox* delaySpin_;
    QSlider* delaySlider_;
    QLineEdit* delayText_;
    QGroupBox* timeOut_;
    QSpinBox* timeOutSpin_;
    QSlider* timeOutSlider_;
};
