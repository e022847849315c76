#pragma once
// The BitFlow back end of the frame-grabber layer: a circular acquisition on a BitFlow board. The
// caller's wait blocks in the SDK for the next done buffer and puts its pixels on the ready list;
// get image takes the oldest. A done buffer goes back to the ring when the image after it is
// taken, or with the ring.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

#include "backend.h"
#include "drivers/bitflow_acquisition.h"
#include "drivers/bitflow_config.h"

namespace vzfg {

class BitflowFrameGrabber : public orv3d::driver::BitflowAcquisition {
public:
    // The whole text is the path of the board's configuration file; see vzFg.h.
    static std::unique_ptr<BitflowFrameGrabber> Create(std::string_view configuration);
    ~BitflowFrameGrabber() override;

    // The width asked for: the width plus its remainder modulo 8.
    static int64_t AskedWidth(int32_t width);

    // Ends a running acquisition; the size is the board's afterwards.
    void setSize(int32_t& width, int32_t& height);
    void startGrab();
    void stopGrab();
    void wait(int32_t timeout_ms);
    Image takeImage();

private:
    explicit BitflowFrameGrabber(const orv3d::driver::BitflowConfig& config);
    void readGeometry();
    void dropReady();

    struct Done {
        void* pixels;
        int buffer;
    };
    std::deque<Done> ready_;
    std::mutex ready_lock_;
    int held_ = -1; // the buffer of the image handed out last
    int32_t size_ = 0;
};

} // namespace vzfg
