// Device events into the GUI thread: the receiver is called on the device's threads and emits
// the connector's signals, which reach the main window queued, in the order they were raised.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace vzviewer {

class CameraEventConnector : public QObject {
    Q_OBJECT
signals:
    void grabbingStarted();
    void grabbingFinished();
    void grabError(QString strMsg);
    void connectionLost();
};

class CameraEventReceiver : public ICameraEventReceiver {
public:
    // Events that arrive without a connector are dropped.
    void setConnector(CameraEventConnector* connector) { connector_ = connector; }

    void OnGrabStartedEvent() override;
    void OnGrabFinishedEvent() override;
    void OnGrabErrorEvent(const std::string& text) override;
    void OnConnectionLostEvent() override;

private:
    std::atomic<CameraEventConnector*> connector_{nullptr};
};

} // namespace vzviewer
