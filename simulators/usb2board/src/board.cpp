// The simulated board: descriptors, control transfers with injected statuses and delays, frames
// on the isochronous and bulk pipes each tick, and the requests of the driver host.
#include "usb2board/board.h"
#include "usb2board/grace.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace usb2board {

using namespace platform::wdm;

namespace {

// The streaming pipes are paced by these two limits: a tick serves at most kRequestsPerMs queued
// requests, and a bulk request gets at most kBulkPacketsPerMs packets. With 1024-byte packets that
// is 24 * 1024 = 24576 bytes in one bulk request.
constexpr uint32_t kBulkPacketsPerMs = 24;
constexpr uint32_t kRequestsPerMs = 2;

// Low byte first, the order USB descriptors use for 16-bit fields.
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// An endpoint descriptor must stay exactly 7 bytes long: configuration() divides the collected
// bytes by 7 to count the endpoints.
void endpoint(std::vector<uint8_t>& d, uint8_t address, uint8_t attributes, uint16_t max_packet) {
    d.insert(d.end(), {7, 5, address, attributes});
    put16(d, max_packet);
    d.push_back(1);
}

// The length byte covers the two header bytes and two bytes per UTF-16 unit, so "VZ" gives 6. As
// it is a single byte, the text must stay within 126 units (2 + 2 * 126 = 254).
std::vector<uint8_t> string_descriptor(const std::u16string& text) {
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char16_t c : text)
        put16(d, static_cast<uint16_t>(c));
    return d;
}

} // namespace

SimulatedBoard::SimulatedBoard(BoardConfig config)
    : config_(std::move(config)), control_(config_.board_number, config_.address) {
    // The board gives its readers the time they need (more under a sanitizer).
    source_.set_frame_period(kFramePeriodMs);
}

// The tick list is given a plain pointer to this board, so the board has to leave it before its
// members are destroyed.
SimulatedBoard::~SimulatedBoard() {
    remove_tick_client(this);
}

// Taking m_ here keeps the frame source to one thread at a time, as it requires.
// complete_control() calls this only after it has given up m_.
void SimulatedBoard::start_frames(uint32_t frame_size, uint32_t width, uint32_t first) {
    std::lock_guard lock(m_);
    source_.start(frame_size, width, first);
}

void SimulatedBoard::stop_frames() {
    std::lock_guard lock(m_);
    source_.stop();
}

void SimulatedBoard::add_fault(const Fault& fault) {
    std::lock_guard lock(m_);
    source_.add_fault(fault);
}

// Each control transfer takes one entry from the front, and 0 means success. To fail only the
// third transfer from now, inject 0 with count 2 and then the error with count 1.
void SimulatedBoard::inject_control_status(uint32_t usbd_status, uint32_t count) {
    std::lock_guard lock(m_);
    control_statuses_.insert(control_statuses_.end(), count, usbd_status);
}

// The delays form a queue of their own beside the statuses; a control transfer takes the front of
// each. A delay of kNever holds the transfer until it is cancelled.
void SimulatedBoard::inject_control_delay(uint64_t delay_ms, uint32_t count) {
    std::lock_guard lock(m_);
    control_delays_.insert(control_delays_.end(), count, delay_ms);
}

std::vector<ControlRecord> SimulatedBoard::control_log() const {
    std::lock_guard lock(m_);
    return log_;
}

void SimulatedBoard::clear_control_log() {
    std::lock_guard lock(m_);
    log_.clear();
}

uint32_t SimulatedBoard::selected_configuration() const {
    std::lock_guard lock(m_);
    return configuration_;
}

uint32_t SimulatedBoard::pipe_resets() const {
    std::lock_guard lock(m_);
    return resets_;
}

// The packets are laid end to end: a short packet makes the next one start earlier than a multiple
// of max_packet. The caller must provide room for packets * max_packet bytes. The error bits of
// all the packets are merged into one word, and the device address is not looked at.
uint32_t SimulatedBoard::transaction(uint8_t, uint8_t* out, uint32_t max_packet, uint32_t packets,
                                     uint32_t* error_bits) {
    std::lock_guard lock(m_);
    *error_bits = 0;
    uint32_t total = 0;
    for (uint32_t k = 0; k < packets; ++k) {
        const Packet p = source_.sequenced_packet();
        // A packet longer than max_packet is cut, which bounds what one transaction can write to
        // `out`.
        const uint32_t n = std::min<uint32_t>(max_packet, static_cast<uint32_t>(p.bytes.size()));
        std::memcpy(out + total, p.bytes.data(), n);
        total += n;
        *error_bits |= p.status;
    }
    return total;
}

std::string SimulatedBoard::hardware_id() const {
    char id[40];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", config_.vendor, config_.product);
    return id;
}

// Vendor 0x058B, product 0x0242 and serial VZ0001 give "usb#vid_058b&pid_0242#VZ0001". Each serial
// character is narrowed to one byte, so the serial should be plain ASCII.
std::string SimulatedBoard::instance_path() const {
    char id[40];
    std::snprintf(id, sizeof id, "usb#vid_%04x&pid_%04x#", config_.vendor, config_.product);
    std::string path = id;
    for (char16_t c : config_.serial)
        path.push_back(static_cast<char>(c));
    return path;
}

NTSTATUS SimulatedBoard::handle(Irp& irp) {
    if (irp.major == Major::Pnp && irp.minor == pnp::kQueryCapabilities && irp.capabilities) {
        // Indexed by system power state: the working state maps to D0 (1), and the sleeping,
        // hibernate and shutdown states map to D3 (4).
        irp.capabilities->device_state = {0, 1, 4, 4, 4, 4, 4};
    }
    return STATUS_SUCCESS;
}

// Index 0 offers the isochronous stream pipes and index 1 a bulk stream pipe on 0x82. The
// configuration value is index + 1, which select_configuration() turns back into the index.
std::vector<uint8_t> SimulatedBoard::configuration(uint8_t index) const {
    std::vector<uint8_t> d{9, 2, 0, 0, 1, static_cast<uint8_t>(index + 1), 0, 0x80, 250};
    std::vector<uint8_t> eps;
    if (index == 0) {
        const uint16_t high_bandwidth = 1024 | (2 << 11); // three 1024-byte packets per microframe
        endpoint(eps, 0x82, 1, high_bandwidth);
        if (config_.second_pipe)
            endpoint(eps, 0x86, 1, high_bandwidth);
    } else {
        endpoint(eps, 0x82, 2, 512);
    }
    endpoint(eps, 0x02, 2, 512);
    endpoint(eps, 0x81, 2, 512);
    endpoint(eps, 0x01, 2, 512);
    // The interface descriptor precedes its endpoints but holds their count, so they are collected
    // first. Index 0 with the second pipe has 35 / 7 = 5 endpoints.
    d.insert(d.end(), {9, 4, 0, 0, static_cast<uint8_t>(eps.size() / 7), 0xFF, 0, 0, 0});
    d.insert(d.end(), eps.begin(), eps.end());
    // The total length is known only now, so the two zero bytes are patched here: 9 + 9 + 35 = 53
    // for five endpoints.
    d[2] = static_cast<uint8_t>(d.size());
    d[3] = static_cast<uint8_t>(d.size() >> 8);
    return d;
}

// A reply is cut to the caller's length and *returned tells how much was copied, so a host can
// read the first 9 bytes of a configuration for its total length and then ask again. On failure
// *returned is left untouched.
NTSTATUS SimulatedBoard::get_descriptor(uint8_t type, uint8_t index, uint16_t, uint8_t* out,
                                        uint32_t length, uint32_t* returned) {
    std::vector<uint8_t> d;
    if (type == usb::kDeviceDescriptor) {
        d = {18, 1, 0x00, 0x02, 0xFF, 0, 0, 64};
        put16(d, config_.vendor);
        put16(d, config_.product);
        put16(d, 0x0100);
        // The string indexes here (1, 2 and 3) must match the cases of the string switch below;
        // the last byte is the number of configurations.
        d.insert(d.end(), {1, 2, 3, 2});
    } else if (type == usb::kConfigurationDescriptor && index <= 1) {
        d = configuration(index);
    } else if (type == usb::kStringDescriptor) {
        switch (index) {
        case 0:
            // String 0 is the list of languages, here only 0x0409, US English.
            d = {4, 3, 0x09, 0x04};
            break;
        case 1:
            d = string_descriptor(u"VZ");
            break;
        case 2:
            d = string_descriptor(u"USB2 camera interface");
            break;
        case 3:
            d = string_descriptor(config_.serial);
            break;
        default:
            return STATUS_UNSUCCESSFUL;
        }
    } else {
        return STATUS_UNSUCCESSFUL;
    }
    *returned = std::min<uint32_t>(length, static_cast<uint32_t>(d.size()));
    std::memcpy(out, d.data(), *returned);
    return STATUS_SUCCESS;
}

// A null descriptor deselects the configuration. Otherwise the pipes are derived from the endpoint
// descriptors passed in, so a caller that leaves some out gets fewer pipes.
NTSTATUS SimulatedBoard::select_configuration(const uint8_t* descriptor, uint32_t length,
                                              uint32_t max_transfer, usb::InterfaceInfo* selected) {
    std::lock_guard lock(m_);
    *selected = {};
    if (!descriptor) {
        configuration_ = 0xFF;
        return STATUS_SUCCESS;
    }
    if (length < 9 || descriptor[1] != 2 || descriptor[5] == 0 || descriptor[5] > 2)
        return STATUS_INVALID_PARAMETER;
    configuration_ = descriptor[5] - 1u;
    // An endpoint descriptor needs 7 bytes, hence the bound. A descriptor length below 2 ends the
    // walk, since a length of 0 would never advance it.
    for (uint32_t p = 0; p + 7 <= length && descriptor[p] >= 2; p += descriptor[p]) {
        if (descriptor[p + 1] != 5)
            continue;
        usb::PipeInfo pipe;
        pipe.endpoint = descriptor[p + 2];
        const uint8_t kind = descriptor[p + 3] & 3;
        pipe.type = kind == 1   ? usb::PipeType::Isochronous
                    : kind == 2 ? usb::PipeType::Bulk
                    : kind == 3 ? usb::PipeType::Interrupt
                                : usb::PipeType::Control;
        const uint16_t w = static_cast<uint16_t>(descriptor[p + 4] | (descriptor[p + 5] << 8));
        // The low 11 bits are the packet size and bits 11-12 the extra packets per microframe:
        // 0x1400 gives 1024 * (1 + 2) = 3072, and 512 stays 512.
        pipe.max_packet_size = static_cast<uint16_t>((w & 0x7FF) * (1 + ((w >> 11) & 3)));
        pipe.max_transfer_size = max_transfer;
        selected->pipes.push_back(pipe);
    }
    return STATUS_SUCCESS;
}

// The request is completed inside this call even when a delay was injected; the delay only moves
// done_at_ms into the future. Only a held transfer stays open.
void SimulatedBoard::complete_control(const std::shared_ptr<usb::Request>& r) {
    uint32_t status = 0;
    uint64_t delay = 0;
    {
        std::lock_guard lock(m_);
        ControlRecord rec{r->request_type, r->request, r->value, r->index, {}, r->length};
        if (!r->in && r->data)
            rec.data.assign(r->data, r->data + r->length);
        // Logged before the injected status and delay are looked at, so failed and held transfers
        // appear in the log too.
        log_.push_back(std::move(rec));
        if (!control_statuses_.empty()) {
            status = control_statuses_.front();
            control_statuses_.pop_front();
        }
        if (!control_delays_.empty()) {
            delay = control_delays_.front();
            control_delays_.pop_front();
        }
        if (delay == kNever) {
            held_.push_back(r);
            return;
        }
        // A transfer that finishes later is still the board's until then: a cancel before
        // that moment ends it at once.
        const uint64_t now = platform::clock::now_ms();
        // Transfers whose finish time has passed can no longer be cancelled, so they are dropped
        // here and the list does not grow.
        std::erase_if(late_, [&](const auto& l) { return l->done_at_ms <= now; });
        if (delay > 0)
            late_.push_back(r);
    }
    // An injected failure never reaches the control side, so it changes no register and starts no
    // frames.
    if (status == 0) {
        control_.answer(r->request_type, r->request, r->value, r->index, r->data, r->length);
        // A register write may have switched the live camera: a size above 0 starts frames of that
        // size, 0 stops them, and no value means nothing changed.
        if (const auto size = control_.take_live_change()) {
            if (*size)
                start_frames(*size);
            else
                stop_frames();
        }
    }
    r->usbd_status = status;
    r->status = status ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
    r->actual_length = status ? 0 : r->length;
    r->done_at_ms = platform::clock::now_ms() + delay;
    r->complete(*r);
}

// Control and non-streaming requests complete before this returns, yet the result is still
// STATUS_PENDING: the outcome is in the request, not in the return value.
NTSTATUS SimulatedBoard::submit(const std::shared_ptr<usb::Request>& r) {
    using Kind = usb::Request::Kind;
    if (r->kind == Kind::Control) {
        complete_control(r);
        return STATUS_PENDING;
    }
    const bool streaming = r->kind == Kind::Isochronous || (r->endpoint == 0x82 && r->in);
    if (!streaming) {
        // The endpoint-1 pipes and bulk out answer at once.
        if (r->in && r->data)
            for (uint32_t i = 0; i < r->length; ++i)
                r->data[i] = static_cast<uint8_t>(i);
        r->status = STATUS_SUCCESS;
        r->usbd_status = 0;
        r->actual_length = r->length;
        r->done_at_ms = platform::clock::now_ms();
        r->complete(*r);
        return STATUS_PENDING;
    }
    std::lock_guard lock(m_);
    streaming_.push_back(r);
    // The flag keeps the board from being added to the tick list twice; on_tick() clears it when
    // it leaves the list.
    if (!ticking_) {
        ticking_ = true;
        add_tick_client(this);
    }
    return STATUS_PENDING;
}

// A request is ended here only if the board still owns it, which avoids a second completion of one
// that has finished. A late transfer has already been completed once with a future time, and is
// completed again as cancelled: with done_at_ms 1050, a cancel at 1040 ends it and one at 1050
// does nothing.
void SimulatedBoard::cancel(const std::shared_ptr<usb::Request>& r) {
    bool found = false;
    {
        std::lock_guard lock(m_);
        const uint64_t now = platform::clock::now_ms();
        auto late = std::find(late_.begin(), late_.end(), r);
        if (late != late_.end()) {
            if ((*late)->done_at_ms > now)
                found = true;
            late_.erase(late);
        }
        for (auto* list : {&held_}) {
            auto it = std::find(list->begin(), list->end(), r);
            if (it != list->end()) {
                list->erase(it);
                found = true;
            }
        }
        auto it = std::find(streaming_.begin(), streaming_.end(), r);
        if (it != streaming_.end()) {
            streaming_.erase(it);
            found = true;
        }
    }
    if (!found)
        return;
    r->status = STATUS_CANCELLED;
    r->usbd_status = usb::USBD_STATUS_CANCELED;
    r->actual_length = 0;
    r->done_at_ms = platform::clock::now_ms();
    // Called without m_, so a completion routine can submit its next request to this board.
    r->complete(*r);
}

NTSTATUS SimulatedBoard::reset_pipe(uint8_t) {
    std::lock_guard lock(m_);
    ++resets_;
    return STATUS_SUCCESS;
}

NTSTATUS SimulatedBoard::controller_name(std::u16string* name) {
    name->assign(config_.controller_name.begin(), config_.controller_name.end());
    return STATUS_SUCCESS;
}

// The caller holds m_. Each packet goes to its own offset, so short packets leave gaps and
// actual_length is the sum of the packet lengths, not the end of the data. An injected status
// marks only its packet; the request itself succeeds.
void SimulatedBoard::fill_iso(usb::Request& r) {
    r.status = STATUS_SUCCESS;
    r.usbd_status = 0;
    r.actual_length = 0;
    for (auto& p : r.packets) {
        const Packet packet = source_.standard_packet();
        const uint32_t n =
            std::min<uint32_t>(r.packet_size, static_cast<uint32_t>(packet.bytes.size()));
        if (p.offset + n <= r.length)
            std::memcpy(r.data + p.offset, packet.bytes.data(), n);
        p.length = n;
        p.status = packet.status;
        r.actual_length += n;
    }
}

// The caller holds m_. Unlike the isochronous case the packets are packed without gaps, and the
// request ends early when the buffer has no room for the next one.
void SimulatedBoard::fill_bulk(usb::Request& r, uint32_t packets) {
    r.status = STATUS_SUCCESS;
    r.usbd_status = 0;
    r.actual_length = 0;
    for (uint32_t k = 0; k < packets; ++k) {
        const Packet p = source_.sequenced_packet();
        const uint32_t n = static_cast<uint32_t>(p.bytes.size());
        if (r.actual_length + n > r.length)
            break;
        std::memcpy(r.data + r.actual_length, p.bytes.data(), n);
        r.actual_length += n;
        // The packet that carries the error is already copied and counted, so a failed request
        // still has data up to and including it.
        if (p.status) {
            r.status = STATUS_UNSUCCESSFUL;
            r.usbd_status = p.status;
            break;
        }
    }
}

// Requests are filled in queue order under the lock but completed after it is released, because a
// completion may submit again and submit() takes m_.
void SimulatedBoard::on_tick(uint64_t now_ms) {
    std::vector<std::shared_ptr<usb::Request>> done;
    {
        std::lock_guard lock(m_);
        for (uint32_t k = 0; k < kRequestsPerMs && !streaming_.empty(); ++k) {
            auto r = streaming_.front();
            streaming_.pop_front();
            if (r->kind == usb::Request::Kind::Isochronous)
                fill_iso(*r);
            else
                fill_bulk(*r, kBulkPacketsPerMs);
            r->done_at_ms = now_ms;
            done.push_back(std::move(r));
        }
        // The board leaves the tick list only on a tick that found nothing to do. A reader that
        // submits again from its completion therefore keeps the board ticking.
        if (streaming_.empty() && done.empty() && ticking_) {
            ticking_ = false;
            remove_tick_client(this);
        }
    }
    for (auto& r : done)
        r->complete(*r);
}

} // namespace usb2board
