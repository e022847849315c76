// Discovery, the camera list, connection, force-IP and the stream of a run.
#include "device_private.h"

#include "platform/clock.h"

#include <cstdio>

using namespace vzdevice;
using VZCameraDLL::VZCameraInfo;

namespace {

// Copies pointers, not characters, so an item is cheap to build but ends its useful life with the
// information object behind it.
void fill_common(DiscoveryItem& item, const VZCameraInfo& info) {
    item.modelName = info.GetModelName();
    item.deviceVersion = info.GetDeviceVersion();
    item.manufacturerInfo = info.GetManufacturerInfo();
    item.serialNumber = info.GetSerialNumber();
    item.userDefinedName = info.GetUserDefinedName();
    item.accessStatus = info.GetAccessStatus();
    item.protocol = static_cast<std::int32_t>(info.GetProtocol());
}

// Without GigE Vision details the address and adapter fields keep their null defaults, so readers
// of an item must expect null texts.
DiscoveryItemGEV gev_item(const VZCameraInfo& info) {
    DiscoveryItemGEV item;
    fill_common(item, info);
    if (const auto* g = info.GetCameraInfoGEV()) {
        item.cameraMac = g->GetCamMAC();
        item.cameraIp = g->GetCamIP();
        item.cameraSubnetMask = g->GetCamSubnet();
        item.cameraDefaultGateway = g->GetCamGateway();
        item.adapterIp = g->GetAdapterIP();
        item.adapterSubnetMask = g->GetAdapterMask();
        item.adapterName = g->GetAdapterName();
        item.adapterDescription = g->GetAdapterDescription();
        item.adapterMac = g->GetAdapterMAC();
    }
    return item;
}

DiscoveryItemU3V u3v_item(const VZCameraInfo& info) {
    DiscoveryItemU3V item;
    fill_common(item, info);
    if (const auto* u = info.GetCameraInfoU3V()) {
        // The packed value holds two 16-bit halves: 0x00010002 stands for version 1.2.
        item.genCPVersion = u->GetGenCPVersion();
        item.u3vVersion = u->GetVersion();
        item.speedSupport = u->GetSpeedSupport();
        item.familyName = u->GetFamilyName();
        item.deviceGUID = u->GetDeviceGUID();
        item.vendorName = u->GetVendorName();
    }
    return item;
}

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one
// before it is joined to others.
std::string text_or_empty(const char* s) {
    return s != nullptr ? s : "";
}

} // namespace

// ---- public operations: each on a call thread ----------------------------------------------

int VZCameraDevice::connect(int index) {
    // Reset first, so that a failed attempt does not leave the previous camera's information in
    // place.
    cameraInfo = nullptr;
    return on_call_thread([&] { return discoverCamerasAndConnect(index); });
}

int VZCameraDevice::connectWithFile(const char* path) {
    cameraInfo = nullptr;
    return on_call_thread([&] { return connectWithFileCamera(path); });
}

int VZCameraDevice::disconnect() {
    // No queue lock is taken here: disconnectCamera takes it on the call thread, and a caller
    // holding it while waiting for that thread would deadlock.
    return on_call_thread([&] { return disconnectCamera(); });
}

int VZCameraDevice::getListOfCameras(std::vector<DiscoveryItemGEV>& gev,
                                     std::vector<DiscoveryItemU3V>& u3v, bool ignoreSubnet) {
    // Held by the waiting caller on behalf of the call thread, which keeps other list operations
    // out. discoveryCameras must therefore not lock queueMutex itself.
    std::lock_guard lock(priv->queueMutex);
    return on_call_thread([&] { return discoveryCameras(gev, u3v, ignoreSubnet); });
}

int VZCameraDevice::findCameraInList(std::string text, std::shared_ptr<DiscoveryItem>& item) {
    std::lock_guard lock(priv->queueMutex);
    return on_call_thread([&, text] { return findCamera(text, item); });
}

int VZCameraDevice::forceIP(int index, NetworkData& data) {
    std::lock_guard lock(priv->queueMutex);
    return on_call_thread([&] { return forceIPCamera(index, data); });
}

// ---- twins ----------------------------------------------------------------------------------

int VZCameraDevice::discoveryCameras(std::vector<DiscoveryItemGEV>& gev,
                                     std::vector<DiscoveryItemU3V>& u3v, bool ignoreSubnet) {
    // On failure the caller's two lists stay as they were; they are cleared only once a new
    // discovery has succeeded.
    if (const auto r = discovery->DiscoverCameras(ignoreSubnet); r != 0) {
        lastError = as_int(r);
        return as_int(r);
    }
    gev.clear();
    u3v.clear();
    // The library takes the index as an 8-bit value. Without the limit of 256, camera 256 would be
    // cast to 0 and read the first camera again.
    for (unsigned i = 0; i < discovery->GetCameraCount() && i < 256; ++i) {
        VZCameraInfo* info = nullptr;
        const auto r = discovery->GetCameraInfo(info, static_cast<std::uint8_t>(i));
        lastError = as_int(r);
        if (r != 0)
            return as_int(r);
        // Splitting by protocol loses the discovery index. With a GigE, a USB3 and another GigE
        // camera, the second GigE item is gev[1], yet connect needs index 2; findCamera recovers
        // that number from the item's text.
        if (info->GetProtocol() == VZCameraDLL::CAMERA_GEV)
            gev.push_back(gev_item(*info));
        else if (info->GetProtocol() == VZCameraDLL::CAMERA_U3V)
            u3v.push_back(u3v_item(*info));
    }
    return 0;
}

// Rebuilds the list text of each camera and compares it exactly. item is set for every candidate
// before the comparison, so only the return value tells whether it holds the match.
int VZCameraDevice::findCamera(const std::string& text, std::shared_ptr<DiscoveryItem>& item) {
    for (unsigned i = 0; i < discovery->GetCameraCount() && i < 256; ++i) {
        VZCameraInfo* info = nullptr;
        const auto r = discovery->GetCameraInfo(info, static_cast<std::uint8_t>(i));
        lastError = as_int(r);
        // An entry that cannot be read is passed over here, whereas discoveryCameras gives up at
        // the first one.
        if (r != 0)
            continue;
        std::string listText;
        if (info->GetProtocol() == VZCameraDLL::CAMERA_GEV) {
            auto gev = std::make_shared<DiscoveryItemGEV>(gev_item(*info));
            // Model A with MAC m and IP i gives A [m]  [i], with two spaces between the brackets.
            // The text passed in must have the same spacing, or no camera matches.
            listText = text_or_empty(gev->modelName) + " [" + text_or_empty(gev->cameraMac) +
                       "]  [" + text_or_empty(gev->cameraIp) + "]";
            item = gev;
        } else if (info->GetProtocol() == VZCameraDLL::CAMERA_U3V) {
            auto u3v = std::make_shared<DiscoveryItemU3V>(u3v_item(*info));
            // Here the model stands in single quotes, followed by one space and the GUID.
            listText = "'" + text_or_empty(u3v->modelName) + "' " + text_or_empty(u3v->deviceGUID);
            item = u3v;
        } else {
            continue;
        }
        if (listText == text)
            return static_cast<int>(i);
    }
    return code::cameraNotFound;
}

int VZCameraDevice::discoverCamerasAndConnect(int index) {
    // An existing list is reused, so an index taken from an earlier getListOfCameras still means
    // the same camera. Discovery runs only when there is no list yet.
    if (discovery->GetCameraCount() == 0) {
        if (const auto r = discovery->DiscoverCameras(true); r != 0) {
            sendText("Camera not discovered!");
            lastError = as_int(r);
            return code::noCameraFound;
        }
    }
    // With three cameras, index 3 is refused. No library call failed here, so lastError keeps its
    // earlier value.
    if (static_cast<int>(discovery->GetCameraCount()) <= index) {
        sendText("Camera not discovered! - Wrong index");
        return code::noCameraFound;
    }
    VZCameraInfo* info = nullptr;
    if (const auto r = discovery->GetCameraInfo(info, static_cast<std::uint8_t>(index)); r != 0) {
        lastError = as_int(r);
        return code::noCameraFound;
    }
    // Set before the connection is tried, so it names the chosen camera even if Connect then
    // fails.
    cameraInfo = info;
    const auto r = camera->Connect(*info);
    if (r == 0) {
        sendText("Connected!");
        return 0;
    }
    // Saved before the return paths divide: most failures return the general connectionError, and
    // the library's code is then found only here.
    lastError = as_int(r);
    sendText("Cannot connect Camera!");
    // A camera that another host controls is no fault of the connection: its code tells the
    // caller so, as the flat library's does, and nothing is written on the caller's output.
    if (is_access_denied(as_int(r)))
        return as_int(r);
    std::printf("Error: %s\n", r.GetDescription().c_str());
    std::fflush(stdout);
    return code::connectionError;
}

int VZCameraDevice::connectWithFileCamera(const char* path) {
    auto r = camera->Connect(2, "file", path != nullptr ? path : "");
    lastError = as_int(r);
    if (r != 0)
        return as_int(r);
    VZCameraInfo* info = nullptr;
    // This path runs no discovery, so the information comes from the camera itself. If that fails,
    // cameraInfo stays null and the code is returned.
    r = camera->GetCameraInfo(info);
    lastError = as_int(r);
    if (r == 0)
        cameraInfo = info;
    return as_int(r);
}

// The order matters: end the loop, delete its stream, empty the queue, then disconnect. The loop
// uses the stream until it ends and could still add frames to a queue emptied too early.
int VZCameraDevice::disconnectCamera() {
    // A running grab loop owns its stream: it is told to end and waited for, bounded.
    grabbing = false;
    {
        // A unique_lock because the wait must release stopMutex, so that the ending loop can take
        // it and report through loopRunning.
        std::unique_lock lock(priv->stopMutex);
        platform::clock::wait_for(lock, priv->grabEnded, 5000, [&] { return !priv->loopRunning; });
        // Tested again because the wait may also end by running out of time. A loop that still
        // runs keeps its stream, which is then left undeleted here.
        if (!priv->loopRunning) {
            // Taken while stopMutex is held; code that needs both locks must keep this order to
            // avoid a deadlock.
            std::lock_guard streamLock(priv->streamMutex);
            delete stream;
            stream = nullptr;
        }
    }
    {
        std::lock_guard lock(priv->queueMutex);
        priv->clearQueue();
    }
    const auto r = camera->Disconnect();
    if (r != 0) {
        lastError = as_int(r);
        return code::disconnectFailed;
    }
    lastError = 0;
    return 0;
}

// Works on the list of the last discovery and starts none. A camera of another protocol is refused
// without touching lastError.
int VZCameraDevice::forceIPCamera(int index, NetworkData& data) {
    VZCameraInfo* info = nullptr;
    if (const auto r = discovery->GetCameraInfo(info, static_cast<std::uint8_t>(index)); r != 0) {
        lastError = as_int(r);
        return as_int(r);
    }
    if (info->GetProtocol() != VZCameraDLL::CAMERA_GEV)
        return code::protocolNotSupported;
    const auto r = discovery->ForceIP(info, data.newIp, data.newSubnetMask, data.newGateway);
    lastError = as_int(r);
    return as_int(r);
}

int VZCameraDevice::addStream(VZCameraDLL::camera_info_types protocol) {
    VZCameraDLL::VZStream* created = nullptr;
    // GigE Vision: the packet socket where the process may open one (the camera library falls
    // back to a UDP socket where it may not), which wakes the receiver once per many packets.
    if (protocol == VZCameraDLL::CAMERA_GEV)
        created = new VZCameraDLL::VZStreamGEV(true, true, true, acceptCorrupted.load());
    else if (protocol == VZCameraDLL::CAMERA_U3V)
        created = new VZCameraDLL::VZStreamU3V;
    else
        return code::protocolNotSupported;
    {
        // Deleting the old stream and storing the new one under one lock means that a thread
        // holding streamMutex never sees a deleted pointer.
        std::lock_guard lock(priv->streamMutex);
        delete stream; // a run's stream ends with the run; none is left here normally
        stream = created;
    }
    // Uses the local pointer, so the library call runs without streamMutex. If it fails, the
    // stream stays in the field until the next addStream or disconnectCamera deletes it.
    const auto r = camera->AddStream(created);
    lastError = as_int(r);
    return as_int(r);
}
