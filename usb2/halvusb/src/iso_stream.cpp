// The standard isochronous stream: transfers on one or two pipes, each completion's packets
// handed to the assembler and the transfer handed down again.
#include "assembler.h"
#include "optimized.h"
#include "ring.h"
#include "stream_state.h"
#include "streams.h"

#include "platform/debuglog.h"

namespace halvusb {

using platform::debug_output;
using platform::debug_printf;

namespace {

// With a maximum packet size of 1024 a transfer's buffer is 16 * 1024 = 16384 bytes. Having
// several transfers out keeps the pipe supplied while one of them is being processed.
constexpr uint32_t kPacketsPerTransfer = 16;
constexpr uint32_t kTransfersPerPipe = 4;

} // namespace

namespace {

// Run before every submit, because the completed request still carries the statuses and lengths of
// its last trip. Packets sit at fixed distances, so with a size of 1024 packet 3 starts at 3072
// even if packet 2 came back short.
void build_urb(StreamObject::Transfer& t, const usb::PipeInfo& pipe) {
    usb::Request& r = *t.request;
    r.kind = usb::Request::Kind::Isochronous;
    r.endpoint = pipe.endpoint;
    r.in = true;
    r.data = t.data.data();
    r.packet_size = pipe.max_packet_size;
    r.length = static_cast<uint32_t>(t.data.size());
    r.packets.assign(kPacketsPerTransfer, {});
    for (uint32_t i = 0; i < kPacketsPerTransfer; ++i)
        r.packets[i].offset = i * pipe.max_packet_size;
    r.status = STATUS_PENDING;
    r.usbd_status = 0;
}

// Packets with these errors still go to the assembler with the length they report; another status
// costs the whole frame.
bool usable_packet_status(uint32_t s) {
    return s == usb::USBD_STATUS_SUCCESS || s == usb::USBD_STATUS_XACT_ERROR ||
           s == usb::USBD_STATUS_STALL_PID || s == usb::USBD_STATUS_ISOCH_REQUEST_FAILED ||
           s == usb::USBD_STATUS_BABBLE_DETECTED;
}

// Checks from the outside in: the request, then its header, then each packet. The first failure
// abandons the frame and drops whatever is left of the transfer, while packets before it have
// already been handed on.
void IsoUsb_ProcessTransfer(StreamObject& so, usb::Request& r) {
    Fs& fs = *so.fs;
    if (r.status != STATUS_SUCCESS && r.status != STATUS_UNSUCCESSFUL) {
        debug_printf("HALVUSB: IsoUsb_ProcessTransfer: BAD ISO IRP status = 0x%08X (LOST)\n",
                     static_cast<uint32_t>(r.status));
        abandon_frame(fs);
        return;
    }
    if (r.usbd_status != usb::USBD_STATUS_SUCCESS &&
        r.usbd_status != usb::USBD_STATUS_ISOCH_REQUEST_FAILED) {
        debug_printf("HALVUSB: IsoUsb_ProcessTransfer: BAD URB HEADER status = 0x%08X (LOST)\n",
                     r.usbd_status);
        abandon_frame(fs);
        return;
    }
    for (size_t i = 0; i < r.packets.size(); ++i) {
        const usb::IsoPacket& p = r.packets[i];
        if (!usable_packet_status(p.status)) {
            debug_printf("HALVUSB: IsoUsb_ProcessTransfer: BAD PACKET USBD STATUS  [%02d] Length "
                         "0x%08X, Status 0x%08X (LOST)\n",
                         static_cast<int>(i), p.length, p.status);
            ++so.bad_packets;
            abandon_frame(fs);
            return;
        }
        if (p.status == usb::USBD_STATUS_BABBLE_DETECTED)
            debug_output("HALVUSB: USBD_STATUS_BABBLE_DETECTED\n");
        ++so.packets;
        so.bytes += p.length;
        // The cap keeps a reported length from reaching into the next packet's place or past the
        // end of the buffer.
        SplitIsoPacket(fs, std::min(p.length, r.packet_size), r.data + p.offset);
    }
}

// Declared early because a completion hands the transfer down and hand_down installs that
// completion.
void hand_down(StreamObject& so, StreamObject::Transfer& t);

// Takes one transfer off the count; the last access to the stream object, since a stop that
// waits for the count may free it at once.
void transfer_back(StreamObject& so) {
    bool idle;
    {
        std::lock_guard lock(so.pending_lock);
        idle = --so.pending == 0;
    }
    if (idle)
        so.idle.set();
}

void IsoUsb_IsoIrp_Complete(StreamObject& so, StreamObject::Transfer& t) {
    // Asked again after the processing, since a stop may have come in between. With 4 transfers
    // out, the count goes 4, 5, 4 while running and 4, 3 once stopped.
    if (so.running) {
        IsoUsb_ProcessTransfer(so, *t.request);
        // Handed down again before this completion is taken off, so the count never passes 0.
        if (so.running)
            hand_down(so, t);
    }
    transfer_back(so);
}

void hand_down(StreamObject& so, StreamObject::Transfer& t) {
    build_urb(t, so.pipe);
    {
        // Counted before the submit, because the completion may run before submit returns and
        // would otherwise take off a transfer not yet counted.
        std::lock_guard lock(so.pending_lock);
        ++so.pending;
        so.idle.clear();
    }
    // Plain pointers are enough, as the stop waits for the count to reach 0 before it frees the
    // stream object and its transfers.
    StreamObject* obj = &so;
    StreamObject::Transfer* transfer = &t;
    t.request->complete = [obj, transfer](usb::Request&) {
        IsoUsb_IsoIrp_Complete(*obj, *transfer);
    };
    const NTSTATUS s = so.device->usb->submit(t.request);
    // A refused request gets no completion, so its count is taken back here; otherwise a stop
    // would wait forever.
    if (s != STATUS_PENDING && !nt_success(s))
        transfer_back(so);
}

} // namespace

NTSTATUS IsoUsb_StartIsoStream(DeviceExtension& dev, Fs& fs, uint32_t frame_size, bool two_pipes) {
    if (fs.signature != kFsSignature)
        return STATUS_INVALID_PARAMETER;
    if (fs.stream_running)
        return STATUS_DEVICE_BUSY;
    const Pipes pipes = dev.pipes_copy();
    if (!pipes.iso_in || !dev.usb)
        return STATUS_INVALID_PARAMETER;
    if (two_pipes && !pipes.input) {
        debug_output("HALVUSB: Device does not support 48 MB transfers, starting 24 MB transfer");
        two_pipes = false;
    }
    std::lock_guard stop(fs.stop_lock);
    const NTSTATUS carved = carve_slots(fs, frame_size);
    if (!nt_success(carved))
        return carved;
    const int count = two_pipes ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto so = std::make_unique<StreamObject>();
        so->device = &dev;
        so->fs = &fs;
        so->pipe = i == 0 ? *pipes.iso_in : *pipes.input;
        fs.streams[i] = std::move(so);
    }
    fs.stream_kind = two_pipes ? kStandardTwoPipes : kStandardOnePipe;
    fs.stream_running = true;
    NTSTATUS result = STATUS_SUCCESS;
    // Goes round the pipes in turn: with two pipes the 8 transfers go to 0, 1, 0, 1 and so on, 4
    // to each.
    for (uint32_t n = 0; n < kTransfersPerPipe * count; ++n) {
        StreamObject& so = *fs.streams[n % count];
        auto t = std::make_unique<StreamObject::Transfer>();
        t->request = std::make_shared<usb::Request>();
        t->data.assign(kPacketsPerTransfer * so.pipe.max_packet_size, 0);
        // Happens when the pipe reports a maximum packet size of 0.
        if (t->data.empty()) {
            result = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        // Stays valid when the vector grows, since only the owning pointers move and not the
        // transfers.
        StreamObject::Transfer& ref = *t;
        so.transfers.push_back(std::move(t));
        hand_down(so, ref);
    }
    return result;
}

NTSTATUS IsoUsb_StopIsoStream(DeviceExtension& dev, Fs& fs) {
    if (!fs.streams[0] || fs.streams[0]->device != &dev)
        return STATUS_INVALID_PARAMETER;
    // Cleared on both streams before a cancel is sent, so that the completions it causes do not
    // hand their transfers down again.
    for (auto& so : fs.streams)
        if (so)
            so->running = false;
    for (auto& so : fs.streams) {
        if (!so)
            continue;
        for (auto& t : so->transfers)
            dev.usb->cancel(t->request);
        // Completions still use the stream object and its buffers, so nothing may be freed until
        // the last one is counted off.
        so->idle.wait(kInfinite);
    }
    std::lock_guard stop(fs.stop_lock);
    fs.streams[0].reset();
    fs.streams[1].reset();
    fs.stream_running = false;
    return STATUS_SUCCESS;
}

NTSTATUS stop_iso_stream(DeviceExtension& dev, Fs& fs) {
    // Kinds 16 and 17 have this bit, 0 and 1 do not.
    if (fs.stream_kind & 16)
        return StopOptimizedStream(dev, fs);
    return IsoUsb_StopIsoStream(dev, fs);
}

void stop_streams(DeviceExtension& dev, Fs& fs) {
    if (fs.bulk_running)
        StopBulkReadStream(dev, fs);
    if (fs.stream_running)
        stop_iso_stream(dev, fs);
}

} // namespace halvusb
