#pragma once
// The handle of bitflow.fgd: an open board with its ring of buffers. The client's wait blocks in
// the SDK for the next done buffer and wraps it as a frame without copying; get_frame hands out
// the oldest such frame.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "acquire/frame.h"
#include "bitflow_config.h"
#include "platform/bitflow.h"

namespace orv3d::driver {

// The width the board is asked for: the next multiple of 8.
int32_t BitflowAcquisitionWidth(int32_t width);

class BitflowFrameGrabber {
public:
    static std::unique_ptr<BitflowFrameGrabber> Open(orv3d::core::FrameGrabber* owner,
                                                     std::string_view text);
    ~BitflowFrameGrabber();

    void grab();
    void freeze();
    // 0 with a frame added to the ready list, or the failure code; the record gets the code.
    int32_t waitFrame(uint32_t timeout_ms, orv3d_error* err);
    orv3d::core::Frame* getFrame();
    // 0, or -10 / -1 (with an empty text in the record) as the size change went.
    int32_t applySize(std::string_view text, orv3d_error* err);
    size_t readyFrames() const;

private:
    BitflowFrameGrabber(orv3d::core::FrameGrabber* owner, int32_t board,
                        const BitflowConfig& config);
    void setupBoard();
    int32_t setFrameSize(int32_t width, int32_t height);
    orv3d::core::Frame* buildFrame(const bitflow::BufferHandle& buffer);
    void watchErrors();
    void ringSetUp();

    std::deque<orv3d::core::Frame*> ready_;
    mutable std::mutex lock_;
    std::unique_ptr<bitflow::CircularInterface> interface_;
    int32_t board_;
    int32_t buffers_;
    int32_t error_mode_;
    orv3d::core::FrameGrabber* owner_;
    // The error watch follows the ring through size changes until the grabber goes.
    std::mutex watch_mutex_;
    std::condition_variable watch_cv_;
    uint64_t setups_ = 0;
    bool stop_ = false;
    std::thread watcher_;
};

} // namespace orv3d::driver
