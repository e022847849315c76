// The bulk read stream: two reads kept in flight, each completion handed to the assembler and
// the read resubmitted until the stream stops.
#include "assembler.h"
#include "optimized.h"
#include "ring.h"
#include "stream_state.h"
#include "streams.h"
#include "transfers.h"

#include "platform/debuglog.h"

namespace halvusb {

using platform::debug_printf;

namespace {

// Length of each read, 262144 bytes. Both data areas are allocated with kDataAreaSize, which must
// not be smaller than this.
constexpr uint32_t kBulkReadLength = 0x40000;
// One value for the whole driver, not one per handle: starting a bulk stream on any device changes
// it for all. It is atomic because completions read it while a start may be writing it.
std::atomic<uint32_t> g_packet_width{1024};

} // namespace

uint32_t packet_width() {
    return g_packet_width.load();
}

void set_packet_width(uint32_t width) {
    g_packet_width = width;
}

namespace {

// Declared ahead because a completion submits its own read again, and submit_read in turn installs
// that completion.
void submit_read(BulkState& bulk, int which);

// Takes one read off the count; the last access to the bulk state, since a stop that waits for
// the count frees it at once.
void read_back(BulkState& bulk, bool stopping) {
    bool idle;
    {
        std::lock_guard lock(bulk.m);
        idle = --bulk.in_flight == 0;
    }
    if (idle && stopping)
        bulk.stopped.set();
}

// Completion of either read, in three ways: a cancelled read is only counted off, a failed one
// ends the stream, and a good one is assembled and submitted again.
void ReadWriteComplete2(BulkState& bulk, int which, usb::Request& r) {
    Fs& fs = *bulk.fs;
    if (r.status == STATUS_CANCELLED) {
        read_back(bulk, fs.bulk_stop);
        return;
    }
    if (!nt_success(r.status) || static_cast<int32_t>(r.usbd_status) < 0) {
        debug_printf("HALVUSB: ReadWriteComplete2: BAD transfer status 0x%08X, %08X\n",
                     static_cast<uint32_t>(r.status), r.usbd_status);
        debug_printf("HALVUSB: ReadWriteComplete2: transfer length = %d\n",
                     static_cast<int>(r.actual_length));
        int32_t in_flight;
        {
            std::lock_guard lock(bulk.m);
            in_flight = bulk.in_flight;
        }
        debug_printf("HALVUSB: ReadWriteComplete2: Fs = %08X, isLast = %d, len = %d\n", 0u,
                     in_flight == 1 ? 1 : 0, static_cast<int>(r.actual_length));
        {
            // The stop flag and the empty marker are set under one hold of the ring lock, so
            // nobody taking that lock sees one without the other. bulk_running stays true, so the
            // handle cannot start a new bulk stream until StopBulkReadStream has run.
            std::lock_guard lock(fs.ring_lock);
            fs.bulk_stop = true;
            queue_empty_marker_locked(fs);
        }
        // The index of the other read is 1 - which. It is cancelled while this read is still
        // counted, because the count is what keeps a waiting stop from freeing the bulk state.
        bulk.device->usb->cancel(bulk.reads[1 - which]);
        read_back(bulk, true);
        return;
    }
    // Data arriving after a stop is dropped, and the read is not submitted again.
    if (!fs.bulk_stop) {
        ProcessSequencedPackets(fs, r.data, r.actual_length, r.actual_length / 512, packet_width());
        // Handed down again before this read is taken off, so the count never passes 0.
        submit_read(bulk, which);
    }
    read_back(bulk, fs.bulk_stop);
}

// Prepares one read from scratch, since the same request object is used again after each
// completion. Read 0 fills area_a and read 1 fills area_b, so the two never share memory.
void submit_read(BulkState& bulk, int which) {
    Fs& fs = *bulk.fs;
    auto& r = bulk.reads[which];
    r->kind = usb::Request::Kind::Bulk;
    r->endpoint = bulk.endpoint;
    r->in = true;
    r->data = which == 0 ? fs.area_a.address : fs.area_b.address;
    r->length = kBulkReadLength;
    r->status = STATUS_PENDING;
    r->usbd_status = 0;
    r->actual_length = 0;
    BulkState* b = &bulk;
    // The callback holds a plain pointer to the bulk state, which therefore has to outlive every
    // read in flight.
    r->complete = [b, which](usb::Request& done) { ReadWriteComplete2(*b, which, done); };
    {
        // Counted before the submission, because the completion may run before submit returns and
        // would otherwise take off a read that was never added.
        std::lock_guard lock(bulk.m);
        ++bulk.in_flight;
    }
    const NTSTATUS s = bulk.device->usb->submit(r);
    // A refused read is taken off the count again here, and the last one also sets the event that
    // StopBulkReadStream waits for.
    if (s != STATUS_PENDING && !nt_success(s)) {
        debug_printf(which == 0
                         ? "HALVUSB: OnReadWriteCommon2: SendIrpToLowerDriver returned %08X\n"
                         : "HALVUSB: OnReadWriteCommon2: SendIrpToLowerDriver B returned %08X\n",
                     static_cast<uint32_t>(s));
        bool idle;
        {
            std::lock_guard lock(bulk.m);
            idle = --bulk.in_flight == 0;
        }
        if (idle)
            bulk.stopped.set();
    }
}

} // namespace

NTSTATUS StartBulkReadStream(DeviceExtension& dev, Fs& fs, uint32_t frame_size) {
    if (fs.signature != kFsSignature)
        return STATUS_INVALID_PARAMETER;
    if (fs.bulk_running)
        return STATUS_INSUFFICIENT_RESOURCES;
    const Pipes pipes = dev.pipes_copy();
    // The iso_in entry may hold a bulk pipe as well; this stream accepts only that type.
    if (!pipes.iso_in || pipes.iso_in->type != usb::PipeType::Bulk || !dev.usb)
        return STATUS_INVALID_PARAMETER;
    // Without a known host controller entry the width falls back to 512.
    set_packet_width(dev.host_controller ? dev.host_controller->packet_size : 512);
    const NTSTATUS carved = carve_slots(fs, frame_size);
    if (!nt_success(carved))
        return carved;
    fs.area_a = allocate_physical(kDataAreaSize);
    fs.area_b = allocate_physical(kDataAreaSize);
    if (!fs.area_a.address || !fs.area_b.address) {
        free_physical(fs.area_a);
        free_physical(fs.area_b);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    fs.bulk = std::make_unique<BulkState>();
    fs.bulk->device = &dev;
    fs.bulk->fs = &fs;
    fs.bulk->endpoint = pipes.iso_in->endpoint;
    fs.bulk->reads = {std::make_shared<usb::Request>(), std::make_shared<usb::Request>()};
    // Cleared before the first submission; a completion that still saw it set would drop its data
    // and not submit again.
    fs.bulk_stop = false;
    {
        // The bulk stream does not wait for a frame start.
        std::lock_guard lock(fs.ring_lock);
        frame_start_locked(fs);
        fs.skip = false;
    }
    fs.bulk_running = true;
    submit_read(*fs.bulk, 0);
    submit_read(*fs.bulk, 1);
    return STATUS_SUCCESS;
}

// Does nothing unless a bulk stream was started, so it may be called twice. The flag keeps
// completions from submitting again, and the bulk state and data areas are freed only after the
// wait for the reads.
void StopBulkReadStream(DeviceExtension& dev, Fs& fs) {
    if (!fs.bulk_running || !fs.bulk)
        return;
    {
        std::lock_guard lock(fs.ring_lock);
        fs.bulk_stop = true;
    }
    BulkState& bulk = *fs.bulk;
    bool idle;
    {
        std::lock_guard lock(bulk.m);
        idle = bulk.in_flight == 0;
    }
    // The reads first get a chance to finish by themselves. Only after a timeout are both
    // cancelled, and then the wait has no limit, because their memory cannot be freed while they
    // are in flight.
    if (!idle && bulk.stopped.wait(500) == STATUS_TIMEOUT) {
        for (auto& r : bulk.reads)
            if (dev.usb)
                dev.usb->cancel(r);
        bulk.stopped.wait(kInfinite);
    }
    fs.bulk_running = false;
    {
        std::lock_guard lock(fs.ring_lock);
        // Releases the semaphore once without a new frame, so a thread waiting on it wakes up
        // instead of sitting out its timeout.
        fs.frame_semaphore->release();
    }
    fs.bulk.reset();
    free_physical(fs.area_a);
    free_physical(fs.area_b);
    if (dev.pipes_copy().iso_in)
        ResetPipe(dev, dev.pipes_copy().iso_in->endpoint);
}

} // namespace halvusb
