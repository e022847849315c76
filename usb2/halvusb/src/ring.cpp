// The frame ring: slots carved from the buffers, frames started, completed, lost and abandoned,
// events waited for or tested, slots released, and the statistics.
#include "ring.h"

#include "buffers.h"

#include "platform/debuglog.h"
#include "platform/wdm/hal.h"

namespace halvusb {

using platform::debug_printf;

namespace {

uint32_t next_slot(const Fs& fs, uint32_t slot) {
    return fs.nr_frames == 0 ? 0 : (slot + 1) % fs.nr_frames;
}

// Ring positions wrap at the ring's whole size: a slot taken back while a caller is between
// wait and read keeps its marked entry, so the ring may hold one entry more than there are slots
// for each such caller, and empty markers come on top.
uint32_t next_position(uint32_t pos) {
    return (pos + 1) % kMaxSlots;
}

int32_t filled_count_locked(const Fs& fs) {
    int32_t n = 0;
    for (uint32_t i = 0; i < fs.nr_frames; ++i)
        n += fs.slots[i].filled ? 1 : 0;
    return n;
}

void release_semaphore(Fs& fs) {
    // A release past the limit is ignored: the ring then holds more entries than counts.
    fs.frame_semaphore->release();
}

// Ring entries besides slot indexes: the empty marker, and an entry whose slot the producer took
// back while a caller was between its semaphore wait and its ring read.
constexpr int32_t kEmptyEntry = -1;
constexpr int32_t kTakenBackEntry = -2;

constexpr UsbFrameEvent state_event(int32_t state) {
    return {state, -1, -1, -1, 0};
}

// Takes the entry at the read position; the caller has taken one semaphore count.
UsbFrameEvent take_entry(Fs& fs) {
    std::lock_guard lock(fs.ring_lock);
    UsbFrameEvent e{};
    const int32_t entry = fs.ring[fs.read_pos];
    if (entry != kTakenBackEntry && (entry < 0 || static_cast<uint32_t>(entry) >= fs.nr_frames)) {
        e = state_event(kFrameEmpty);
    } else if (entry != kTakenBackEntry && fs.slots[entry].filled) {
        const FrameRecord& slot = fs.slots[entry];
        e = {entry, static_cast<int32_t>(slot.picture), static_cast<int32_t>(slot.length),
             filled_count_locked(fs), slot.time};
    } else {
        debug_printf("HALVUSB: BUFFER LOST: RD = %d, WR = %d\n", fs.read_pos, fs.write_pos);
        e = {kFrameLost, -1, -1, filled_count_locked(fs), 0xFFFFFFFFu};
    }
    if (fs.queued > 0) {
        fs.read_pos = next_position(fs.read_pos);
        --fs.queued;
    }
    return e;
}

} // namespace

bool any_stream_running(const Fs& fs) {
    return fs.stream_running.load() || fs.bulk_running.load();
}

NTSTATUS carve_slots(Fs& fs, uint32_t frame_size) {
    if (frame_size == 0)
        return STATUS_INVALID_PARAMETER;
    std::lock_guard lock(fs.ring_lock);
    fs.nr_frames = 0;
    // Every record in use is carved, so a buffer freed in the middle does not hide the last one.
    for (uint32_t b = 0; b < kMaxBuffers; ++b) {
        KBuffer& record = fs.buffers[b];
        if (!record.in_use())
            continue;
        for (uint32_t k = 0; k < record.size / frame_size; ++k) {
            if (fs.nr_frames == kMaxSlots) {
                fs.nr_frames = 0;
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            if (!nt_success(InitializeImageBuffer(fs.slots[fs.nr_frames], record, frame_size,
                                                  k * frame_size)))
                break;
            ++fs.nr_frames;
        }
    }
    fs.max_frame_length = frame_size;
    fs.frames_remaining = -1;
    fs.act_frame = 0;
    fs.act_len = 0;
    fs.iso_buf_pnt = fs.nr_frames ? fs.slots[0].system : nullptr;
    fs.lost_frames = 0;
    fs.no_free_slot = 0;
    if (fs.nr_frames == 0)
        return STATUS_INSUFFICIENT_RESOURCES;
    fs.read_pos = fs.write_pos = 0;
    fs.queued = 0;
    fs.picture_counter = 0;
    // The semaphore was made at the open; waiters may sit on it, so only its count is drained.
    while (fs.frame_semaphore->wait(0) == STATUS_SUCCESS) {
    }
    fs.lost_countable = false;
    fs.skip = true;
    fs.packet_addresses.fill(nullptr);
    fs.pkt_pos = 0;
    fs.last_pos = -1;
    return STATUS_SUCCESS;
}

bool frame_start_locked(Fs& fs) {
    if (fs.nr_frames == 0)
        return false;
    fs.iso_buf_pnt = fs.slots[fs.act_frame].system;
    fs.act_len = 0;
    for (uint32_t n = 0; n < fs.nr_frames && fs.slots[fs.act_frame].filled; ++n)
        fs.act_frame = next_slot(fs, fs.act_frame);
    fs.iso_buf_pnt = fs.slots[fs.act_frame].system;
    if (fs.slots[fs.act_frame].filled) {
        debug_printf("NO FREE BUFFER %d, %d\n", fs.frame_semaphore->read_state(), fs.queued);
        ++fs.no_free_slot;
        const int32_t oldest = fs.queued > 0 ? fs.ring[fs.read_pos] : -1;
        if (oldest < 0 || static_cast<uint32_t>(oldest) >= fs.nr_frames) {
            // Nothing queued to take back (the caller holds every slot) or the oldest entry is
            // an empty marker: the new frame is dropped; it still takes its picture number.
            ++fs.picture_counter;
            fs.skip = true;
            fs.lost_countable = false;
            return false;
        }
        if (fs.frame_semaphore->read_state() == fs.queued &&
            fs.frame_semaphore->wait(0) == STATUS_SUCCESS) {
            fs.read_pos = next_position(fs.read_pos);
            --fs.queued;
        } else {
            // A caller has taken a count but not yet its entry: it will receive -2. The entry
            // itself is marked, so that the slot's next frame is not delivered twice.
            fs.slots[oldest].filled = false;
            fs.ring[fs.read_pos] = kTakenBackEntry;
        }
        while (fs.act_frame != static_cast<uint32_t>(oldest))
            fs.act_frame = next_slot(fs, fs.act_frame);
        fs.iso_buf_pnt = fs.slots[fs.act_frame].system;
    }
    fs.skip = false;
    fs.lost_countable = false;
    return true;
}

void frame_complete_locked(Fs& fs, uint32_t last_bytes) {
    uint64_t frequency = 0;
    const uint64_t counter = query_performance_counter(&frequency);
    FrameRecord& slot = fs.slots[fs.act_frame];
    slot.filled = true;
    slot.picture = fs.picture_counter;
    slot.length = fs.act_len + last_bytes;
    const uint64_t micros =
        counter / frequency * 1'000'000 + counter % frequency * 1'000'000 / frequency;
    slot.time = static_cast<uint32_t>(micros);
    fs.ring[fs.write_pos] = static_cast<int32_t>(fs.act_frame);
    fs.write_pos = next_position(fs.write_pos);
    ++fs.queued;
    release_semaphore(fs);
    fs.act_frame = next_slot(fs, fs.act_frame);
    fs.iso_buf_pnt = fs.slots[fs.act_frame].system;
    fs.act_len = 0;
    ++fs.picture_counter;
    fs.skip = true;
    fs.lost_countable = true;
    if (fs.frames_remaining > 0)
        --fs.frames_remaining;
}

void lose_frame_locked(Fs& fs, bool at_frame_end) {
    fs.skip = true;
    // A frame lost before its end arrived: that end belongs to it and counts nothing more.
    fs.lost_countable = at_frame_end;
    ++fs.picture_counter;
    ++fs.lost_frames;
}

void abandon_frame_locked(Fs& fs) {
    if (fs.nr_frames)
        fs.iso_buf_pnt = fs.slots[fs.act_frame].system;
    fs.act_len = 0;
    ++fs.picture_counter;
    fs.lost_countable = false;
    fs.packet_addresses.fill(nullptr);
    fs.pkt_pos = 0;
    fs.last_pos = -1;
    fs.skip = true;
}

void queue_empty_marker_locked(Fs& fs) {
    if (fs.queued >= static_cast<int32_t>(kMaxSlots))
        return; // a full ring keeps its frames
    fs.ring[fs.write_pos] = kEmptyEntry;
    fs.write_pos = next_position(fs.write_pos);
    ++fs.queued;
    release_semaphore(fs);
}

UsbFrameEvent wait_for_event(Fs& fs, bool* waited) {
    *waited = false;
    if (!any_stream_running(fs))
        return state_event(kNoStream);
    *waited = true;
    const NTSTATUS s = fs.frame_semaphore->wait(fs.timeout_ms.load());
    if (!any_stream_running(fs))
        return state_event(kNoStream);
    if (s == STATUS_TIMEOUT)
        return state_event(kFrameTimeout);
    return take_entry(fs);
}

UsbFrameEvent test_for_event(Fs& fs) {
    if (fs.bulk_stop.load())
        return state_event(kFrameEmpty);
    if (!any_stream_running(fs))
        return state_event(kNoStream);
    if (fs.frame_semaphore->read_state() == 0)
        return state_event(kFrameTimeout);
    if (fs.frame_semaphore->wait(0) == STATUS_TIMEOUT)
        return state_event(kFrameTimeout);
    if (!any_stream_running(fs)) {
        std::lock_guard lock(fs.ring_lock);
        return {static_cast<int32_t>(fs.act_frame), 0, 0, 0, 0};
    }
    return take_entry(fs);
}

void release_slot(Fs& fs, uint32_t index) {
    std::lock_guard lock(fs.ring_lock);
    if (index < fs.nr_frames)
        fs.slots[index].filled = false;
}

void post_empty_event(Fs& fs) {
    std::lock_guard lock(fs.ring_lock);
    queue_empty_marker_locked(fs);
}

Statistics statistics(Fs& fs) {
    std::lock_guard lock(fs.ring_lock);
    return {fs.picture_counter, fs.lost_frames, fs.no_free_slot, static_cast<uint32_t>(fs.queued),
            0};
}

} // namespace halvusb
