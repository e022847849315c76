#pragma once
// The handle of halvrt5.fgd: one DMA channel of a runtime-5 card. The handles of one card share
// its board record. wait finds the next image in the runtime, get_frame wraps its buffer without
// copying, and the frame's release unblocks the buffer again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "acquire/frame.h"
#include "drivers/halvrt5_board.h"
#include "platform/corvlib5.h"

namespace orv3d::core::driver {

class HalvRT5FrameGrabber;

// One card of the process: the shared board record (whose mutex guards the channel flags) and the
// lock of every runtime call.
class HalvRT5Card : public orv3d::driver::HalvRT5Board {
public:
    explicit HalvRT5Card(int32_t card) : card_(card) {}

    // Opens the card from the text's configuration file, applet or the file dialog.
    void open(std::string_view text, int32_t card);
    std::unique_ptr<HalvRT5FrameGrabber> openChannel(std::shared_ptr<HalvRT5Card> self,
                                                     std::string_view text,
                                                     orv3d::core::FrameGrabber* owner);

    std::mutex& callLock() { return call_lock_; }

private:
    int32_t card_;
    std::mutex call_lock_;
};

class HalvRT5FrameGrabber {
public:
    static std::unique_ptr<HalvRT5FrameGrabber> Open(orv3d::core::FrameGrabber* owner,
                                                     std::string_view text);
    // Frees the buffers and the channel; the card closes with its last channel.
    ~HalvRT5FrameGrabber();

    void grab();
    void freeze();
    void wait(uint32_t timeout_ms); // throws TimeOut
    orv3d::core::Frame* getFrame();
    int32_t lostFrames();
    void reconfig(std::string_view text);

    struct TimeOut {};

    // The bytes a channel asks for: images × bytes per pixel × planes × rows and columns rounded
    // up to 16, in 64 bits; 0 when it does not fit.
    static uint64_t bufferBytes(int32_t bytes_per_pixel, int32_t planes, int32_t width,
                                int32_t height, int32_t images);

    int32_t port() const { return port_; }

private:
    friend class HalvRT5Card;
    HalvRT5FrameGrabber(std::shared_ptr<HalvRT5Card> board, int32_t port,
                        orv3d::core::FrameGrabber* owner, std::string_view text);
    void applyConfig(std::string_view text);
    void readFormat();
    void allocBuffers();
    void freeBuffers();
    int32_t getParam(int id, int32_t* value);
    int32_t setParam(int id, int32_t value);
    // Wraps the pending image; with owner null the frame holds no grabber reference.
    orv3d::core::Frame* takeImage(orv3d::core::FrameGrabber* owner);

    std::shared_ptr<HalvRT5Card> board_;
    int32_t port_;
    Cv5Memory* memory_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t format_ = 0;
    int32_t depth_ = 8;
    int32_t bytes_per_pixel_ = 1;
    int32_t planes_ = 1;
    int32_t plane_step_ = 1;
    int plane_order_[3] = {0, 1, 2};
    std::atomic<int64_t> image_{0};
    std::atomic<bool> acquiring_{false};
    std::atomic<bool> pending_{false};
    orv3d::core::FrameGrabber* owner_;
    int32_t buffers_ = 100;
};

} // namespace orv3d::core::driver
