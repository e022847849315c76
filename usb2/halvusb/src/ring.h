#pragma once
// The frame ring: producer steps (called under the ring lock by the stream code) and the
// consumer's requests.
#include "driver.h"

namespace halvusb {

// Carves the slots for a stream start and resets the ring. A frame size of 0 is refused.
NTSTATUS carve_slots(Fs& fs, uint32_t frame_size);

// Producer steps; the caller holds fs.ring_lock.
// Frame start: finds the slot for the next frame. False when the new frame has to be dropped
// (every slot is held by the caller and nothing queued can be taken back).
bool frame_start_locked(Fs& fs);
void frame_complete_locked(Fs& fs, uint32_t last_bytes);
// Counted as lost; the next frame waits for its start.
void lose_frame_locked(Fs& fs, bool at_frame_end);
void abandon_frame_locked(Fs& fs); // takes a picture number only
void queue_empty_marker_locked(Fs& fs);

bool any_stream_running(const Fs& fs);

// Consumer requests.
UsbFrameEvent wait_for_event(Fs& fs, bool* waited);
UsbFrameEvent test_for_event(Fs& fs);
void release_slot(Fs& fs, uint32_t index);
void post_empty_event(Fs& fs);
Statistics statistics(Fs& fs);

} // namespace halvusb
