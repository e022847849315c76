// Frames cut out of a stream buffer at their end markers and copied into blocks kept in a pool of
// the last frame size, each freed back to the pool with its frame.
#include "frame_assembly.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "acquire/error.h"
#include "drivers/grabber_buffer.h"

namespace orv3d::core::driver {

namespace {

// Blocks of the last frame size, kept for the next frames: a fresh allocation per frame costs
// more than the copy (the memory is new to the process each time).
class BlockPool {
public:
    // Gives a kept block only when the size matches exactly, otherwise a new one. The lock covers
    // just the list, so an allocation does not hold up other threads.
    std::unique_ptr<uint8_t[]> take(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            if (bytes == size_ && !free_.empty()) {
                auto block = std::move(free_.back());
                free_.pop_back();
                return block;
            }
        }
        return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]); // not zeroed: the copy fills it
    }
    // A block of another size empties the pool and makes its own size the kept one. Every block in
    // `free_` therefore has `size_` bytes, which take() relies on.
    void give(std::unique_ptr<uint8_t[]> block, size_t bytes) {
        std::lock_guard lock(mutex_);
        if (bytes != size_) {
            free_.clear();
            size_ = bytes;
        }
        // Keeps at most 64 MiB of idle blocks: with blocks of 10 MiB, six stay and a seventh is
        // freed. Blocks held by live frames do not count.
        if ((free_.size() + 1) * bytes <= kKeptBytes)
            free_.push_back(std::move(block));
    }

private:
    static constexpr size_t kKeptBytes = size_t{64} << 20;
    std::mutex mutex_;
    size_t size_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> free_;
};

// The pixels of one frame: the frame's release gives nothing back to any SDK, its block goes back
// to the pool.
class FrameBlock final : public orv3d::driver::BufferReleaseContext {
public:
    // `pool_` must stay declared before `bytes_`: members are initialised in declaration order,
    // and the block is taken through the pool pointer already moved into the member.
    FrameBlock(std::shared_ptr<BlockPool> pool, size_t bytes)
        : pool_(std::move(pool)), bytes_(pool_->take(bytes)), size_(bytes) {}
    ~FrameBlock() override { pool_->give(std::move(bytes_), size_); }
    uint8_t* data() { return bytes_.get(); }
    void giveBack(void*) override {}

private:
    std::shared_ptr<BlockPool> pool_; // outlives the driver while frames do
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

// Each factor is widened before multiplying, so that large buffers do not overflow 32 bits. Frame
// 2 with 5 rows of 1280 pixels at 2 bytes starts at byte 25600.
uint64_t FrameStart(const FrameLayout& l, int64_t k) {
    return static_cast<uint64_t>(k) * static_cast<uint64_t>(l.rows_per_frame) *
           static_cast<uint64_t>(l.width) * static_cast<uint64_t>(l.column_step);
}

bool IsEndMarker(const uint8_t* data, size_t size, const FrameLayout& l, int32_t k) {
    // Frame 0 starts at byte 0 whatever the row count, so only later frames need a known one.
    if (k > 0 && l.rows_per_frame <= 0)
        return false;
    const int32_t r = l.rows_per_frame;
    const int32_t rows = (r == 2 || r == 3 || r == 4) ? r : 5;
    const uint64_t row_bytes =
        static_cast<uint64_t>(l.width) * static_cast<uint64_t>(l.column_step);
    // A row shorter than four bytes cannot hold the marker word.
    if (row_bytes < 4)
        return false;
    const uint64_t start = FrameStart(l, k);
    for (int32_t row = 0; row < rows; ++row) {
        const uint64_t at = start + static_cast<uint64_t>(row) * row_bytes;
        // Checked before the bytes are read: a marker that would run past the end of the buffer
        // does not count as one.
        if (at + 4 > size)
            return false;
        const uint8_t* p = data + at;
        // Built byte by byte, so neither the host's byte order nor the alignment of the row
        // matters. The marker lies in memory as BB 44 00 00.
        const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (word != kEndMarker)
            return false;
    }
    return true;
}

} // namespace

// The scan stops at the first marker, so whatever follows it is neither queued nor counted as
// lost.
int32_t FramesBeforeEndMarker(const uint8_t* data, size_t size, const FrameLayout& layout,
                              bool& marker) {
    marker = false;
    for (int32_t k = 0; k < layout.frames_per_buffer; ++k)
        if (IsEndMarker(data, size, layout, k)) {
            marker = true;
            return k;
        }
    return layout.frames_per_buffer;
}

// Each frame before the marker ends up either queued or lost, and one lost frame does not stop
// those after it. The data is copied, so the queued frames do not depend on the buffer.
Assembly AssembleFrames(const uint8_t* data, size_t size, const FrameLayout& layout,
                        std::deque<orv3d::driver::FrameRef>& queue) {
    Assembly a;
    const int32_t frames = FramesBeforeEndMarker(data, size, layout, a.end_marker);
    // Keeps the division below defined when the layout gives no positive frame count. A height of
    // 20 with 4 frames per buffer gives 5 rows each.
    const int32_t per_buffer = layout.frames_per_buffer > 0 ? layout.frames_per_buffer : 1;
    const int32_t rows = layout.height / per_buffer;
    const uint64_t bytes = static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(rows) *
                           static_cast<uint64_t>(layout.column_step);
    for (int32_t i = 0; i < frames; ++i) {
        const uint64_t start = i == 0 ? 0 : FrameStart(layout, i);
        const bool cut = per_buffer == 1 || layout.rows_per_frame > 0;
        // Must come before the copy: it rules out negative sizes and reads past the buffer. When a
        // combined buffer arrives short, only the frames that do not fit are lost.
        if (!cut || layout.width <= 0 || rows <= 0 || start + bytes > size) {
            ++a.lost;
            continue;
        }
        // One pool for the whole process, made at the first frame. Every block shares its
        // ownership, so a frame released late still has a pool to return to.
        static const auto pool = std::make_shared<BlockPool>();
        auto block = std::make_unique<FrameBlock>(pool, bytes);
        std::memcpy(block->data(), data + start, bytes);
        orv3d::driver::BufferLayout l;
        // The pointer stays valid when `block` is moved into the wrapper below, since the move
        // hands over ownership without moving the pixels.
        l.data = block->data();
        l.width = layout.width;
        l.height = rows;
        l.planes = layout.planes;
        l.datatype = layout.datatype;
        l.column_step = layout.column_step;
        l.row_step = layout.row_step;
        l.plane_step = layout.plane_step;
        orv3d::driver::FrameRef frame;
        try {
            // The wrapper takes over the block. If it reports an error, the frame counts as lost
            // and the loop goes on with the next.
            frame.reset(orv3d::driver::WrapGrabberBuffer(std::move(block), nullptr, l));
        } catch (const orv3d::Error&) {
            ++a.lost;
            continue;
        }
        queue.push_back(std::move(frame));
        ++a.queued;
    }
    return a;
}

orv3d::core::Frame* HandOut(std::deque<orv3d::driver::FrameRef>& queue,
                            orv3d::core::FrameGrabber* owner) {
    // The queue must not be empty. Ownership passes from the queue's reference to the caller, so
    // popping the emptied reference does not free the frame.
    orv3d::core::Frame* frame = queue.front().release();
    queue.pop_front();
    orv3d_frame_set_fg_reference(frame, owner, nullptr);
    return frame;
}

} // namespace orv3d::core::driver
