// A camera device whose discovery list the test writes: list shapes no fake camera gives (a USB3
// Vision device first, two cameras of one model), force-IP results and call records.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ScriptedCamera {
    int protocol = 1; // 1 GigE Vision, 2 USB3 Vision
    std::string model = "VZ-3D", version = "1.0", info = "255.255.255.0", serial = "S1", user;
    int status = 0;
    std::string mac, ip, mask = "255.255.255.0", gateway = "0.0.0.0";
    std::string adapterIp = "192.168.1.5", adapterMask = "255.255.255.0", adapterName = "eth0",
                adapterDescription = "eth0", adapterMac = "00:11:22:33:44:55";
    std::string guid, family = "Family", vendor = "Velzora";
};

class ScriptedDevice : public ICameraDevice {
public:
    // The live list, which tests and forceIP() may change at any time. A change shows in the lists
    // only after the next successful getListOfCameras().
    std::deque<ScriptedCamera> cameras; // the library's order
    // Zero means success. Any other value is returned as it stands by getListOfCameras() or
    // forceIP().
    int listResult = 0, forceResult = 0;
    int discoveries = 0;
    std::vector<std::pair<int, std::string>> forced; // index, new IP

    void setReceiver(ICameraEventReceiver*) override {}
    int connect(int) override { return 0; }
    int disconnect() override { return 0; }
    int startGrab(bool, bool) override { return 0; }
    int stopGrab() override { return 0; }
    int getImage(VZCameraBuffer*, VZCameraBuffer*) override { return 0; }
    int removeImageFromQueue() override { return 0; }
    int getListOfCameras(std::vector<DiscoveryItemGEV>& gev, std::vector<DiscoveryItemU3V>& u3v,
                         bool) override {
        // Counted before the result is checked, so failed discoveries are included. A failure
        // leaves both output lists and the previous snapshot untouched.
        ++discoveries;
        if (listResult != 0)
            return listResult;
        snapshot_ = cameras; // texts stay valid until the next discovery
        gev.clear();
        u3v.clear();
        // Taken by reference because the items keep pointers into these strings; a copy made for
        // the loop would leave them dangling. Splitting by protocol keeps the order within each
        // list but loses the overall position: for GigE, USB3, GigE, the last camera is gev[1]
        // here and index 2 in findCameraInList().
        for (const auto& c : snapshot_) {
            if (c.protocol == 1)
                gev.push_back(gevItem(c));
            else
                u3v.push_back(u3vItem(c));
        }
        return 0;
    }
    // Finds a camera by its displayed label and returns its position in the list of both protocols
    // together. It searches the last snapshot, so nothing is found before the first successful
    // discovery. With equal labels the first one wins.
    int findCameraInList(std::string text, std::shared_ptr<DiscoveryItem>& item) override {
        for (std::size_t i = 0; i < snapshot_.size(); ++i) {
            const auto& c = snapshot_[i];
            // Must match the text of discovery_rules::cameraLabel() character for character,
            // including the two blanks between the brackets.
            const std::string label = c.protocol == 1 ? c.model + " [" + c.mac + "]  [" + c.ip + "]"
                                                      : "'" + c.model + "' " + c.guid;
            if (label != text)
                continue;
            if (c.protocol == 1) {
                auto g = std::make_shared<DiscoveryItemGEV>(gevItem(c));
                // gevItem() and u3vItem() do not set the protocol. It is set here because the
                // caller receives a pointer to the base type.
                g->protocol = 1;
                item = g;
            } else {
                auto u = std::make_shared<DiscoveryItemU3V>(u3vItem(c));
                u->protocol = 2;
                item = u;
            }
            return static_cast<int>(i);
        }
        // The top bit makes this negative as an int, so it cannot be taken for a position. The
        // item is left as it was.
        return static_cast<int>(0x80070000u);
    }
    int forceIP(int index, NetworkData& data) override {
        // Recorded before the result is decided, so refused attempts appear too.
        forced.emplace_back(index, data.newIp ? data.newIp : "");
        if (forceResult != 0)
            return forceResult;
        // The index counts in the live list over both protocols, as findCameraInList() returns it,
        // and must be in range because deque's [] does not check. The snapshot stays as it is, so
        // texts already handed out remain valid and the new address appears with the next
        // discovery.
        auto& c = cameras[static_cast<std::size_t>(index)];
        c.ip = data.newIp;
        c.status = 0;
        return 0;
    }
    int getLastError() override { return 0; }
    int getGrabError() override { return 0; }
    int getErrorString(int code, char* name, char* description) override {
        std::strcpy(name, "SCRIPTED");
        // The description buffer needs room for 256 characters and the name buffer for 9. The cast
        // prints a negative code as its bit pattern, for example "scripted failure 80070000".
        std::snprintf(description, 256, "scripted failure %08X", static_cast<unsigned>(code));
        return 0;
    }
    int getQueueLength() override { return 0; }
    int isConnected() override { return 0; }
    int isGrabbing() override { return 0; }
    // This and the getters below report success without writing their output argument, so the
    // caller's own start value remains.
    int getFPS(double&) override { return 0; }
    int getNetworkUsageRate(double&) override { return 0; }
    int getLostFrames(std::uint64_t&) override { return 0; }
    int getTotalFrames(std::uint64_t&) override { return 0; }
    int getAcquisitionFrameCount(std::uint64_t&) override { return 0; }
    int saveCurrentConfigToFile(const char*) override { return 0; }
    int loadConfigFromFile(const char*) override { return 0; }
    int connectWithFile(const char*) override { return 0; }
    int saveXMLFile(const char*) override { return 0; }
    int getStreamChannelConfig(VZStreamChannelConfig&) override { return 0; }
    int setStreamChannelConfig(const VZStreamChannelConfig&) override { return 0; }
    int saveImageFile(const char*, ImageFileType) override { return 0; }
    int setFeatureInt(const char*, std::int64_t) override { return 0; }
    int getFeatureInt(const char*, std::int64_t&) override { return 0; }
    int setFeatureDouble(const char*, double) override { return 0; }
    int getFeatureDouble(const char*, double&) override { return 0; }
    int setFeatureString(const char*, const char*) override { return 0; }
    int getFeatureString(const char*, char*) override { return 0; }
    int setFeatureEnum(const char*, const char*) override { return 0; }
    int getFeatureEnum(const char*, char*) override { return 0; }
    int setFeatureBool(const char*, bool) override { return 0; }
    int getFeatureBool(const char*, bool&) override { return 0; }
    int setFeatureCommand(const char*, std::uint32_t) override { return 0; }
    // The discovery browser never grabs: no frame is ever queued.
    int addImageListener(std::function<void()>) override { return 0; }
    void removeImageListener(int) override {}

private:
    // Stores pointers, not copies: the camera must outlive the item. The callers pass elements of
    // snapshot_ for that reason.
    static void base(DiscoveryItem& d, const ScriptedCamera& c) {
        d.modelName = c.model.c_str();
        d.deviceVersion = c.version.c_str();
        d.manufacturerInfo = c.info.c_str();
        d.serialNumber = c.serial.c_str();
        d.userDefinedName = c.user.c_str();
        d.accessStatus = c.status;
    }
    static DiscoveryItemGEV gevItem(const ScriptedCamera& c) {
        DiscoveryItemGEV g;
        base(g, c);
        g.cameraMac = c.mac.c_str();
        g.cameraIp = c.ip.c_str();
        g.cameraSubnetMask = c.mask.c_str();
        g.cameraDefaultGateway = c.gateway.c_str();
        g.adapterIp = c.adapterIp.c_str();
        g.adapterSubnetMask = c.adapterMask.c_str();
        g.adapterName = c.adapterName.c_str();
        g.adapterDescription = c.adapterDescription.c_str();
        g.adapterMac = c.adapterMac.c_str();
        return g;
    }
    static DiscoveryItemU3V u3vItem(const ScriptedCamera& c) {
        DiscoveryItemU3V u;
        base(u, c);
        // Both versions are packed as major and minor halves of 16 bits, here 1.2 and 1.0.
        u.genCPVersion = 0x00010002;
        u.u3vVersion = 0x00010000;
        u.speedSupport = 4;
        u.familyName = c.family.c_str();
        u.deviceGUID = c.guid.c_str();
        u.vendorName = c.vendor.c_str();
        return u;
    }
    // Owns the texts behind the items handed out. Assigning it anew in the next successful
    // discovery invalidates the pointers in earlier items.
    std::deque<ScriptedCamera> snapshot_;
};

// The protocol stays at its default of 1. A status other than 0 scripts a camera that cannot
// simply be opened, such as 2 for one outside the adapter's subnet.
inline ScriptedCamera gevCamera(const std::string& mac, const std::string& ip, int status = 0) {
    ScriptedCamera c;
    c.mac = mac;
    c.ip = ip;
    c.status = status;
    return c;
}

// MAC and IP stay empty, since u3vItem() does not read them; the GUID identifies the camera
// instead.
inline ScriptedCamera u3vCamera(const std::string& guid) {
    ScriptedCamera c;
    c.protocol = 2;
    c.model = "VZ-U3";
    c.guid = guid;
    return c;
}
