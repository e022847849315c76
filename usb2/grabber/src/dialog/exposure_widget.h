/*
 * Keeps a spin box and a slider in step for each of three camera timings: a change in either goes
 * through a public setter to a private slot that updates both with their signals blocked. The
 * getCam slots read board parameters, the other getters return what the controls show, and no
 * parameter is written here. The exposure limit is recomputed from those parameters whenever the
 * exposure or frame rate is set.
 */
#pragma once
// The "Exposure" page: exposure time and ExSync polarity, frame rate, HD-sync period; which
// groups can be edited follows the trigger page's mode.
#include <QWidget>

class DecimalSpinBox;
class QGroupBox;
class QRadioButton;
class QSlider;
class QSpinBox;
class TriggerWidget;

namespace usb2grabber {
struct FgBoardState;
}

class ExposureWidget : public QWidget {
    Q_OBJECT
public:
    ExposureWidget(usb2grabber::FgBoardState* state, TriggerWidget* trigger, QWidget* parent,
                   const char* name, Qt::WindowFlags flags = {});

public slots:
    double getCamMinFrames();
    double getCamMaxFrames();
    double getCamFramePerSec();
    double getCamHdSync();
    int getCamDesignClk();
    void setExposure(int us);
    void setFramesPerSec(int v);
    void setHDSync(int v);
    void setExSyncInverted(int p);
    int getExposureTime();
    double getFramesPerSec();
    double getHDSync();
    int getExSyncInverted();

private slots:
    void setExposureControls(int us);
    void setFramePerSecControls(int v);
    void setHDSyncControls(int v);
    void setExSyncInvertedControls(int p);
    void enableLowActive();
    void enableHighActive();
    void enableDisableControls(int mode);

private:
    void setExposureMaximum();

    usb2grabber::FgBoardState* state_;
    QGroupBox* exposureGroup_;
    QGroupBox* frequencyGroup_;
    QGroupBox* hdSyncGroup_;
    QSpinBox* exposureSpin_;
    QSlider* exposureSlider_;
    QRadioButton* lowActive_;
    QRadioButton* highActive_;
    // Box and slider both count hundredths, so they can share one integer.
    DecimalSpinBox* fpsSpin_;
    QSlider* fpsSlider_;
    DecimalSpinBox* hdSyncSpin_;
    QSlider* hdSyncSlider_;
};
