/*
 * Puts a Qt widget behind the abstract colour page, so the dialog can use it without knowing its
 * class. The show calls and readers of the interface forward to slots that work on a slider and
 * spin box pair per value. White balance runs the other way: a button press becomes a signal that
 * starts the caller's function.
 */
#pragma once
// The "Bayer" page of the colour library: Bayer phase, red and blue scaling, white balance.
#include "bayer_page.h"

#include <QWidget>

class QSlider;
class QSpinBox;

namespace usb2grabber {
struct FgBoardState;
}

// QWidget has to stay first among the bases, because moc expects the QObject class there.
class BayerWidget : public QWidget, public usb2grabber::dialog::BayerPage {
    Q_OBJECT
public:
    BayerWidget(usb2grabber::FgBoardState* state, QWidget* parent, const char* name,
                Qt::WindowFlags flags = {});

    QWidget* widget() override { return this; }
    void onWhiteBalance(std::function<void()> run) override;
    void showBayerInit(int v) override { setBayerInit(v); }
    void showScalingRed(int v) override { setScalingRed(v); }
    void showScalingBlue(int v) override { setScalingBlue(v); }
    int bayerInit() override { return getBayerInit(); }
    int scalingRed() override { return getScalingRed(); }
    int scalingBlue() override { return getScalingBlue(); }

public slots:
    void setBayerInit(int v);
    int getBayerInit();
    void setScalingRed(int v);
    int getScalingRed();
    void setScalingBlue(int v);
    int getScalingBlue();
    void whiteBalance();

signals:
    void signalWhiteBalance();

private:
    // Borrowed pointers: Qt's parent widgets own both controls, so a Row can be copied freely.
    struct Row {
        QSpinBox* spin;
        QSlider* slider;
    };
    Row makeRow(int index, const char* label, const QString& text, const char* slider,
                const char* frame, const char* spin, int maximum, int step);

    [[maybe_unused]] usb2grabber::FgBoardState* state_;
    Row bayer_, red_, blue_;
};
