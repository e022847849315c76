#pragma once
// The setup dialog: one tab per settings group, OK, Cancel and Apply, the digital-input timer and
// the colour model's white balance. It lives between Fg_doDialog and Fg_closeDialog.
#include <QFont>
#include <QPalette>
#include <QWidget>

class CameraLinkWidget;
class ExposureWidget;
class ioSignalsWidget;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class SizeOffsetWidget;
class TriggerWidget;

namespace usb2grabber {
struct FgBoardState;
namespace dialog {
class BayerPage;
}
} // namespace usb2grabber

class Fg_QuillnetCameraLinkBW_singleQtDialog : public QWidget {
    Q_OBJECT
public:
    Fg_QuillnetCameraLinkBW_singleQtDialog(usb2grabber::FgBoardState* state, QWidget* parent,
                                           const char* name, Qt::WindowFlags flags);
    ~Fg_QuillnetCameraLinkBW_singleQtDialog() override;

    void readBackSettings();
    // The grabber is going away: no more parameter calls.
    void detach();

public slots:
    void setOkButton();
    void setUebernehmenButton();
    void digInTimerUpdate();
    void DoWhiteBalance();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* addPage(const char* pageName, const QString& title, QWidget* page);

    usb2grabber::FgBoardState* state_;
    int port_ = 0;
    QWidget* parent_;
    CameraLinkWidget* cameraLink_;
    SizeOffsetWidget* sizeOffset_;
    TriggerWidget* trigger_;
    ExposureWidget* exposure_;
    ioSignalsWidget* ioSignals_;
    usb2grabber::dialog::BayerPage* bayer_ = nullptr;
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QLabel* port_label_;
    QTimer* timer_;
    QFont normal_, bold_;
    QPalette blue_, black_, red_;
    bool keepOpen_ = false;
};
