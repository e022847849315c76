// The display thread: a thread of its own that takes every buffer a started pipeline delivers and
// runs a subclass's hooks on it, in this order:
//   PrepareBuffer (every buffer: decode it, attach another image, ...),
//   LogText (when the log switches ask for a line about it),
//   ShowBuffer (the buffers due for display, see below) and SetOverlayText,
//   FinishBuffer (every buffer; detach what PrepareBuffer attached),
// after which the buffer goes back to the pipeline at once. The thread keeps a copy of the latest
// shown one (RetrieveLatestBuffer), so that even a pipeline of one buffer goes on streaming.
//
// Due for display: complete buffers, and incomplete ones while partial images are kept; at most at
// the target rate on the platform clock (0: none is shown). Before ShowBuffer the thread applies
// the tap geometry (PvTapFilter) and the deinterlacing mode: 0 off; 1 and 2 weave two successive
// buffers (fields) into one image of twice the height, the first field on the even lines (1) or
// the odd lines (2), shown when the second field arrives; 3 doubles every line of each field;
// 4 fills the lines between a field's lines with their mean. The buffer ShowBuffer gets is then
// the thread's own and valid during the call.
//
// Options are atomics: set them from any thread. Start, Stop and WaitComplete come from the
// thread that owns the object; the hooks run on the display thread only.
#pragma once

#include "vazi/pipeline.h"
#include "vazi/property_list.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vazi {
// When buffers are due at a target rate: at most `fps` per second on average, never two closer
// than the schedule allows, and no burst after a pause. Times in milliseconds.
class VZ_EXPORT DisplayPacer {
public:
    void reset() { next_ = -1; }
    bool due(double now_ms, std::uint32_t fps);

private:
    double next_ = -1;
};
} // namespace vazi

class VZ_EXPORT PvDisplayThread {
public:
    PvDisplayThread();
    // Stops and waits for the thread.
    virtual ~PvDisplayThread();
    PvDisplayThread(const PvDisplayThread&) = delete;
    PvDisplayThread& operator=(const PvDisplayThread&) = delete;

    // STATE_ERROR while running; INVALID_PARAMETER without a pipeline. The device's parameters
    // (may be null) are kept for the hooks (GetDeviceParameters).
    PvResult Start(PvPipeline* pipeline, PvGenParameterArray* device_parameters = nullptr);
    // Asks the thread to end after the buffer in hand; with `wait`, also waits (WaitComplete).
    PvResult Stop(bool wait = true);
    PvResult WaitComplete();
    bool IsRunning() const;
    // Kept for callers that set it (0 normal, 1 above); the thread runs at the process's priority.
    PvResult SetPriority(std::int32_t priority);
    std::int32_t GetPriority() const { return priority_; }

    // Buffers shown per second, over the last whole second; 0 once none has been shown for twice
    // the time between two of them (at least a second).
    double GetFPS() const;
    void ResetStatistics();

    void SetBufferLogErrorEnabled(bool on) { log_errors_ = on; }
    bool GetBufferLogErrorEnabled() const { return log_errors_; }
    void SetBufferLogAllEnabled(bool on) { log_all_ = on; }
    bool GetBufferLogAllEnabled() const { return log_all_; }
    void SetChunkLogEnabled(bool on) { log_chunks_ = on; }
    bool GetChunkLogEnabled() const { return log_chunks_; }
    // -1: no reconstruction; else a PvTapFilter geometry value (others are refused).
    PvResult SetTapGeometry(std::int32_t geometry);
    std::int32_t GetTapGeometry() const { return tap_geometry_; }
    void SetVSyncEnabled(bool on) { vsync_ = on; }
    bool GetVSyncEnabled() const { return vsync_; }
    PvResult SetDeinterlacing(std::uint32_t mode);
    std::uint32_t GetDeinterlacing() const { return deinterlacing_; }
    // Shown buffers per second at most: 0 (none), up to 1000.
    PvResult SetTargetFPS(std::uint32_t fps);
    std::uint32_t GetTargetFPS() const { return target_fps_; }
    void SetKeepPartialImagesEnabled(bool on) { keep_partial_ = on; }
    bool GetKeepPartialImagesEnabled() const { return keep_partial_; }
    void SetDisplayChunkDataEnabled(bool on) { display_chunks_ = on; }
    bool GetDisplayChunkDataEnabled() const { return display_chunks_; }

    // The options above as "1"/"0" and decimal values: "BufferLogErrorEnabled",
    // "BufferLogAllEnabled", "ChunkLogEnabled", "VSyncEnabled", "Deinterlacing", "TargetFPS",
    // "KeepPartialImages", "DisplayChunkData". Load keeps options whose key is absent or whose
    // value is out of range, and reports INVALID_DATA for the latter.
    PvResult Save(PvPropertyList& list) const;
    PvResult Load(const PvPropertyList& list);

    // A copy of the latest shown buffer (as received, after FinishBuffer); NOT_FOUND when none.
    // It stays the caller's, and as it was, until ReleaseLatestBuffer.
    PvResult RetrieveLatestBuffer(PvBuffer** buffer);
    void ReleaseLatestBuffer();

protected:
    virtual void PrepareBuffer(PvBuffer* buffer);
    virtual void ShowBuffer(PvBuffer* buffer);
    virtual void FinishBuffer(PvBuffer* buffer);
    virtual void LogText(const PvString& text);
    virtual void SetOverlayText(const PvString& text);
    PvGenParameterArray* GetDeviceParameters() const { return device_parameters_; }

private:
    struct Work;
    void run();
    void handle(PvBuffer* buffer, const PvResult& operation);
    bool due();
    void count_shown();
    void keep_latest(PvBuffer* buffer);

    PvPipeline* pipeline_ = nullptr;
    PvGenParameterArray* device_parameters_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false}, running_{false};
    std::int32_t priority_ = 0;

    std::atomic<bool> log_errors_{false}, log_all_{false}, log_chunks_{false}, vsync_{false},
        keep_partial_{false}, display_chunks_{false};
    std::atomic<std::int32_t> tap_geometry_{-1};
    std::atomic<std::uint32_t> deinterlacing_{0}, target_fps_{60};

    mutable std::mutex stats_mutex_;
    double fps_ = 0;
    std::uint64_t window_start_ms_ = 0, window_shown_ = 0;
    vazi::DisplayPacer pacer_;
    bool overlay_shown_ = false;

    // The copy of the latest shown buffer (one of the two Work holds), null when none. State
    // added later lives in Work, so that the class keeps the size programs built against this
    // header allocate.
    std::mutex latest_mutex_;
    PvBuffer* latest_ = nullptr;
    bool lent_ = false;

    std::unique_ptr<Work> work_;
};
