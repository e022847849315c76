#pragma once
// The Euresys back end of the frame-grabber layer: one MultiCam channel on a Grablink board.
// MultiCam's callback thread queues the address of every filled surface (waiting while the queue
// is full); the caller's thread waits for and takes them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"
#include "drivers/frame_queue.h"
#include "platform/multicam.h"

namespace vzfg {

class GrablinkFrameGrabber {
public:
    static constexpr uint64_t kQueueCapacity = 9;
    static constexpr int32_t kDrainMs = 100;

    // "<camera file>[|<board index>|<connector>]"; see vzFg.h.
    static std::unique_ptr<GrablinkFrameGrabber> Create(std::string_view configuration);
    ~GrablinkFrameGrabber();

    // Ends a running acquisition; the size comes from what the board reads back.
    void setSize(int32_t& width, int32_t& height);
    void startGrab();
    void stopGrab();
    void wait(int32_t timeout_ms);
    Image takeImage();

private:
    GrablinkFrameGrabber(int32_t board, const std::string& connector, const std::string& path);
    void onSurface(multicam::Channel& channel, multicam::SignalInfo& info);
    bool active() const;
    void idleAndDrain();

    orv3d::driver::FrameQueue<void*> queue_{kQueueCapacity};
    std::atomic<bool> releasing_{false};
    int32_t size_ = 0; // 0 until the first setSize
    // Declared last: the channel (and with it every callback) goes before the queue.
    std::unique_ptr<multicam::Channel> channel_;
};

} // namespace vzfg
