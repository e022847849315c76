#include "camera_event_connector.h"

namespace vzviewer {

void CameraEventReceiver::OnGrabStartedEvent() {
    if (auto* c = connector_.load())
        emit c->grabbingStarted();
}

void CameraEventReceiver::OnGrabFinishedEvent() {
    if (auto* c = connector_.load())
        emit c->grabbingFinished();
}

void CameraEventReceiver::OnGrabErrorEvent(const std::string& text) {
    if (auto* c = connector_.load())
        emit c->grabError(QString::fromStdString(text));
}

void CameraEventReceiver::OnConnectionLostEvent() {
    if (auto* c = connector_.load())
        emit c->connectionLost();
}

} // namespace vzviewer
