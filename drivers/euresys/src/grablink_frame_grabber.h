#pragma once
// The handle of euresys.fgd: one MultiCam channel on a Grablink board, whose filled surfaces are
// wrapped as frames without copying and queued for the client.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "acquire/frame.h"
#include "drivers/frame_ref.h"
#include "platform/multicam.h"

namespace orv3d::driver {

// The board and connector given at the end of the configuration text ("...|1|A").
struct GrablinkTail {
    int32_t board = 0;
    std::string connector = "M";
};
// Throws orv3d::Error -18 when the board token is not a number.
GrablinkTail ParseGrablinkTail(std::string_view text);
// The name MultiCam knows a camera file by: no folder, nothing from ".cam" on.
std::string CameraFileName(std::string_view path);

class GrablinkFrameGrabber {
public:
    static constexpr uint64_t kQueueCapacity = 9;
    static constexpr int32_t kPushTimeoutMs = 100;
    static constexpr int32_t kDrainMs = 100;

    // Opens MultiCam and the channel as the configuration text says.
    static std::unique_ptr<GrablinkFrameGrabber> Open(orv3d::core::FrameGrabber* owner,
                                                      std::string_view text);
    ~GrablinkFrameGrabber();

    void grab();
    void freeze();
    // 0 when a frame is queued; -16 "Timeout" otherwise (thrown as orv3d::Error).
    void wait(uint32_t timeout_ms);
    orv3d::core::Frame* getFrame();
    int32_t lostFrames() const { return lost_.load(std::memory_order_relaxed); }
    void reconfig(std::string_view text);

private:
    GrablinkFrameGrabber(orv3d::core::FrameGrabber* owner, int32_t board,
                         const std::string& connector, const std::string& camera_file);
    void onSurface(multicam::Channel& channel, multicam::SignalInfo& info);
    orv3d::core::Frame* buildFrame(multicam::Channel& channel, multicam::SignalInfo& info);
    void applyConfig(std::string_view text);
    bool active() const;

    orv3d::core::FrameGrabber* owner_;
    DriverFrameQueue queue_{kQueueCapacity};
    std::atomic<int32_t> lost_{0};
    void* surface_address_ = nullptr; // the callback thread's only
    std::unique_ptr<multicam::Channel> channel_;
};

} // namespace orv3d::driver
