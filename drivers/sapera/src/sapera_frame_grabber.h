#pragma once
// The handle of sapera.fgd: a Sapera acquisition that owns a ring of buffers with a trash
// buffer and a transfer into it; filled buffers are wrapped as frames without copying.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "acquire/frame.h"
#include "drivers/frame_ref.h"
#include "platform/sapera.h"

namespace orv3d::core::driver {

class SaperaFrameGrabber : public sapera::SapAcquisition {
public:
    // What wait throws when no frame came in time.
    class TimeOutException {};

    static constexpr int32_t kDefaultBuffers = 10;

    static std::unique_ptr<SaperaFrameGrabber> Open(orv3d::core::FrameGrabber* owner,
                                                    std::string_view text);
    ~SaperaFrameGrabber() override;

    void grab();
    void freeze();
    void wait(uint32_t timeout_ms);
    orv3d::core::Frame* getFrame();
    int32_t lostFrames() const { return lost_.load(std::memory_order_relaxed); }
    void reconfig(std::string_view text);

    // The server named by the text, or the one its serveridx chooses.
    static std::string chooseServer(std::string_view text);
    // The ring size: nbuffers by strict conversion, 10 when absent or not a number.
    static int32_t bufferCount(std::string_view text);

private:
    SaperaFrameGrabber(orv3d::core::FrameGrabber* owner, const std::string& server, int device,
                       int32_t buffers, const char* config_file);
    static void onTransfer(sapera::SapXferCallbackInfo* info);
    orv3d::core::Frame* buildFrame(int index);
    void applyParameters(std::string_view text);
    void createRing();

    orv3d::core::FrameGrabber* owner_;
    std::unique_ptr<sapera::SapBufferWithTrash> buffers_;
    orv3d::driver::DriverFrameQueue queue_;
    std::unique_ptr<sapera::SapAcqToBuf> transfer_;
    std::atomic<int32_t> lost_{0};
};

} // namespace orv3d::core::driver
