// Requests sent to the USB stack and waited for within a limit: vendor and class requests, bulk
// transfers, configuration selection and pipe reset.
#include "transfers.h"

#include "platform/debuglog.h"
#include "platform/wdm/memory.h"

#include <algorithm>

namespace halvusb {

using platform::debug_output;
using platform::debug_printf;

// Submits one request and blocks until its completion callback sets the event. The callback holds
// a shared pointer to that event, so the event lives as long as the callback does. A refused
// submit returns at once without waiting; any other result waits, even an immediate success. The
// final status is the one the stack left in the request.
NTSTATUS send_and_wait(usb::Stack& stack, const std::shared_ptr<usb::Request>& request,
                       uint64_t limit_ms, bool* timed_out) {
    if (timed_out)
        *timed_out = false;
    auto done = std::make_shared<Event>();
    request->complete = [done](usb::Request& r) { done->set_at(r.done_at_ms); };
    const NTSTATUS submitted = stack.submit(request);
    if (submitted != STATUS_PENDING && !nt_success(submitted))
        return submitted;
    if (done->wait(limit_ms) == STATUS_TIMEOUT) {
        if (timed_out)
            *timed_out = true;
        // Cancelling only asks for the end. The second, unlimited wait holds the caller until the
        // stack has completed the request, because the data buffer belongs to the caller and may
        // go away after the return. The result is STATUS_CANCELLED even if the transfer finished
        // just as the limit ran out.
        stack.cancel(request);
        done->wait(kInfinite);
        return STATUS_CANCELLED;
    }
    return request->status;
}

NTSTATUS VendorRequest(DeviceExtension& dev, const SetupPacket& setup, uint8_t* data,
                       uint32_t length, uint32_t* returned) {
    *returned = 0;
    // Bits 5 and 6 hold the type, the low five bits the recipient. 0xC0 gives type 2 (vendor) and
    // recipient 0 (device); 0x21 gives type 1 (class) and recipient 1 (interface). Standard
    // requests, type 0, are refused.
    const uint32_t type = (setup.bmRequestType >> 5) & 3;
    const uint32_t recipient = setup.bmRequestType & 0x1F;
    if ((type != 1 && type != 2) || recipient > 3) {
        debug_output("HALVUSB: VendorRequest: Illegal Type\n");
        return STATUS_INVALID_PARAMETER;
    }
    if (!dev.usb)
        return STATUS_DEVICE_REMOVED;
    const bool in = (setup.bmRequestType & 0x80) != 0;
    // The limit holds for each attempt, not for the whole call.
    const uint64_t limit = setup.bRequest == 0x98 ? 20000 : kTransferLimitMs;
    NTSTATUS s = STATUS_UNSUCCESSFUL;
    // Only a transaction error leads to another attempt, each with a fresh request. After 100 such
    // errors the loop ends with STATUS_UNSUCCESSFUL.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        auto r = std::make_shared<usb::Request>();
        r->kind = usb::Request::Kind::Control;
        r->request_type = setup.bmRequestType;
        r->request = setup.bRequest;
        r->value = setup.wValue;
        r->index = setup.wIndex;
        r->in = in;
        r->data = data;
        r->length = data ? length : 0;
        s = send_and_wait(*dev.usb, r, limit);
        // Tested before the USB status, so a request that ran into its limit is not repeated.
        if (s == STATUS_CANCELLED)
            return s;
        if (r->usbd_status == usb::USBD_STATUS_XACT_ERROR) {
            debug_printf("VendorRequest: Retry #%d\n", attempt);
            s = STATUS_UNSUCCESSFUL;
            continue;
        }
        if (r->usbd_status != usb::USBD_STATUS_SUCCESS || !nt_success(s))
            return STATUS_UNSUCCESSFUL;
        // Outgoing requests leave the returned count at 0.
        if (in)
            *returned = std::min(r->actual_length, r->length);
        return s;
    }
    return s;
}

NTSTATUS SelectConfiguration(DeviceExtension& dev, uint8_t index) {
    if (!dev.usb)
        return STATUS_DEVICE_REMOVED;
    std::vector<uint8_t> descriptor(255);
    uint32_t got = 0;
    NTSTATUS s = dev.usb->get_descriptor(usb::kConfigurationDescriptor, index, 0, descriptor.data(),
                                         255, &got);
    if (!nt_success(s))
        return s;
    if (got >= 4) {
        // The total length is stored low byte first: bytes 0x20 and 0x01 give 288, too long for
        // the first read of 255, so a second read asks for 352 bytes.
        const uint32_t total = descriptor[2] | (descriptor[3] << 8);
        if (total >= 256) {
            descriptor.assign(total + 64, 0);
            s = dev.usb->get_descriptor(usb::kConfigurationDescriptor, index, 0, descriptor.data(),
                                        total + 64, &got);
            if (!nt_success(s))
                return s;
        }
    }
    // Interface 0, alternate setting 0 must be there.
    bool found = false;
    // Each descriptor starts with its own length, which is the step to the next one. A length
    // below 2 ends the walk, since a 0 would loop forever, and four bytes must remain for the
    // fields tested.
    for (uint32_t p = 0; p + 4 <= got && descriptor[p] >= 2; p += descriptor[p])
        if (descriptor[p + 1] == 4 && descriptor[p + 2] == 0 && descriptor[p + 3] == 0)
            found = true;
    if (!found)
        return STATUS_UNSUCCESSFUL;
    usb::InterfaceInfo info;
    s = dev.usb->select_configuration(descriptor.data(), got, 0x10000, &info);
    if (!nt_success(s))
        return s;
    // The interface is off while the pipes change. Failures above return before this point and
    // leave it and the old pipes as they were.
    if (!dev.interface_link.empty())
        set_device_interface_state(dev.interface_link, false);
    // Filled locally and published below under the pipe lock together with the interface
    // information, so a reader holding that lock never sees a half-updated set. An endpoint the
    // configuration lacks keeps its default entry.
    Pipes pipes;
    for (const usb::PipeInfo& pipe : info.pipes) {
        switch (pipe.endpoint) {
        case 0x82:
            pipes.iso_in = pipe;
            break;
        case 0x86:
            pipes.input = pipe;
            break;
        case 0x02:
            pipes.output = pipe;
            break;
        case 0x81:
            pipes.ep1_in = pipe;
            break;
        case 0x01:
            pipes.ep1_out = pipe;
            break;
        default:
            break;
        }
    }
    {
        std::lock_guard lock(dev.pipe_lock);
        dev.interface_info = info;
        dev.pipes = pipes;
    }
    if (!dev.interface_link.empty())
        set_device_interface_state(dev.interface_link, true);
    return STATUS_SUCCESS;
}

NTSTATUS ResetPipe(DeviceExtension& dev, uint8_t endpoint) {
    return dev.usb ? dev.usb->reset_pipe(endpoint) : STATUS_DEVICE_REMOVED;
}

// Moves the caller's buffer in pieces of at most 64 KB, one request at a time; 0x18000 bytes go as
// 0x10000 and then 0x8000. The moved count stays valid on failure and covers the pieces completed
// so far.
NTSTATUS BulkRequest_Method3(DeviceExtension& dev, bool in, uint8_t* user, uint32_t length,
                             const usb::PipeInfo& pipe, uint32_t* moved) {
    *moved = 0;
    if (!dev.usb)
        return STATUS_DEVICE_REMOVED;
    // Describe and lock the caller's memory in MDLs of at most 0x3000000 bytes.
    constexpr uint32_t kMdlSpan = 0x3000000;
    std::vector<std::unique_ptr<Mdl>> mdls;
    for (uint32_t offset = 0; offset < length; offset += kMdlSpan) {
        auto mdl = allocate_mdl(user + offset, std::min(kMdlSpan, length - offset));
        if (!mdl || !probe_and_lock_pages(*mdl, AccessMode::User, true)) {
            // Only the parts locked earlier are in the list; the one that failed is not.
            for (auto& m : mdls)
                unlock_pages(*m);
            return STATUS_INVALID_PARAMETER_3;
        }
        mdls.push_back(std::move(mdl));
    }
    NTSTATUS result = STATUS_SUCCESS;
    bool finished = false;
    for (auto& mdl : mdls) {
        auto* base = static_cast<uint8_t*>(system_address(*mdl));
        // The offset advances in the body by what really moved, so a piece cut short by babble
        // resumes right behind its last byte.
        for (uint32_t offset = 0; offset < mdl->length && !finished;) {
            const uint32_t piece =
                std::min<uint32_t>(0x10000, static_cast<uint32_t>(mdl->length) - offset);
            auto r = std::make_shared<usb::Request>();
            r->kind = usb::Request::Kind::Bulk;
            r->endpoint = pipe.endpoint;
            r->in = in;
            r->data = base + offset;
            r->length = piece;
            bool timed_out = false;
            const NTSTATUS s = send_and_wait(*dev.usb, r, kTransferLimitMs, &timed_out);
            if (timed_out) {
                debug_output("HALVUSB: KeWaitForSingleObject timed out\n");
                debug_printf("HALVUSB: IoCancel Ok: %d\n", 1);
                debug_output("HALVUSB: IRP cancelled\n");
                result = STATUS_CANCELLED;
                finished = true;
                break;
            }
            const uint32_t actual = std::min(r->actual_length, piece);
            *moved += actual;
            offset += actual;
            if (!nt_success(s)) {
                if (s == STATUS_UNSUCCESSFUL &&
                    r->usbd_status == usb::USBD_STATUS_BABBLE_DETECTED) {
                    // Babble is the one failure that does not end the transfer: the pipe is reset
                    // and the loop goes on.
                    ResetPipe(dev, pipe.endpoint);
                    if (actual == 0)
                        offset += piece; // nothing moved: go on with the next piece
                    continue;
                }
                result = s;
                finished = true;
                break;
            }
            // A short piece, including an empty one, ends the whole transfer with success.
            if (actual < piece) {
                finished = true;
                break;
            }
        }
        if (finished)
            break;
    }
    // No request still uses the pages here, because send_and_wait returns only after completion or
    // a refused submit.
    for (auto& m : mdls)
        unlock_pages(*m);
    return result;
}

} // namespace halvusb
