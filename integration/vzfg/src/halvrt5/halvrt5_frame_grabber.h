#pragma once
// The Trellane back end of the frame-grabber layer: one DMA port of the runtime-5 board that the
// process's grabbers share (at most one per port). Every runtime call is made under the board's
// mutex, inside the caller's calls; the acquisition overwrites a frame memory of 15 images.
#include <cstdint>
#include <memory>
#include <string_view>

#include "backend.h"
#include "drivers/halvrt5_board.h"
#include "platform/corvlib5.h"

namespace vzfg {

class HalvRT5FrameGrabber {
public:
    static constexpr int32_t kImages = 15;
    // How long get image looks for a complete image, 1 ms apart.
    static constexpr uint64_t kImagePollMs = 10000;
    // A wait without limit asks the runtime in steps of this many seconds.
    static constexpr int kUnlimitedWaitStepSeconds = 1;

    // "<.mcf file>[|<port>]"; see vzFg.h. The first creation opens the shared board.
    static std::unique_ptr<HalvRT5FrameGrabber> Create(std::string_view configuration);
    // Stops, frees the frame memory and gives the port back; the board stays open until the
    // library is unloaded.
    ~HalvRT5FrameGrabber();

    // Only while stopped; the width is raised to a multiple of 4.
    void setSize(int32_t& width, int32_t& height);
    void startGrab();
    void stopGrab();
    void wait(int32_t timeout_ms);
    Image takeImage();

    int32_t port() const { return port_; }
    // The board of the process, opened by the first creation and released at unload.
    static orv3d::driver::HalvRT5Board& SharedBoard();

private:
    HalvRT5FrameGrabber(orv3d::driver::HalvRT5Board& board, int32_t port);
    Cv5Grabber* runtimeLocked() const;
    int32_t getLocked(int parameter) const;
    void allocateLocked();
    void freeLocked();
    int64_t lastPictureNumber();

    orv3d::driver::HalvRT5Board& board_;
    const int32_t port_;
    Cv5Memory* memory_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t format_ = 0;
    int32_t bytes_per_pixel_ = 1;
    int32_t size_ = 0;
    int64_t last_ = 0; // the last picture a wait found
    bool grabbing_ = false;
    bool pending_ = false;
};

} // namespace vzfg
