// A camera device the test steers: a queue of images, grab state, statistics, result codes and
// call records, for the workers and the main window without a camera.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The virtual clock's grace for a wait that ends on the render worker's report: the worker runs
// below normal priority and may wait long for a processor on a busy machine, and the wait must
// not jump to its time-out meanwhile.
inline constexpr std::chrono::seconds kRenderReportGrace{5};

// One frame as a test describes it. The defaults make a small picture without colour whose bytes
// are all 7, so a test that needs just some image can push ScriptedImage{}.
struct ScriptedImage {
    std::uint32_t width = 4, height = 2;
    bool color = false;
    // fill() takes the buffer's size from this vector, not from width and height, so a test that
    // changes the dimensions must set matching pixels: 4 x 2 at one byte each gives the 8 here.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8, 7);
    std::int64_t frameCounter = 0;
};

// Recorded calls are noted before their scripted result is returned, so failed attempts count too.
// mutex guards the queue, the records and grabErrors; listenerMutex guards the listeners;
// grabMutex belongs to grabEnded. Listeners run under listenerMutex and may take mutex by calling
// getImage(), so they must not be called while mutex is held.
class ScriptedViewerDevice : public ICameraDevice {
public:
    std::mutex mutex;
    std::deque<ScriptedImage> queue;
    std::atomic<bool> grabbing{false}, connected{false};
    std::atomic<int> lastError{0};
    std::deque<int> grabErrors; // returned by getLastError one after another
    // Zero lets the call succeed. Another value is returned by the call and kept by fail() for the
    // next getLastError().
    int connectResult = 0, connectWithFileResult = 0, grabResult = 0, saveImageResult = 0,
        loadConfigResult = 0, saveConfigResult = 0, saveXmlResult = 0, disconnectResult = 0,
        stopResult = 0, streamGetResult = 0, streamSetResult = 0;
    double fps = 0.0, networkRate = 0.0;
    std::uint64_t lostFrames = 0, totalFrames = 0, acquisitionFrameCount = 0;
    VZStreamChannelConfig streamConfig{1500, 0, true, 1000, false, 3000};
    std::vector<std::string> calls;
    std::vector<std::string> paths;
    std::vector<int> fileTypes;
    // One entry for each getImage(), also when the queue was empty; true where a histogram buffer
    // was passed.
    std::vector<bool> histogramRequests;
    // grabsStarted leaves out grabs refused for want of a connection or by grabResult. imagesTaken
    // counts successful getImage() calls, so reading the same image twice adds 2.
    std::atomic<int> grabsStarted{0}, imagesTaken{0};
    // Called inside getImage, before an image is taken (tests move the virtual clock there).
    std::function<void()> onGetImage;
    // startGrab blocks until grabbing is cleared, as the device's grab does.
    bool blockingGrab = true;
    std::atomic<ICameraEventReceiver*> receiver{nullptr};
    std::mutex grabMutex;
    std::condition_variable grabEnded;

    // Queues an image and tells the listeners, as the device's grab thread does.
    void push(ScriptedImage image) {
        {
            // The lock ends before the listeners run: one that calls getImage() would otherwise
            // wait for a mutex its own thread holds.
            std::lock_guard lock(mutex);
            queue.push_back(std::move(image));
        }
        notifyListeners();
    }
    void notifyListeners() {
        // Held through the calls, so a listener must not add or remove listeners itself.
        std::lock_guard lock(listenerMutex);
        for (const auto& [id, listener] : listeners)
            listener();
    }
    std::size_t listenerCount() {
        std::lock_guard lock(listenerMutex);
        return listeners.size();
    }
    void record(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    int count(const std::string& call) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    void setReceiver(ICameraEventReceiver* r) override { receiver = r; }
    int connect(int index) override {
        record("connect " + std::to_string(index));
        if (connectResult != 0)
            return fail(connectResult);
        connected = true;
        return 0;
    }
    int disconnect() override {
        record("disconnect");
        // The connection is dropped even when disconnectResult makes the call report a failure.
        connected = false;
        return disconnectResult != 0 ? fail(disconnectResult) : 0;
    }
    int startGrab(bool keep, bool corrupted) override {
        // The two flags follow as digits: keep without corrupted frames is recorded as "startGrab
        // 10".
        record(std::string("startGrab ") + (keep ? "1" : "0") + (corrupted ? "1" : "0"));
        if (!connected)
            return fail(static_cast<int>(0x80100000u));
        if (grabResult != 0)
            return fail(grabResult);
        ++grabsStarted;
        // Set before the started event, so a receiver that asks isGrabbing() gets 1 and a
        // stopGrab() from then on is accepted.
        grabbing = true;
        if (auto* r = receiver.load())
            r->OnGrabStartedEvent();
        // Without blocking, the call returns with grabbing still set, and no finished event is
        // sent.
        if (!blockingGrab)
            return 0;
        {
            std::unique_lock lock(grabMutex);
            // The condition is tested before sleeping, so a stopGrab() that came during the
            // started event ends the grab at once.
            grabEnded.wait(lock, [this] { return !grabbing; });
        }
        if (auto* r = receiver.load())
            r->OnGrabFinishedEvent();
        return 0;
    }
    int stopGrab() override {
        record("stopGrab");
        // Stopping without a grab returns a code but leaves lastError alone, as it does not go
        // through fail().
        if (!grabbing)
            return static_cast<int>(0x806c0000u);
        {
            // Cleared under grabMutex so that the change cannot fall between startGrab()'s test of
            // the condition and its sleep, where the notification would be lost.
            std::lock_guard lock(grabMutex);
            grabbing = false;
        }
        grabEnded.notify_all();
        // No image came, but a thread that waits for the listeners must wake to see that the grab
        // has ended.
        notifyListeners();
        return stopResult != 0 ? fail(stopResult) : 0;
    }
    int getImage(VZCameraBuffer* display, VZCameraBuffer* histogram) override {
        // Runs before the lock is taken, so the hook itself may call push() or record().
        if (onGetImage)
            onGetImage();
        std::lock_guard lock(mutex);
        histogramRequests.push_back(histogram != nullptr);
        if (queue.empty())
            return static_cast<int>(0x801e0000u);
        // The newest image is copied and stays queued: after pushing frames 1 and 2 this gives
        // frame 2 each time, until removeImageFromQueue() drops both.
        const ScriptedImage& img = queue.back();
        fill(*display, img);
        if (histogram)
            fill(*histogram, img);
        ++imagesTaken;
        return 0;
    }
    int removeImageFromQueue() override {
        std::lock_guard lock(mutex);
        if (queue.empty())
            return static_cast<int>(0x801e0000u);
        queue.clear(); // the delivered image and older ones
        return 0;
    }
    int getListOfCameras(std::vector<DiscoveryItemGEV>&, std::vector<DiscoveryItemU3V>&,
                         bool) override {
        return 0;
    }
    int findCameraInList(std::string, std::shared_ptr<DiscoveryItem>&) override {
        return static_cast<int>(0x80070000u);
    }
    int forceIP(int, NetworkData&) override { return 0; }
    int getLastError() override {
        std::lock_guard lock(mutex);
        // Scripted errors come first, and reading lastError resets it: with grabErrors {5, 6} and
        // lastError 7, four calls return 5, 6, 7 and 0.
        if (!grabErrors.empty()) {
            const int c = grabErrors.front();
            grabErrors.pop_front();
            return c;
        }
        return lastError.exchange(0);
    }
    int getGrabError() override { return 0; }
    int getErrorString(int code, char* name, char* description) override {
        // The limits include the closing zero, so the caller's arrays need room for 43 and 120
        // characters. Code 0x801e0000 becomes "CODE_801E0000".
        std::snprintf(name, 43, "CODE_%08X", static_cast<unsigned>(code));
        std::snprintf(description, 120, "failure %08X", static_cast<unsigned>(code));
        return 0;
    }
    int getQueueLength() override {
        std::lock_guard lock(mutex);
        return static_cast<int>(queue.size());
    }
    int isConnected() override { return connected ? 1 : 0; }
    int isGrabbing() override { return grabbing ? 1 : 0; }
    int getFPS(double& v) override {
        v = fps;
        return 0;
    }
    int getNetworkUsageRate(double& v) override {
        v = networkRate;
        return 0;
    }
    int getLostFrames(std::uint64_t& v) override {
        v = lostFrames;
        return 0;
    }
    int getTotalFrames(std::uint64_t& v) override {
        v = totalFrames;
        return 0;
    }
    int getAcquisitionFrameCount(std::uint64_t& v) override {
        v = acquisitionFrameCount;
        return 0;
    }
    int saveCurrentConfigToFile(const char* path) override {
        return file("saveConfig", path, saveConfigResult);
    }
    int loadConfigFromFile(const char* path) override {
        return file("loadConfig", path, loadConfigResult);
    }
    int connectWithFile(const char* path) override {
        const int r = file("connectWithFile", path, connectWithFileResult);
        if (r == 0)
            connected = true;
        return r;
    }
    int saveXMLFile(const char* path) override { return file("saveXml", path, saveXmlResult); }
    int getStreamChannelConfig(VZStreamChannelConfig& c) override {
        record("getStreamConfig");
        if (streamGetResult != 0)
            return fail(streamGetResult);
        c = streamConfig;
        return 0;
    }
    int setStreamChannelConfig(const VZStreamChannelConfig& c) override {
        record("setStreamConfig");
        if (streamSetResult != 0)
            return fail(streamSetResult);
        streamConfig = c;
        return 0;
    }
    int saveImageFile(const char* path, ImageFileType type) override {
        {
            // The type is stored before file() records the call, so a test that sees "saveImage"
            // counted finds its type. The lock must end first, because file() takes the same
            // mutex.
            std::lock_guard lock(mutex);
            fileTypes.push_back(static_cast<int>(type));
        }
        return file("saveImage", path, saveImageResult);
    }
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
    int addImageListener(std::function<void()> listener) override {
        std::lock_guard lock(listenerMutex);
        // Ids start at 1 and are not used again after a removal.
        listeners.emplace(nextListener, std::move(listener));
        return nextListener++;
    }
    void removeImageListener(int id) override {
        // Waits for a running notifyListeners(), so once this returns the removed listener is not
        // called again. An unknown id changes nothing.
        std::lock_guard lock(listenerMutex);
        listeners.erase(id);
    }

private:
    std::mutex listenerMutex;
    std::map<int, std::function<void()>> listeners;
    int nextListener = 1;

    int fail(int code) {
        // Stores the code and hands it back, so that a method can fail in one return statement.
        lastError = code;
        return code;
    }
    // The call and its path at once: a test that sees the call counted finds its path.
    int file(const std::string& call, const char* path, int result) {
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
            // A null path is kept as an empty text, which keeps paths in step with the file calls.
            paths.emplace_back(path ? path : "");
        }
        return result != 0 ? fail(result) : 0;
    }
    static void fill(VZCameraBuffer& b, const ScriptedImage& img) {
        b.width = img.width;
        b.height = img.height;
        b.isColor = img.color;
        b.size = img.pixels.size();
        b.frameCounter = img.frameCounter;
        // A new array for each filled buffer: display and histogram never share pixels, and this
        // class keeps no pointer to them.
        b.data = new std::uint8_t[img.pixels.size()];
        std::memcpy(b.data, img.pixels.data(), img.pixels.size());
    }
};
