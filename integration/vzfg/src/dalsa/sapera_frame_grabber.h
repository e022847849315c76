#pragma once
// The DALSA back end of the frame-grabber layer: a Sapera acquisition with a ring of buffers (and
// a trash buffer) and a transfer into it. Sapera's transfer thread queues the address of every
// complete frame (waiting while the queue is full); the caller's thread waits for and takes them.
// A buffer stays reserved while its address is queued or is the image handed out last.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"
#include "drivers/frame_queue.h"
#include "platform/sapera.h"

namespace vzfg {

class SaperaFrameGrabber : public sapera::SapAcquisition {
public:
    static constexpr int kBuffers = 10;
    static constexpr uint64_t kQueueCapacity = 9;
    static constexpr int32_t kDrainMs = 100;
    static constexpr int kFreezeWaitMs = 5000;
    static constexpr int32_t kMinWidth = 112;

    // "<.ccf file>[|<server name>|<resource index>]"; see vzFg.h.
    static std::unique_ptr<SaperaFrameGrabber> Create(std::string_view configuration);
    ~SaperaFrameGrabber() override;

    // Stops and restarts a running acquisition. After a refused size the grabber has no buffers
    // until it is released.
    void setSize(int32_t& width, int32_t& height);
    void startGrab();
    void stopGrab();
    void wait(int32_t timeout_ms);
    Image takeImage();

    // The first server, in the manager's order, with an acquisition resource and a name.
    static std::string FirstAcquisitionServer();

private:
    SaperaFrameGrabber(const std::string& server, int32_t index, const std::string& path);
    void open();
    void readGeometry();
    static void onFrame(sapera::SapXferCallbackInfo* info);
    void giveBack(void* address);
    void giveBackAll();

    std::unique_ptr<sapera::SapBufferWithTrash> buffers_;
    orv3d::driver::FrameQueue<void*> queue_{kQueueCapacity};
    std::unique_ptr<sapera::SapAcqToBuf> transfer_;
    std::atomic<bool> releasing_{false};
    void* held_ = nullptr; // the image handed out last
    int32_t bytes_per_pixel_ = 1;
    int32_t size_ = 0;
};

} // namespace vzfg
