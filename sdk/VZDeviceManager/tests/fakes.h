// A scripted camera and discovery for device tests: frames, features and failures on demand,
// and counts of the library calls made.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

// Plays the camera library for device tests, so a test decides what the device code receives.
// Frames queued with push() are taken in order by NextFrame(), which turns them into buffer
// contents or error codes under one mutex. Other calls answer from public fields and count
// themselves in atomics. Discovery works in two steps: cameras are added first and become visible
// at the next discovery. Receiver records the events raised. The result fields are plain integers,
// so set them before another thread starts calling.
struct ScriptedFrame {
    vzPixelType type = vzPixelMono8;
    std::uint32_t width = 4, height = 2;
    // Matches the default size: 4 x 2 Mono8 pixels at one byte each make 8 bytes. A test that
    // changes type, width or height must set data to suit, since nothing here derives one from the
    // other.
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(8, 1);
    std::uint32_t code = 0; // non-zero: an incomplete frame
    // Together with code 0 this gives a call that reports success but leaves the buffer cleared.
    bool noData = false;
};

class Camera : public VZCameraDLL::VZCamera {
public:
    // Starts out true, so a test can stream without calling Connect() first.
    std::atomic<bool> connected{true};
    // False makes GetFeatureString() fail for DeviceModelName too, like a camera that has not come
    // back from its reset.
    std::atomic<bool> answersAfterReset{true};
    std::atomic<int> commands{0}, freezes{0}, grabs{0};
    std::uint32_t addStreamResult = 0, grabResult = 0, freezeResult = 0, connectResult = 0;
    std::string pixelFormat = "Mono8";
    std::map<std::string, std::int64_t> ints{{"Width", 4}, {"Height", 2}};
    bool kroval = false;
    std::uint32_t channelResult = 0;
    VZCameraDLL::vzcamera_channel_t channel{};
    std::uint64_t frameCount = 0; // a counted acquisition
    // What the file calls answer, and the errno they leave on the thread that runs them.
    std::uint32_t fileResult = 0;
    int fileErrno = 0;

    // Frames handed out in order; when none is left GetNextBuffer waits briefly and reports a
    // time-out, as a camera that sends nothing does.
    void push(const ScriptedFrame& f) {
        // NextFrame() checks the queue under this same mutex, so a push cannot slip in between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        frames_.push_back(f);
        cv_.notify_all();
    }
    // Includes frames without data and refused incomplete ones, because next_ advances before
    // NextFrame() looks at either.
    std::uint64_t delivered() {
        std::lock_guard lock(mutex_);
        return next_;
    }

    VZCameraDLL::VZResult Connect(VZCameraDLL::VZCameraInfo&) override {
        // A failing result leaves connected as it was.
        if (connectResult == 0)
            connected = true;
        return connectResult;
    }
    std::uint8_t IsConnected() override { return connected ? 1 : 0; }
    std::uint8_t IsGrabbing() override { return grabbing_ ? 1 : 0; }
    void SetDisconnected() override { connected = false; }
    bool isColorCamera() override { return false; }
    bool isKRCamera() override { return kroval; }
    VZCameraDLL::VZResult GetCameraInfo(VZCameraDLL::VZCameraInfo*& info) override {
        // Points into this object, so the pointer is good for as long as the camera lives.
        info = &info_;
        return 0;
    }
    VZCameraDLL::VZResult Disconnect() override {
        connected = false;
        return 0;
    }
    VZCameraDLL::VZResult AddStream(VZCameraDLL::VZStream* s) override {
        // A failure returns before the stream is attached or its count started.
        if (addStreamResult != 0)
            return addStreamResult;
        s->Attach(this);
        s->StartCounting(frameCount);
        return 0;
    }
    VZCameraDLL::VZResult Grab() override {
        // Counted before the result is looked at, so failed attempts show up as well.
        ++grabs;
        if (grabResult == 0)
            grabbing_ = true;
        return grabResult;
    }
    VZCameraDLL::VZResult Freeze() override {
        ++freezes;
        // Cleared even when freezeResult reports a failure.
        grabbing_ = false;
        return freezeResult;
    }
    VZCameraDLL::VZResult GetFeatureInt(const char* name, std::int64_t& v) override {
        const auto it = ints.find(name);
        if (it == ints.end())
            return 0x8030C106u;
        v = it->second;
        return 0;
    }
    VZCameraDLL::VZResult GetFeatureEnum(const char* name, char* entry) override {
        if (std::strcmp(name, "PixelFormat") != 0)
            return 0x8030C106u;
        // Copies without a length, so the caller's buffer must hold pixelFormat and its
        // terminating zero.
        std::strcpy(entry, pixelFormat.c_str());
        return 0;
    }
    VZCameraDLL::VZResult SetFeatureCommand(const char*, std::uint32_t) override {
        ++commands;
        return 0;
    }
    VZCameraDLL::VZResult GetFeatureString(const char* name, char* value) override {
        if (std::strcmp(name, "DeviceModelName") == 0 && answersAfterReset) {
            std::strcpy(value, "FakeModel");
            return 0;
        }
        return 0x8030C008u;
    }
    VZCameraDLL::VZResult GetChannelParameter(VZCameraDLL::vzcamera_channel_t& c) override {
        if (channelResult == 0)
            c = channel;
        return channelResult;
    }
    VZCameraDLL::VZResult SetChannelParameter(VZCameraDLL::vzcamera_channel_t c) override {
        // Stored even when channelResult is a failure, so a test can still see what was passed.
        channel = c;
        return channelResult;
    }
    VZCameraDLL::VZResult SaveCurrentConfigToFile(const char*) override { return fileCall(); }
    VZCameraDLL::VZResult GetXMLFile(const char*) override { return fileCall(); }
    VZCameraDLL::VZResult NextFrame(VZCameraDLL::VZBuffer& buffer, bool accept) override {
        std::unique_lock lock(mutex_);
        // The wait releases the mutex, so push() can get in. The 20 ms limit lets a fetching loop
        // come round often enough to notice a stop.
        if (!cv_.wait_for(lock, std::chrono::milliseconds(20),
                          [&] { return next_ < frames_.size(); })) {
            buffer.Clear();
            return 0x8101C008u;
        }
        const ScriptedFrame f = frames_[next_++];
        // An incomplete frame that is not accepted loses its data but still returns its code; an
        // accepted one is filled in below and returns the same code.
        if (f.noData || (f.code != 0 && !accept)) {
            buffer.Clear();
            return f.code;
        }
        std::memcpy(buffer.Prepare(f.data.size()), f.data.data(), f.data.size());
        // next_ has already moved on, so the first frame passes 1 and 10 here, the second 2 and
        // 20.
        buffer.SetFrame(f.type, f.width, f.height, next_, next_ * 10, f.code != 0);
        return f.code;
    }

private:
    VZCameraDLL::VZResult fileCall() {
        // Set on success too. errno belongs to the calling thread, so the device has to read it on
        // the thread that made the call.
        errno = fileErrno;
        return fileResult;
    }
    std::atomic<bool> grabbing_{false};
    VZCameraDLL::VZCameraInfo info_{VZCameraDLL::CAMERA_GEV, nullptr, nullptr, false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<ScriptedFrame> frames_;
    // Index of the next frame and, equally, the number handed out; frames stay in the deque after
    // use.
    std::size_t next_ = 0;
};

inline vzgev_info_t gev_info(const char* model, const char* mac, const char* ip) {
    // Zeroed first, so fields not set here read as empty. The copies are unbounded: the texts must
    // fit their arrays.
    vzgev_info_t g{};
    std::strcpy(g.model, model);
    std::strcpy(g.mac, mac);
    std::strcpy(g.ip, ip);
    return g;
}

inline vzu3v_info_t u3v_info(const char* model, const char* guid) {
    vzu3v_info_t u{};
    std::strcpy(u.model, model);
    std::strcpy(u.deviceId, guid);
    return u;
}

class Discovery : public VZCameraDLL::VZDiscovery {
public:
    // listed owns what GetCameraInfo() points to; found holds what the next discovery will bring.
    std::vector<std::unique_ptr<VZCameraDLL::VZCameraInfo>> listed, found;
    int discoveries = 0, forceIPs = 0;
    std::uint32_t discoverResult = 0;

    void addGev(const vzgev_info_t& g) {
        found.push_back(std::make_unique<VZCameraDLL::VZCameraInfo>(VZCameraDLL::CAMERA_GEV, &g,
                                                                    nullptr, false));
    }
    void addU3v(const vzu3v_info_t& u) {
        found.push_back(std::make_unique<VZCameraDLL::VZCameraInfo>(VZCameraDLL::CAMERA_U3V,
                                                                    nullptr, &u, false));
    }
    VZCameraDLL::VZResult DiscoverCameras(bool) override {
        ++discoveries;
        if (discoverResult != 0)
            return discoverResult;
        // Replaces the former list, which ends the life of infos handed out from it. After two
        // adds one discovery lists 2 cameras, and another without new adds lists 0. A failed
        // discovery changes neither list.
        listed = std::move(found);
        found.clear();
        return 0;
    }
    std::uint8_t GetCameraCount() override { return static_cast<std::uint8_t>(listed.size()); }
    VZCameraDLL::VZResult GetCameraInfo(VZCameraDLL::VZCameraInfo*& info,
                                        std::uint8_t index) override {
        if (index >= listed.size())
            return 0x80070000u;
        info = listed[index].get();
        return 0;
    }
    VZCameraDLL::VZResult ForceIP(VZCameraDLL::VZCameraInfo*, const char*, const char*,
                                  const char*) override {
        ++forceIPs;
        return 0;
    }
};

class Receiver : public ICameraEventReceiver {
public:
    // Guards texts; hold it when reading them while events may still arrive.
    std::mutex mutex;
    std::vector<std::string> texts;
    std::atomic<int> started{0}, finished{0}, lost{0};
    void OnGrabStartedEvent() override { ++started; }
    void OnGrabFinishedEvent() override { ++finished; }
    void OnGrabErrorEvent(const std::string& text) override {
        std::lock_guard lock(mutex);
        texts.push_back(text);
    }
    void OnConnectionLostEvent() override { ++lost; }
};

} // namespace fakes
