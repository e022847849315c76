#pragma once
// What every user of a BitFlow board does alike: the circular interface on an open board, its
// start and stop, the frame-size change around the ring, the thread that watches the ring for
// errors, and the close. The driver plug-in and the frame-grabber layer derive their grabbers
// from it.
//
// One thread calls the members; only the error watch runs on a thread of its own. The object owns
// the circular interface and closes the board when it goes.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/bitflow.h"

namespace orv3d::driver {

class BitflowAcquisition {
public:
    // The option of every ring control.
    static constexpr int kControlOption = 512;

    enum class FrameSizeResult {
        Done,
        Refused,     // the board kept its previous frame size
        SetupFailed, // the ring could not be set up again
    };

    BitflowAcquisition(int32_t buffers, int32_t error_mode)
        : buffers_(buffers), error_mode_(error_mode) {}
    // Ends the error watch and closes the board, if that has not happened yet.
    virtual ~BitflowAcquisition();
    BitflowAcquisition(const BitflowAcquisition&) = delete;
    BitflowAcquisition& operator=(const BitflowAcquisition&) = delete;

    // Starts and stops the ring; 0, or BFException from the SDK.
    int32_t startAcquisition();
    int32_t stopAcquisition();

    int32_t buffers() const { return buffers_; }
    int32_t errorMode() const { return error_mode_; }

protected:
    // Takes over an open board whose ring is set up: the SDK's waits get no time limit and the
    // error watch starts.
    void attach(std::unique_ptr<bitflow::CircularInterface> ring);
    bool attached() const { return ring_ != nullptr; }
    bitflow::CircularInterface& ring() { return *ring_; }

    // Asks the board for a new acquisition frame size: the ring (if it is set up) is cleaned up,
    // the size is asked for, a refused size gives the previous one back, and the ring is set up
    // again in either case. The acquisition is left stopped.
    FrameSizeResult changeFrameSize(uint32_t width, uint32_t height);

    // Ends the error watch: the ring is cleaned up (which ends the watch's wait) and the thread
    // joined.
    void endErrorWatch();
    // Closes the board and deletes the circular interface.
    void closeBoard();

private:
    // The body of the error-watch thread: shows the first ring error, following the ring through
    // size changes until the watch is ended.
    void watchErrors();
    void ringSetUp();

    std::unique_ptr<bitflow::CircularInterface> ring_;
    const int32_t buffers_;
    const int32_t error_mode_;
    std::mutex watch_mutex_;
    std::condition_variable watch_cv_;
    uint64_t setups_ = 0;
    bool stop_ = false;
    std::thread watcher_;
};

} // namespace orv3d::driver
