#pragma once
// wxRMGrabberThread: the worker that owns a grabbing camera's frame stream. Each frame's peak
// data becomes the next row of a range, width and quality map per peak and of a 16-bit
// line-scan image; blocks of rows (clusters) go to the window thread through one queue of
// capacity 1 per peak, dropped when the queue is full, so the grabber never waits for the GUI.
// The newest frames and profiles are published for the live view; the GUI polls everything
// (no call here blocks on the camera).
//
// Threads: the constructor, Create/Run/Wait, Pause/Resume/RequestStop and every query run on
// the creating (GUI) thread; Entry runs on the worker. The worker is always joined: by Wait or,
// at the latest, by the destructor, which first asks it to stop. The worker reads no camera
// property: those reads share the camera's link with the GUI's own.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "suite3d_widgets/thread_queue.h"
#include "vz3dcam/camera.h"

class wxEvtHandler;

namespace vz3dsuite {

class wxRMGrabberThread {
public:
    // One block of grabbed rows of one peak: three maps of (length, rows) and a 16-bit line-scan
    // frame of the same size; copies share all four.
    struct RMapCluster {
        RMapCluster(int32_t length = 1, int32_t rows = 1);
        // Rows filled so far.
        int32_t Rows() const { return rangeMap.count_profiles(); }
        // The address of line-scan pixel (x, y).
        uint16_t* LineScanPixel(int32_t x, int32_t y) const;
        void RefreshAddress();

        orv3d::RangeMap rangeMap, widthMap, qualityMap;
        orv3d::Frame lineScanFrame;
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        int32_t frameWidth = 0, frameHeight = 0;
    };

    // `handler` (may be null) gets wxEVT_CLUSTER_READY with `eventId` after each posted cluster.
    wxRMGrabberThread(const vz3dcam::Camera& camera, int32_t maxProfiles, int32_t timeoutMs,
                      bool unused, int32_t peaks, wxEvtHandler* handler, int eventId);
    virtual ~wxRMGrabberThread();
    wxRMGrabberThread(const wxRMGrabberThread&) = delete;
    wxRMGrabberThread& operator=(const wxRMGrabberThread&) = delete;

    bool Create() { return true; }
    // Starts the worker once; false when it runs already.
    bool Run();
    // Joins the worker (any time; also after it ended).
    void Wait();
    // The worker has started and not returned yet.
    bool IsAlive() const { return alive_.load(); }

    void RequestStop();
    // Parks the loop with the acquisition frozen; returns at once when it does not run.
    void Pause();
    void Resume();

    // Set by each publication of the loop (and by its fatal end), cleared by GetLatestProfiles.
    bool HasNewData() const { return newData_.load(); }
    // The newest frames as deep copies and the newest row of each peak (empty when none), then
    // the failure that ended the loop, if any, as its exception.
    void GetLatestProfiles(orv3d::Frame& raw, orv3d::Frame& display, std::vector<float>& profile0,
                           std::vector<float>& profile1);
    bool HasCluster(int32_t peak) const;
    bool IsQueueEmpty(int32_t peak) const { return !HasCluster(peak); }
    // Blocks until the queue of `peak` (0 or 1) has a cluster; other peaks give a placeholder.
    RMapCluster& GetCluster(RMapCluster& out, int32_t peak);

    float GetFrameRate() const;
    bool IsFrameRateDue() const;
    void ResetFrameRate();

    std::string LastErrorText() const;
    int32_t ErrorCount() const;
    bool Delivers3D() const { return delivers3d_.load(); }
    bool Delivers2D() const { return delivers2d_.load(); }

protected:
    // The grab loop; 0 in every case.
    virtual int Entry();

private:
    // What the camera delivers, read from its properties.
    struct CameraKinds {
        bool delivers3d = false, delivers2d = false;
        int32_t profileLength = 0;
    };
    // On the GUI thread only (constructor, Resume): property reads share the camera's link.
    CameraKinds ReadCameraKinds();
    void UseCameraKinds(const CameraKinds& kinds);
    void ProcessFrame(RMapCluster& c0, RMapCluster& c1);
    void DecodePeak(RMapCluster& cluster, int32_t peak, bool lineScan);
    void ClearFailedRows();
    void PostPartial(RMapCluster& c0, RMapCluster& c1);
    void Publish(const orv3d::Frame& raw, const orv3d::Frame& display, const RMapCluster& c0,
                 const RMapCluster& c1);
    void ResetNewest();
    // true when the loop parked and was resumed.
    void PausePoint();
    void EndByError(const vz3dcam::Error& record, const std::string& text);
    void PostCluster(RMapCluster cluster, int32_t peak);

    wxEvtHandler* handler_;
    int eventId_;

    bool running_ = false; // pause mutex
    bool pauseRequest_ = false;
    std::mutex pauseMutex_;
    std::condition_variable paused_;
    bool resumePending_ = false;       // resume mutex
    CameraKinds resumeKinds_;          // resume mutex
    std::exception_ptr resumeFailure_; // resume mutex
    std::mutex resumeMutex_;
    std::condition_variable resumed_;

    mutable std::mutex dataMutex_;
    orv3d::Frame newestRaw_, newestDisplay_;
    std::vector<float> newestRow0_, newestRow1_;
    std::atomic<bool> newData_{false};
    vz3dcam::Error lastError_;
    std::string lastErrorText_ = "N/A";
    int32_t errorCount_ = 0;

    std::atomic<bool> stopRequest_{false};
    const int32_t maxProfiles_;
    vz3dcam::Camera camera_;
    wxThreadQueue<RMapCluster> queue0_{1}, queue1_{1};
    const int32_t timeoutMs_;
    const int32_t peaks_;

    mutable std::mutex rateMutex_;
    uint64_t frames_ = 0;
    uint64_t rateStartMs_ = 0;

    std::atomic<bool> delivers3d_{false}, delivers2d_{false};
    int32_t profileLength_ = 0; // worker only after the start
    int32_t failedRow0_ = -1, failedRow1_ = -1;
    RMapCluster* working0_ = nullptr;
    RMapCluster* working1_ = nullptr;

    std::atomic<bool> alive_{false};
    std::thread worker_;
};

} // namespace vz3dsuite
