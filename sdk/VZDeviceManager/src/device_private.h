// State of a camera device that its sources share, and the call-thread helpers.
#pragma once

#include "VZDeviceManager/VZCameraDevice.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct VZCameraDevicePrivate {
    std::mutex queueMutex, imageMutex, stopMutex;
    std::condition_variable grabEnded; // with stopMutex: a run ended
    bool discoveryGiven = false, cameraGiven = false;
    std::vector<VZCameraDLL::VZBuffer*> imageQueue; // owned, oldest first
    std::string name;

    // The frame getImage handed out last, while it is queued: each frame goes out once, and
    // removing it drops the older ones with it.
    VZCameraDLL::VZBuffer* delivered = nullptr;
    // Under stopMutex: a grab loop runs (set before its thread starts).
    bool loopRunning = false;
    // Guards the stream member against statistics while a run creates or deletes it.
    std::mutex streamMutex;
    // When the run's last frame came (the clock's milliseconds; 0 before its first): the
    // stream's rates are those of its last frames, which frames that stop coming leave standing.
    std::atomic<std::uint64_t> lastFrameMs{0};
    // Whether frames have stopped coming for the run whose stream counts `fps`.
    bool framesStopped(double fps) const;

    // Readers told of every queued frame and of a run's end; called under listenerMutex.
    std::mutex listenerMutex;
    std::map<int, std::function<void()>> imageListeners;
    int nextListenerId = 1;
    void notifyImageListeners() {
        std::lock_guard lock(listenerMutex);
        for (const auto& [id, listener] : imageListeners)
            listener();
    }

    ~VZCameraDevicePrivate() { clearQueue(); }
    // Caller holds queueMutex (or is the only user).
    void clearQueue() {
        for (auto* b : imageQueue)
            delete b;
        imageQueue.clear();
        delivered = nullptr;
    }
};

namespace vzdevice {

// Runs fn on a thread of its own and waits for it; errno comes back with the result, so that
// after a failed file call it holds the system's reason on the caller's thread too.
template <typename Fn>
int on_call_thread(Fn&& fn) {
    int result = 0, error = 0;
    std::thread t([&] {
        result = fn();
        error = errno;
    });
    t.join();
    errno = error;
    return result;
}

// Raises (+1) or lowers (-1) the calling thread's priority where the system allows.
void set_thread_priority(int step);

// Tries the queue lock up to 11 times, 10 ms apart; true when it is held.
bool try_lock_queue(std::mutex& mutex);

// Result codes the device makes.
namespace code {
inline constexpr int protocolNotSupported = static_cast<int>(0x80000000u);
inline constexpr int noCameraFound = static_cast<int>(0x80050000u);
inline constexpr int connectionError = static_cast<int>(0x80060000u);
inline constexpr int cameraNotFound = static_cast<int>(0x80070000u);
inline constexpr int noImageToSave = static_cast<int>(0x800d0000u);
inline constexpr int unknownPixel = static_cast<int>(0x800f0000u);
inline constexpr int notConnected = static_cast<int>(0x80100000u);
inline constexpr int queueEmpty = static_cast<int>(0x801e0000u);
inline constexpr int nullBuffer = static_cast<int>(0x801f0000u);
inline constexpr int stopTimeout = static_cast<int>(0x80260000u);
inline constexpr int conversionNotSupported = static_cast<int>(0x80500000u);
inline constexpr int demodulateFailed = static_cast<int>(0x80520000u);
inline constexpr int disconnectFailed = static_cast<int>(0x80670000u);
inline constexpr int grabNotStarted = static_cast<int>(0x806c0000u);
inline constexpr int grabAlreadyStarted = static_cast<int>(0x80700000u);
inline constexpr int grabFailed = static_cast<int>(0x80710000u);
inline constexpr int imageNotAvailable = static_cast<int>(0x81000000u);
} // namespace code

// The camera library's status "GenCP access denied" (the low 16 bits), under any group.
inline bool is_access_denied(int code) {
    return code != 0 && (static_cast<unsigned>(code) & 0xFFFFu) == 0x8006u;
}

inline int as_int(const VZCameraDLL::VZResult& r) {
    return static_cast<int>(r.GetResultCode());
}

} // namespace vzdevice
