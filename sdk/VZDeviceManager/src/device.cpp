// The device frame: construction, error cells, the library's error events, the receiver.
#include "device_private.h"

#include "platform/clock.h"
#include "platform/debuglog.h"

#include <atomic>
#include <sys/resource.h>
#include <unistd.h>

namespace vzdevice {

// Builds and tears down a camera device, keeps its two error cells and passes the library's error
// events on to a receiver. The constructor borrows the camera and discovery objects it is given or
// makes its own, and the destructor frees just those it made. The receiver is an atomic pointer
// that is not owned, so it must outlive the calls made through it. A lost connection clears
// grabbing, which ends the loop in grabCamera at its next check.
void set_thread_priority(int step) {
    const pid_t tid = static_cast<pid_t>(gettid());
    // -1 is also a valid nice value, so only errno tells a failure, and it must be cleared first.
    // Nice values run backwards: step +1 takes 0 to -1, a higher priority.
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0) // raising needs a privilege most users lack: then it stays as it is
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_now - step);
}

// Does not sleep after the last try, so it gives up after about 100 ms. On true the caller must
// unlock the mutex or adopt it in a guard.
bool try_lock_queue(std::mutex& mutex) {
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (mutex.try_lock())
            return true;
        if (attempt < 10)
            platform::clock::sleep_ms(10);
    }
    return false;
}

} // namespace vzdevice

namespace {
std::atomic<unsigned> g_instances{0};
}

VZCameraDevice::VZCameraDevice(VZCameraDLL::VZCamera* givenCamera,
                               VZCameraDLL::VZDiscovery* givenDiscovery)
    : priv(new VZCameraDevicePrivate) {
    priv->name = "VZCameraDevice:" + std::to_string(g_instances.fetch_add(1));
    platform::debug_output(priv->name);
    if (givenCamera != nullptr) {
        camera = givenCamera;
        priv->cameraGiven = true;
    } else {
        camera = new VZCameraDLL::VZCamera;
        VZCameraDLL::SetEventErrorReceiver(this);
    }
    if (givenDiscovery != nullptr) {
        discovery = givenDiscovery;
        priv->discoveryGiven = true;
    } else {
        discovery = new VZCameraDLL::VZDiscovery;
    }
}

VZCameraDevice::~VZCameraDevice() {
    // Copied out because priv is deleted before the last of these checks.
    const bool cameraGiven = priv->cameraGiven, discoveryGiven = priv->discoveryGiven;
    // Unregistered before anything is freed, as OnVZEventError uses the camera.
    if (!cameraGiven)
        VZCameraDLL::SetEventErrorReceiver(nullptr);
    delete priv;
    delete lastImage;
    if (!cameraGiven)
        delete camera;
    if (!discoveryGiven)
        delete discovery;
}

void VZCameraDevice::setLogName(const std::string&) {}

VZCameraDLL::VZCamera* VZCameraDevice::getCamera() {
    return camera;
}

const std::string& VZCameraDevice::name() const {
    return priv->name;
}

void VZCameraDevice::setReceiver(ICameraEventReceiver* r) {
    receiver.store(r);
}

void VZCameraDevice::sendText(const char* text) {
    if (ICameraEventReceiver* r = receiver.load())
        r->OnGrabErrorEvent(text);
}

int VZCameraDevice::getLastError() {
    // Reading clears the cell: a second call gives 0 until another error is stored.
    return lastError.exchange(0);
}

int VZCameraDevice::getGrabError() {
    return grabError.exchange(0);
}

int VZCameraDevice::getErrorString(int code, char* name, char* description) {
    VZCameraDLL::VZGetErrorString(static_cast<std::uint32_t>(code), name, description);
    return 0;
}

int VZCameraDevice::isConnected() {
    return camera->IsConnected();
}

int VZCameraDevice::isGrabbing() {
    return camera->IsGrabbing();
}

void VZCameraDevice::OnVZEventError(std::uint8_t, std::int32_t code, const char*) {
    switch (static_cast<std::uint32_t>(code)) {
    case 0x80780000u:
        sendText("Warning: Heartbeat timeout");
        break;
    case 0x807a0000u:
        sendText("Warning: Camera reconnected");
        break;
    case 0x80790000u:
        // The flag and the camera's state change before the receiver is told, so its handlers run
        // with grabbing already false.
        grabbing = false;
        camera->SetDisconnected();
        sendText("Heartbeat timeout error. Camera connection lost!");
        if (ICameraEventReceiver* r = receiver.load())
            r->OnConnectionLostEvent();
        break;
    default:
        break;
    }
}
