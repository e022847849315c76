// Device events into the GUI thread: the receiver is called on the device's threads and emits
// the connector's signals, which reach the main window queued, in the order they were raised.
// Events are raised one at a time.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <QObject>
#include <QString>

#include <mutex>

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
    // Events that arrive without a connector are dropped. Once it has returned, no event is
    // still being raised on the previous connector, which may then go.
    void setConnector(CameraEventConnector* connector);

    void OnGrabStartedEvent() override;
    void OnGrabFinishedEvent() override;
    void OnGrabErrorEvent(const std::string& text) override;
    void OnConnectionLostEvent() override;

private:
    template <typename Emit>
    void raise(Emit fire);

    std::mutex mutex_;
    CameraEventConnector* connector_ = nullptr;
};

} // namespace vzviewer
