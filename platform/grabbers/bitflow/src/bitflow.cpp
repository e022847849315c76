// The simulated BitFlow boards: one process-wide state under one lock.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/bitflow.h"
#include "platform/bitflow_sim.h"
#include "platform/clock.h"
#include "platform/debuglog.h"

namespace bitflow {

using platform::grabbers::FramePacer;
using platform::grabbers::FrameTarget;

namespace {

// Simulates frame grabber boards that write frames into a ring of buffers. A caller opens a board,
// requests the frame size, sets the ring up and starts it; a pacer then calls Fill, which writes
// the next buffer and queues its index, and waitDoneFrame hands that index out. The buffer stays
// held until setBufferStatus frees it. Boards, rings and the test record share one mutex, and one
// condition variable wakes frame waits and error waits alike. Cleaning a ring up bumps its
// generation, which ends both waits.
struct Board {
    bool open = false;
    uint32_t width = 640;
    uint32_t height = 480;
};

// The mutex guards the fields of each RingState as well, because Fill changes them while callers
// read or wait.
struct Global {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Board> boards;
    int board_count = 2;
    int bytes_per_pixel = 1;
    int bit_depth = 8;
    uint32_t max_width = 8192;
    uint32_t max_height = 8192;
    sim::Record record;
    std::set<RingState*> rings; // the set-up rings
};

// Made on first use and not deleted, so an interface destroyed during process exit still finds the
// mutex.
Global& G() {
    static Global* g = new Global;
    return *g;
}

platform::grabbers::SimBoardControl& C() {
    static auto* control = new platform::grabbers::SimBoardControl;
    return *control;
}

struct Slot {
    std::unique_ptr<uint8_t[]> memory;
    // Held covers the fill, the time in the done queue and the time with the caller, up to
    // setBufferStatus.
    int status = 0; // 0 free, 1 held
};

} // namespace

// The interface owns this through a shared_ptr, while G().rings and the pacer's callback hold bare
// pointers; cleanup has to drop both before the state goes.
struct RingState {
    int board = -1;
    bool setup = false;
    int error_mode = ErrorModeIgnore;
    uint32_t timeout = InfiniteTimeout;
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<uint8_t[]>> retired; // a cleaned ring's memory frames may show
    // Indices of filled slots that waitDoneFrame has not taken yet, oldest first.
    std::deque<int> done;
    // The slot the next frame tries. A missed frame leaves it in place, so the frame after that
    // tries the same slot.
    size_t cursor = 0;
    bool acquiring = false;
    int ring_error = 0;
    uint64_t generation = 0; // bumped by each cleanup, so that waits see the ring go
    std::unique_ptr<FramePacer> pacer;
};

namespace {

// Claims a slot under the lock, fills it without the lock, then queues it under the lock again.
// With two buffers and none given back, frames one and two take slots 0 and 1; the third finds
// slot 0 held and is missed or, in stop mode, ends the acquisition with ErrRingOverflow.
void Fill(RingState* r, uint64_t number) {
    std::unique_lock<std::mutex> lock(G().mutex);
    if (!r->setup || !r->acquiring || r->slots.empty())
        return;
    Slot& slot = r->slots[r->cursor];
    if (slot.status != 0) {
        if (r->error_mode == ErrorModeStop) {
            r->acquiring = false;
            r->ring_error = ErrRingOverflow;
            G().changed.notify_all();
        }
        return; // ignore mode: the frame is missed
    }
    // Marked before the lock is dropped, so that a cleanup during the fill retires this memory
    // instead of freeing it while it is written.
    slot.status = 1;
    const int bytes = G().bytes_per_pixel;
    const Board& b = G().boards[r->board];
    // Above 2 bytes a pixel is three one-byte samples, otherwise one sample of 1 or 2 bytes. A row
    // of 640 pixels at 3 bytes takes 1920 bytes.
    const int samples = bytes > 2 ? 3 : 1;
    FrameTarget target{slot.memory.get(),          static_cast<int>(b.width),
                       static_cast<int>(b.height), static_cast<int64_t>(b.width) * bytes,
                       bytes > 2 ? 1 : bytes,      samples};
    const int number_in_ring = static_cast<int>(r->cursor);
    r->cursor = (r->cursor + 1) % r->slots.size();
    const uint64_t generation = r->generation;
    lock.unlock();
    C().frameSource()->fill(target, number);
    lock.lock();
    // A cleanup during the fill has emptied the slots, so the index would be stale. The generation
    // shows this even if the ring has been set up again since, which the setup flag would not.
    if (r->generation == generation) {
        r->done.push_back(number_in_ring);
        ++G().record.held_buffers;
    }
    G().changed.notify_all();
}

} // namespace

BFException::BFException(int error_number, std::string text)
    : number_(error_number), text_(std::move(text)) {}

BufferInterface::BufferInterface() : state_(std::make_shared<RingState>()) {}

BufferInterface::~BufferInterface() {
    close();
}

// An interface holds one board and a board has one holder; breaking either rule throws
// ErrBoardBusy. The checks come before any change, so a failed open leaves no trace in the counts.
void BufferInterface::open(int board, uint32_t mode) {
    if (auto code = C().takeFailure("open"))
        throw BFException(*code, "Cannot open the board");
    std::lock_guard<std::mutex> lock(G().mutex);
    if (state_->board >= 0)
        throw BFException(ErrBoardBusy, "The interface has a board open already");
    if (board < 0 || board >= G().board_count)
        throw BFException(ErrBoardNotFound, "No such board");
    Board& b = G().boards[board];
    if (b.open)
        throw BFException(ErrBoardBusy, "The board is open already");
    b.open = true;
    state_->board = board;
    ++G().record.open_boards;
    G().record.last_open_mode = mode;
}

void BufferInterface::close() {
    // The ring goes first and outside the lock, since cleanup takes the same mutex. When
    // ~BufferInterface calls this, the derived part is already gone and the cast gives null, so
    // ~CircularInterface has to clean up by itself.
    if (auto* circular = dynamic_cast<CircularInterface*>(this))
        circular->cleanup();
    std::lock_guard<std::mutex> lock(G().mutex);
    // Lets close run twice, as when the destructor follows an explicit close, without counting the
    // board down again.
    if (state_->board < 0)
        return;
    G().boards[state_->board].open = false;
    state_->board = -1;
    --G().record.open_boards;
}

bool BufferInterface::isOpen() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->board >= 0;
}

BoardHandle BufferInterface::getBoardHandle() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->board;
}

uint32_t BufferInterface::getBrdInfo(uint32_t inquiry) const {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (state_->board < 0)
        throw BFException(ErrNotOpen, "The board is not open");
    const Board& b = G().boards[state_->board];
    switch (inquiry) {
    case InqXSize:
        return b.width;
    case InqYSize:
        return b.height;
    case InqBytesPerPixel:
        return static_cast<uint32_t>(G().bytes_per_pixel);
    case InqBitDepth:
        return static_cast<uint32_t>(G().bit_depth);
    default:
        throw BFException(ErrBadArgument, "Unknown inquiry");
    }
}

void BufferInterface::showError(int error_number) {
    platform::debug_printf("BitFlow error %d\n", error_number);
    std::lock_guard<std::mutex> lock(G().mutex);
    G().record.shown_errors.push_back(error_number);
}

CircularInterface::CircularInterface(int board, int buffers, int error_mode, int option) {
    open(board, OpenModeDefault);
    try {
        setup(buffers, error_mode, option);
    } catch (...) {
        // ~CircularInterface does not run when its constructor throws. Here the object still has
        // its full type, so close reaches cleanup as well as the board.
        close();
        throw;
    }
}

CircularInterface::~CircularInterface() {
    cleanup();
}

void CircularInterface::setup(int buffers, int error_mode, int option) {
    if (auto code = C().takeFailure("setup"))
        throw BFException(*code, "Cannot set the ring up");
    std::lock_guard<std::mutex> lock(G().mutex);
    RingState* r = state_.get();
    if (r->board < 0)
        throw BFException(ErrNotOpen, "The board is not open");
    // A ring must be cleaned up before it can be set up anew.
    if (r->setup || buffers < 1)
        throw BFException(ErrBadArgument, "Bad ring set-up");
    const Board& b = G().boards[r->board];
    // The buffers are sized once, from the board's frame size and the pixel format at this moment:
    // 640 x 480 at 1 byte gives 307200 bytes each. Both settings therefore belong before the
    // set-up.
    const size_t bytes = static_cast<size_t>(b.width) * b.height * G().bytes_per_pixel;
    r->slots.clear();
    for (int i = 0; i < buffers; ++i)
        r->slots.push_back(Slot{std::make_unique<uint8_t[]>(bytes), 0});
    r->error_mode = error_mode;
    r->cursor = 0;
    r->ring_error = 0;
    r->acquiring = false;
    r->setup = true;
    G().rings.insert(r);
    r->pacer = std::make_unique<FramePacer>(C(), "bitflow-dma", [r](uint64_t n) { Fill(r, n); });
    G().record.last_setup = {buffers, error_mode, option};
    ++G().record.setups;
}

// Ends the ring and wakes its waiters; on a ring that is not set up it does nothing, so close and
// the destructor may both call it.
void CircularInterface::cleanup() {
    std::unique_ptr<FramePacer> pacer;
    {
        std::lock_guard<std::mutex> lock(G().mutex);
        RingState* r = state_.get();
        if (!r->setup)
            return;
        r->setup = false;
        r->acquiring = false;
        ++r->generation;
        G().rings.erase(r);
        // Held slots may still be read by a caller or written by Fill, so their memory moves to
        // retired and lives as long as the state. Free slots lose theirs with the clear below.
        for (Slot& s : r->slots)
            if (s.status != 0)
                r->retired.push_back(std::move(s.memory));
        // held_buffers counts frames queued but not taken, so only the leftover queue is
        // subtracted.
        G().record.held_buffers -= static_cast<int>(r->done.size());
        r->done.clear();
        r->slots.clear();
        pacer = std::move(r->pacer);
        G().changed.notify_all();
    }
    // Done after the lock is released: Fill needs the mutex, so waiting here for a running
    // callback with the lock held would never end.
    pacer.reset();
}

bool CircularInterface::isSetup() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->setup;
}

void CircularInterface::setTimeout(uint32_t ms) {
    std::lock_guard<std::mutex> lock(G().mutex);
    state_->timeout = ms;
    G().record.last_timeout = ms;
}

void CircularInterface::cirControl(int command, int option) {
    if (auto code = C().takeFailure("cirControl"))
        throw BFException(*code, "Ring control refused");
    std::lock_guard<std::mutex> lock(G().mutex);
    // Recorded before the checks, so a test also sees commands that are then refused, though not
    // those stopped by an injected failure.
    G().record.last_control_command = command;
    G().record.last_control_option = option;
    RingState* r = state_.get();
    if (!r->setup)
        throw BFException(ErrNotSetUp, "The ring is not set up");
    if (command == CirStart) {
        r->acquiring = true;
        r->pacer->start();
    } else if (command == CirStop) {
        r->acquiring = false;
        r->pacer->stop();
    } else {
        throw BFException(ErrBadArgument, "Unknown ring command");
    }
}

// Takes the oldest done frame. A time-out throws, while a ring that is missing or cleaned up
// during the wait returns ErrNotSetUp; the two injection names let tests reach both styles of
// failure.
int CircularInterface::waitDoneFrame(uint32_t ms, BufferHandle* out) {
    if (auto code = C().takeFailure("waitDoneFrame"))
        throw BFException(*code, "Wait failed");
    if (auto code = C().takeFailure("waitDoneFrame:result"))
        return *code;
    std::unique_lock<std::mutex> lock(G().mutex);
    RingState* r = state_.get();
    if (!r->setup)
        return ErrNotSetUp;
    const uint64_t generation = r->generation;
    auto ready = [&] { return !r->done.empty() || r->generation != generation; };
    if (ms == InfiniteTimeout)
        G().changed.wait(lock, ready);
    else if (!platform::clock::wait_for(lock, G().changed, ms, ready))
        throw BFException(ErrTimeout, "Timeout waiting for a frame");
    if (r->generation != generation)
        return ErrNotSetUp;
    // Leaving the queue does not free the slot: its status stays 1 until the caller gives it back.
    // With a null out the index is lost to the caller.
    const int n = r->done.front();
    r->done.pop_front();
    --G().record.held_buffers;
    if (out != nullptr) {
        out->address = r->slots[static_cast<size_t>(n)].memory.get();
        out->buffer_number = n;
    }
    return 0;
}

void CircularInterface::setBufferStatus(int buffer_number, int status) {
    std::lock_guard<std::mutex> lock(G().mutex);
    RingState* r = state_.get();
    // After a cleanup there are no slots, so a buffer given back late ends here.
    if (buffer_number < 0 || buffer_number >= static_cast<int>(r->slots.size()))
        return;
    r->slots[static_cast<size_t>(buffer_number)].status = status;
}

// Blocks without limit until the ring has an error or is cleaned up. An error raised earlier
// returns at once, because ring_error stays set until the next set-up; a cleanup wins over an
// error and gives 0.
int CircularInterface::cirErrorWait() {
    std::unique_lock<std::mutex> lock(G().mutex);
    RingState* r = state_.get();
    if (!r->setup)
        return 0;
    const uint64_t generation = r->generation;
    G().changed.wait(lock, [&] { return r->ring_error != 0 || r->generation != generation; });
    return r->generation == generation ? ErrRingError : 0;
}

int CircularInterface::getCirError() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->ring_error;
}

int CiAqFrameSize(BoardHandle board, uint32_t width, uint32_t height, uint32_t) {
    if (auto code = C().takeFailure("CiAqFrameSize"))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    // Refused sizes are recorded too.
    G().record.frame_size_requests.emplace_back(width, height);
    auto it = G().boards.find(board);
    if (it == G().boards.end() || !it->second.open)
        return ErrNotOpen;
    // Widths go in steps of 8: 64 passes, 60 leaves a remainder of 4 and is refused. A refusal
    // keeps the former size.
    if (width < 8 || width % 8 != 0 || width > G().max_width || height < 1 ||
        height > G().max_height)
        return ErrBadArgument;
    it->second.width = width;
    it->second.height = height;
    return 0;
}

namespace sim {

platform::grabbers::SimBoardControl& Control() {
    return C();
}

void Reset() {
    C().reset();
    std::lock_guard<std::mutex> lock(G().mutex);
    for (auto& [n, b] : G().boards) {
        b.width = 640;
        b.height = 480;
    }
    G().bytes_per_pixel = 1;
    G().bit_depth = 8;
    G().max_width = 8192;
    G().max_height = 8192;
    // Interfaces that are still alive will count these two down later, so they survive the reset;
    // zeroing them would drive them negative.
    const int open = G().record.open_boards;
    const int held = G().record.held_buffers;
    G().record = Record{};
    G().record.open_boards = open;
    G().record.held_buffers = held;
}

void SetPixelFormat(int bytes_per_pixel, int bit_depth) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().bytes_per_pixel = bytes_per_pixel;
    G().bit_depth = bit_depth;
}

void SetMaxSize(uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().max_width = width;
    G().max_height = height;
}

// Wakes cirErrorWait on each set-up ring but leaves acquisition running, unlike an overflow in
// stop mode.
void RaiseRingError(int error_number) {
    std::lock_guard<std::mutex> lock(G().mutex);
    for (RingState* r : G().rings)
        r->ring_error = error_number;
    G().changed.notify_all();
}

std::vector<const void*> RingBuffers() {
    std::lock_guard<std::mutex> lock(G().mutex);
    std::vector<const void*> buffers;
    for (const RingState* r : G().rings)
        for (const Slot& slot : r->slots)
            buffers.push_back(slot.memory.get());
    return buffers;
}

Record Inspect() {
    std::lock_guard<std::mutex> lock(G().mutex);
    Record r = G().record;
    // The size reported is that of board 0, whichever board the test uses.
    r.width = G().boards[0].width;
    r.height = G().boards[0].height;
    return r;
}

} // namespace sim
} // namespace bitflow
