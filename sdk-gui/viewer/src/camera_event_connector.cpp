// The device's events raised as the connector's signals, while a connector is set.
#include "camera_event_connector.h"

namespace vzviewer {

// Takes the mutex that raise() holds while it emits, so it waits out an event in progress. Null
// disconnects the receiver.
void CameraEventReceiver::setConnector(CameraEventConnector* connector) {
    std::lock_guard lock(mutex_);
    connector_ = connector;
}

// The connector is tested and used under one lock, so it cannot be replaced between the test and
// the emit. Device threads that raise events together wait here for each other.
template <typename Emit>
void CameraEventReceiver::raise(Emit fire) {
    std::lock_guard lock(mutex_);
    if (connector_ != nullptr)
        fire(*connector_);
}

void CameraEventReceiver::OnGrabStartedEvent() {
    raise([](CameraEventConnector& c) { emit c.grabbingStarted(); });
}

void CameraEventReceiver::OnGrabFinishedEvent() {
    raise([](CameraEventConnector& c) { emit c.grabbingFinished(); });
}

void CameraEventReceiver::OnGrabErrorEvent(const std::string& text) {
    raise([&](CameraEventConnector& c) { emit c.grabError(QString::fromStdString(text)); });
}

void CameraEventReceiver::OnConnectionLostEvent() {
    raise([](CameraEventConnector& c) { emit c.connectionLost(); });
}

} // namespace vzviewer
