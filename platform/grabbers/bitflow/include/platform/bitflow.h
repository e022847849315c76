#pragma once
// Our layer for the BitFlow SDK: a buffer interface that opens a board and answers inquiries, a
// circular interface that runs a ring of buffers on it, and the camera interface's frame-size
// call. Failures of the interfaces throw BFException with the SDK's error number; the
// frame-size call returns non-zero instead. Boards are simulated (see bitflow_sim.h).
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/export.h"

namespace bitflow {

using BoardHandle = int32_t;

// Error numbers.
inline constexpr int ErrBoardNotFound = 2;
inline constexpr int ErrBoardBusy = 3;
inline constexpr int ErrNotOpen = 4;
inline constexpr int ErrBadArgument = 5;
inline constexpr int ErrNotSetUp = 6;
inline constexpr int ErrRingError = 113;    // what cirErrorWait returns for a ring error
inline constexpr int ErrTimeout = 221;      // waitDoneFrame's time-out
inline constexpr int ErrRingOverflow = 310; // the ring had no free buffer (error mode stop)

// Inquiries.
inline constexpr uint32_t InqXSize = 0x10001;
inline constexpr uint32_t InqYSize = 0x10002;
inline constexpr uint32_t InqBytesPerPixel = 0x10005;
inline constexpr uint32_t InqBitDepth = 0x1000D;

inline constexpr int ErrorModeStop = 0;
inline constexpr int ErrorModeIgnore = 3;
inline constexpr int CirStart = 0;
inline constexpr int CirStop = 1;
inline constexpr uint32_t InfiniteTimeout = 0xFFFFFFFF;
inline constexpr uint32_t OpenModeDefault = 0;

class VZ_EXPORT BFException : public std::exception {
public:
    BFException(int error_number, std::string text);
    int getErrorNumber() const { return number_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    int number_;
    std::string text_;
};

struct BufferHandle {
    void* address = nullptr;
    int buffer_number = -1;
};

struct RingState;

class VZ_EXPORT BufferInterface {
public:
    BufferInterface();
    virtual ~BufferInterface();
    BufferInterface(const BufferInterface&) = delete;
    BufferInterface& operator=(const BufferInterface&) = delete;

    void open(int board, uint32_t mode);
    void close();
    bool isOpen() const;
    BoardHandle getBoardHandle() const;
    uint32_t getBrdInfo(uint32_t inquiry) const;
    // Shows the SDK's message for an error number to the operator.
    static void showError(int error_number);

protected:
    std::shared_ptr<RingState> state_;
};

class VZ_EXPORT CircularInterface : public BufferInterface {
public:
    CircularInterface() = default;
    // Opens the board (mode OpenModeDefault) and sets its ring up in one step; throws as open
    // and setup do, leaving the board closed.
    CircularInterface(int board, int buffers, int error_mode, int option);
    ~CircularInterface() override;

    void setup(int buffers, int error_mode, int option);
    // Ends acquisition, frees the ring and wakes cirErrorWait.
    void cleanup();
    bool isSetup() const;
    void setTimeout(uint32_t ms);
    void cirControl(int command, int mode);
    // Waits up to ms (InfiniteTimeout: no limit) for the next done buffer. 0 and the buffer;
    // non-zero when the ring went away meanwhile; BFException(ErrTimeout) after the time-out.
    // A done buffer is held until setBufferStatus(number, 0).
    int waitDoneFrame(uint32_t ms, BufferHandle* out);
    void setBufferStatus(int buffer_number, int status);
    // Blocks until the ring reports an error (ErrRingError) or is cleaned up (0).
    int cirErrorWait();
    int getCirError() const;
};

// The camera interface: the acquisition frame size of an open board; 0 when set.
VZ_EXPORT int CiAqFrameSize(BoardHandle board, uint32_t width, uint32_t height, uint32_t option);

} // namespace bitflow
