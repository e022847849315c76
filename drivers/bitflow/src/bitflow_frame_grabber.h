#pragma once
// The handle of bitflow.fgd: an open board with its ring of buffers. The client's wait blocks in
// the SDK for the next done buffer and wraps it as a frame without copying; get_frame hands out
// the oldest such frame.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "acquire/frame.h"
#include "drivers/bitflow_acquisition.h"
#include "drivers/bitflow_config.h"
#include "platform/bitflow.h"

namespace orv3d::driver {

// The width the board is asked for: the next multiple of 8.
int32_t BitflowAcquisitionWidth(int32_t width);

class BitflowFrameGrabber : public BitflowAcquisition {
public:
    static std::unique_ptr<BitflowFrameGrabber> Open(orv3d::core::FrameGrabber* owner,
                                                     std::string_view text);
    ~BitflowFrameGrabber() override;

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
    orv3d::core::Frame* buildFrame(const bitflow::BufferHandle& buffer);

    std::deque<orv3d::core::Frame*> ready_;
    mutable std::mutex lock_;
    int32_t board_;
    orv3d::core::FrameGrabber* owner_;
};

} // namespace orv3d::driver
