// PvBuffer and PvStream: buffers and the stream that fills them, opened over a device this
// process controls, with its settings, statistics and rates.
#include "vazi/stream.h"
#include "vazi/logger.h"

#include "stream_source.h"

#include "addresses.h"
#include "block_sequence.h"
#include "datagram_source.h"
#include "device_link.h"
#include "parameter_array.h"
#include "platform/clock.h"
#include "platform/numbers.h"
#include "stream_receiver.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace gige = platform::gige;
using vazi::detail::DeviceLink;
using vazi::detail::LocalParameters;
using vazi::detail::StreamReceiver;

// Hands caller-supplied buffers to a receiver, gives them back filled with their result, and keeps
// counts and rates. Opening uses the core stream of a device this process controls or a receiver
// of its own; both are installed by Impl::take. A buffer enters by QueueBuffer and leaves by
// RetrieveBuffer, an abort or the close, and the queued list decides whether it is still the
// stream's. core_mutex is held shared to use the receiver and exclusively to install or end it;
// mutex guards the queue and counts and is taken second where both are held. Waiting retrievals
// hold core_mutex shared, so closing wakes them first.
PvBuffer::PvBuffer(PvPayloadType type) : payload_type_(type) {
    image_.buffer_ = this;
}

void PvBuffer::SetAcquired(std::uint32_t size, PvResult operation) {
    // Clamped to the allocation: 500 bytes reported for a 400-byte buffer are recorded as 400.
    acquired_ = std::min(size, size_);
    operation_ = std::move(operation);
}

PvResult PvBuffer::CopyFrom(const PvBuffer& source) {
    if (queued_)
        return {PvResult::Code::STATE_ERROR, "the buffer is queued"};
    if (&source == this)
        return {};
    const PvImage& from = *source.GetImage();
    const std::uint32_t bytes = from.GetDataSize();
    // The image goes back to the buffer's own memory, which is what the copy below fills.
    image_.Detach();
    // Memory that is large enough is kept. Alloc drops the handle itself; on the other path it is
    // dropped explicitly, so that the copy is no longer tied to the frame received earlier.
    if (size_ < bytes) {
        PvResult r = Alloc(bytes);
        if (!r.IsOK())
            return r;
    } else {
        drop_handle();
    }
    // An empty source may go with null pointers, which memcpy does not allow even for zero bytes.
    if (bytes != 0)
        std::memcpy(data_.get(), from.GetDataPointer(), bytes);
    image_.set({from.width_, from.height_, from.offset_x_, from.offset_y_, from.padding_x_,
                from.padding_y_, from.pixel_type_});
    acquired_ = bytes;
    missing_packets_ = source.missing_packets_;
    timestamp_ = source.timestamp_;
    block_id_ = source.block_id_;
    id_ = source.id_;
    payload_type_ = source.payload_type_;
    operation_ = source.operation_;
    return {};
}

PvBuffer::~PvBuffer() {
    drop_handle();
}

void PvBuffer::drop_handle() {
    // Clearing the handle makes a second call do nothing, so Alloc, Free and the destructor can
    // all call this. The discard is static and needs no open stream.
    if (handle_ != nullptr) {
        gige::Frame f;
        f.handle = handle_;
        gige::Stream::discard(f);
        handle_ = nullptr;
    }
}

PvResult PvBuffer::Alloc(std::uint32_t size) {
    // A queued buffer's memory is registered with the receiver, which may be writing to it, so it
    // must not be replaced.
    if (queued_)
        return {PvResult::Code::STATE_ERROR, "the buffer is queued"};
    // The handle belongs to a frame received into the old memory, so it goes before that memory
    // does.
    drop_handle();
    data_.reset(size != 0 ? new (std::nothrow) std::uint8_t[size] : nullptr);
    // The old memory is already released at this point, so the size falls to 0 to match the null
    // pointer.
    if (size != 0 && data_ == nullptr) {
        size_ = 0;
        return PvResult::Code::OUT_OF_MEMORY;
    }
    size_ = size;
    acquired_ = 0;
    return {};
}

void PvBuffer::Free() {
    // A queued buffer is left untouched without any report; it has to be retrieved or aborted
    // first.
    if (!queued_) {
        drop_handle();
        data_.reset();
        size_ = 0;
    }
}

struct PvStream::Impl {
    explicit Impl(PvDeviceType t);

    // Set at construction and not changed here afterwards, so it is read without a lock.
    PvDeviceType type;
    mutable std::shared_mutex core_mutex; // exclusive while the core stream is made or closed
    // Set while Close waits for the core: retrievals waiting in it give up, so that it gets it.
    std::atomic<bool> closing{false};
    std::shared_ptr<DeviceLink> link;
    std::shared_ptr<gige::Device> device; // keeps the connection the stream was opened over
    std::unique_ptr<StreamReceiver> core;
    // The receiver of a lost device, ended when its buffers were taken back: the stream reads
    // as open, receiving nothing, until it is closed.
    bool receiver_ended = false;
    std::uint32_t local_ip = 0, device_ip = 0; // network byte order
    std::uint16_t channel = 0;
    std::string guid;

    mutable std::mutex mutex; // what follows
    // The queued buffers in the order they were queued, which is the order the receivers fill
    // them in: a retrieval mostly takes the first.
    PvBuffer* first_queued = nullptr;
    // Lets a buffer be appended without walking the list; null exactly when the first pointer is
    // null.
    PvBuffer* last_queued = nullptr;
    std::uint32_t queued_count = 0;
    // `incomplete` is what the BlocksDropped parameter shows, while `dropped` is behind
    // PipelineBlocksDropped. `errors` is the sum of incomplete, missing and dropped blocks.
    std::int64_t blocks = 0, incomplete = 0, missing_ids = 0, dropped = 0, errors = 0;
    std::int64_t last_error = PvResult::Code::OK;
    vazi::detail::BlockSequence sequence;
    std::uint64_t underruns_seen = 0; // the receiver's underruns counted in `dropped`
    // Bytes of the blocks handed out; the bandwidth is worked out from them when it is read, over
    // a second at least.
    std::uint64_t bytes = 0, window_start_ms = 0, window_start_bytes = 0;
    double bandwidth = 0;

    std::shared_ptr<LocalParameters> params;
    std::unique_ptr<PvGenParameterArray> array;

    void apply_settings();
    void take(std::unique_ptr<StreamReceiver> receiver, std::shared_ptr<DeviceLink> over,
              std::shared_ptr<gige::Device> device);
    void reset_statistics();
    // `fn` with `mutex` held, given the blocks the receiver dropped for want of a buffer that no
    // block handed out has told of yet. The receiver is asked first: a block handed out in
    // between then counts its drops once, in `dropped`.
    template <typename Fn>
    std::int64_t with_dropped_since(Fn fn) {
        std::uint64_t underruns = 0;
        {
            // Released before `mutex` is taken. With no receiver the reading stays 0, and `fn` is
            // given 0.
            std::shared_lock lock(core_mutex);
            if (core != nullptr)
                underruns = core->statistics().underruns;
        }
        std::lock_guard lock(mutex);
        // With 7 underruns reported and 5 already counted, `fn` gets 2. A block handed out between
        // the two locks can push the counted figure past the reading taken before; the comparison
        // then gives 0 where the unsigned difference would wrap.
        return fn(
            static_cast<std::int64_t>(underruns > underruns_seen ? underruns - underruns_seen : 0));
    }
    double read_bandwidth();
    // With `mutex` held.
    void link_queued(PvBuffer* buffer);
    bool unlink_queued(const PvBuffer* buffer);
    // Every queued buffer back unfilled (ABORTED): the receiver has let go of them.
    void unlink_all_queued();
    void count_block(const gige::Frame& frame, gige::Status status, std::uint64_t dropped_before);
};

// The callbacks capture `this`, so the parameters must not be used once the Impl is gone.
PvStream::Impl::Impl(PvDeviceType t) : type(t), params(std::make_shared<LocalParameters>()) {
    std::vector<vazi::detail::EnumEntryInfo> codes;
    for (const auto& c : vazi::result_codes())
        codes.push_back({c.name, static_cast<std::int64_t>(c.code), true});
    // Without a receiver the write succeeds and has no effect yet; the stored value is picked up
    // by apply_settings at the next opening.
    auto with_core = [this](auto fn) {
        std::shared_lock lock(core_mutex);
        if (core != nullptr)
            fn(*core);
        return PvResult();
    };
    auto stat = [this](std::int64_t Impl::*field) {
        return [this, field] {
            std::lock_guard lock(mutex);
            return this->*field;
        };
    };
    params
        ->add_boolean("RequestMissingPackets", true,
                      [with_core](std::int64_t on) {
                          return with_core(
                              [&](StreamReceiver& s) { s.set_packet_resend(on != 0); });
                      })
        .add_integer("RequestTimeout", 0, 0, 3600000,
                     [with_core](std::int64_t ms) {
                         return with_core([&](StreamReceiver& s) {
                             s.set_packet_timeout(static_cast<std::uint32_t>(ms));
                         });
                     })
        .add_integer("ResetOnIdle", 0, 0, 3600000,
                     [with_core](std::int64_t ms) {
                         return with_core([&](StreamReceiver& s) {
                             s.set_frame_retention(static_cast<std::uint32_t>(ms));
                         });
                     })
        .add_integer_reader("BlockCount", stat(&Impl::blocks))
        .add_integer_reader("BlocksDropped", stat(&Impl::incomplete))
        .add_integer_reader("BlockIDsMissing", stat(&Impl::missing_ids))
        // Up to date also between retrievals: blocks dropped since the last one handed out count
        // at once, in the Play they were dropped in.
        .add_integer_reader("PipelineBlocksDropped",
                            [this] {
                                return with_dropped_since(
                                    [this](std::int64_t since) { return dropped + since; });
                            })
        .add_integer_reader("ErrorCount",
                            [this] {
                                return with_dropped_since(
                                    [this](std::int64_t since) { return errors + since; });
                            })
        .add_enum_reader("LastError", codes,
                         [this] {
                             // Drops not counted yet read as DATA_LOST, the code count_block
                             // stores when it counts them; only without any is the stored error
                             // shown.
                             return with_dropped_since([this](std::int64_t since) {
                                 return since != 0 ? std::int64_t{PvResult::Code::DATA_LOST}
                                                   : last_error;
                             });
                         })
        .add_float_reader("AcquisitionRate",
                          [this] {
                              std::shared_lock lock(core_mutex);
                              return core != nullptr ? core->statistics().framesPerSecond : 0.0;
                          })
        .add_float_reader("Bandwidth", [this] { return read_bandwidth(); })
        .add_integer_reader("Channel",
                            [this] {
                                std::shared_lock lock(core_mutex);
                                return std::int64_t{channel};
                            })
        .add_integer_reader("DeviceIPAddress",
                            [this] {
                                // Kept in network byte order and turned into host order for the
                                // integer parameter.
                                std::shared_lock lock(core_mutex);
                                return static_cast<std::int64_t>(ntohl(device_ip));
                            })
        .add_string_reader("DeviceGUID",
                           [this] {
                               std::shared_lock lock(core_mutex);
                               return guid;
                           })
        .add_command("Reset", [this] {
            reset_statistics();
            return PvResult();
        });
    array = vazi::detail::make_array(params);
}

// Settings written before the stream was open take effect when it opens.
void PvStream::Impl::apply_settings() {
    core->set_packet_resend(params->integer("RequestMissingPackets") != 0);
    // At opening, 0 means that nothing was asked for, and the receiver keeps its own timeout; the
    // retention below works the same way.
    if (const auto ms = params->integer("RequestTimeout"); ms > 0)
        core->set_packet_timeout(static_cast<std::uint32_t>(ms));
    if (const auto ms = params->integer("ResetOnIdle"); ms > 0)
        core->set_frame_retention(static_cast<std::uint32_t>(ms));
}

// With core_mutex held exclusively.
void PvStream::Impl::take(std::unique_ptr<StreamReceiver> receiver,
                          std::shared_ptr<DeviceLink> over, std::shared_ptr<gige::Device> dev) {
    // A receiver of the stream's own comes with a null device and possibly a null link, so users
    // of either must check.
    link = std::move(over);
    device = std::move(dev);
    core = std::move(receiver);
    // Must follow the move above, since it works on the installed receiver.
    apply_settings();
}

void PvStream::Impl::reset_statistics() {
    // The receiver is asked before `mutex` is taken, in the same order as in with_dropped_since.
    std::uint64_t underruns = 0;
    {
        std::shared_lock lock(core_mutex);
        if (core != nullptr) {
            // Blocks dropped before the reset belong to the counts it ends.
            core->restart_counts();
            underruns = core->statistics().underruns;
        }
    }
    std::lock_guard lock(mutex);
    blocks = incomplete = missing_ids = dropped = errors = 0;
    last_error = PvResult::Code::OK;
    sequence.reset();
    // The receiver's present figure becomes the baseline, so only drops after the reset show up in
    // the counts.
    underruns_seen = underruns;
    window_start_ms = platform::clock::now_ms();
    // The byte total itself runs on; moving the start of the window is enough to leave the earlier
    // bytes out.
    window_start_bytes = bytes;
    bandwidth = 0;
}

double PvStream::Impl::read_bandwidth() {
    std::lock_guard lock(mutex);
    const std::uint64_t now = platform::clock::now_ms();
    // Readings less than a second apart return the previous figure, so frequent polling neither
    // shortens the window nor makes the rate jump.
    if (now - window_start_ms >= 1000) {
        // The factor is 8 bits times 1000 ms: 25,000,000 bytes in 2000 ms give 100,000,000 bits
        // per second.
        bandwidth = static_cast<double>(bytes - window_start_bytes) * 8000.0 /
                    static_cast<double>(now - window_start_ms);
        window_start_ms = now;
        window_start_bytes = bytes;
    }
    return bandwidth;
}

void PvStream::Impl::link_queued(PvBuffer* buffer) {
    // Cleared because the buffer becomes the tail. Its `queued_` flag is the caller's to set,
    // under the same lock.
    buffer->queued_next_ = nullptr;
    if (last_queued != nullptr)
        last_queued->queued_next_ = buffer;
    else
        first_queued = buffer;
    last_queued = buffer;
    ++queued_count;
}

// False when `buffer` is not queued here. Only the queued buffers are looked at, never `buffer`
// itself until it is found among them: a buffer taken back by an abort may be gone.
bool PvStream::Impl::unlink_queued(const PvBuffer* buffer) {
    PvBuffer* before = nullptr;
    PvBuffer* b = first_queued;
    while (b != nullptr && b != buffer) {
        before = b;
        b = b->queued_next_;
    }
    if (b == nullptr)
        return false;
    (before != nullptr ? before->queued_next_ : first_queued) = b->queued_next_;
    // Taking out the tail makes its predecessor the tail. For a lone buffer that is null, as the
    // first pointer has just become.
    if (last_queued == b)
        last_queued = before;
    b->queued_next_ = nullptr;
    --queued_count;
    return true;
}

// Each block lost counts once: a block dropped for want of a buffer is not missing as well. With
// `mutex` held.
void PvStream::Impl::count_block(const gige::Frame& frame, gige::Status status,
                                 std::uint64_t dropped_before) {
    // With 3 identifiers skipped and 2 blocks dropped before this one, `dropped` grows by 2,
    // `missing_ids` by 1 and `errors` by 3. If no more were skipped than dropped, nothing counts
    // as missing.
    const std::uint64_t skipped = sequence.advance(frame.frameId, status == gige::status::ok);
    if (dropped_before != 0) {
        dropped += static_cast<std::int64_t>(dropped_before);
        errors += static_cast<std::int64_t>(dropped_before);
        // Moves together with `dropped`; otherwise with_dropped_since would report the same blocks
        // a second time.
        underruns_seen += dropped_before;
        last_error = PvResult::Code::DATA_LOST;
    }
    if (skipped > dropped_before) {
        const auto missing = static_cast<std::int64_t>(skipped - dropped_before);
        missing_ids += missing;
        errors += missing;
        last_error = PvResult::Code::DATA_LOST;
    }
    if (status == gige::status::ok) {
        ++blocks;
    } else {
        // This block's own failure is recorded last and so replaces a DATA_LOST set just above for
        // the blocks before it.
        ++incomplete;
        ++errors;
        last_error = status == gige::status::header_mismatch ? PvResult::Code::BUFFER_TOO_SMALL
                                                             : PvResult::Code::INCOMPLETE_BUFFER;
    }
    // Incomplete blocks count towards the bandwidth too.
    bytes += frame.size;
}

namespace {

// Ends the receiver and takes every queued buffer back; the stream reads as open after it when
// `keep_open` and it was open.
void end_receiver(PvStream::Impl& impl, bool keep_open) {
    // Set before the wake: a retrieval woken first could find it still false and go on waiting.
    impl.closing = true;
    {
        // Shared, because a waiting retrieval holds this lock shared for its whole wait; an
        // exclusive request here would sit out that retrieval's timeout.
        std::shared_lock lock(impl.core_mutex);
        if (impl.core != nullptr)
            impl.core->wake();
    }
    // Declared before the exclusive lock, so it is destroyed after it: the flag falls only once
    // the receiver is gone and both locks are released.
    struct Closed {
        std::atomic<bool>& closing;
        ~Closed() { closing = false; }
    } closed{impl.closing};
    std::unique_lock lock(impl.core_mutex);
    // The receiver lets go of the buffers it holds as it ends, its receiving thread stopped:
    // taking them back before would stop that thread and start it again only to stop it here.
    impl.receiver_ended = keep_open && (impl.core != nullptr || impl.receiver_ended);
    // Only now, since the flag above depends on whether there was a receiver. The receiver goes
    // before the device, whose connection it was opened over.
    impl.core.reset();
    impl.device.reset();
    impl.link.reset();
    // Taken with core_mutex still held exclusively, so no buffer can be queued between the end of
    // the receiver and the emptying of the list.
    std::lock_guard buffers(impl.mutex);
    impl.unlink_all_queued();
}

} // namespace

PvStream::PvStream(PvDeviceType type) : impl_(std::make_unique<Impl>(type)) {}

PvStream::~PvStream() {
    // Takes back what is still queued, which writes to those buffers; a queued buffer must
    // therefore not be destroyed before the stream is closed or the buffer aborted.
    Close();
}

PvStream* PvStream::CreateAndOpen(const PvDeviceInfo* info, PvResult* result) {
    PvResult r;
    std::unique_ptr<PvStream> stream;
    if (info == nullptr)
        r = PvResult(PvResult::Code::INVALID_PARAMETER, "no device information");
    else if (info->GetType() == PvDeviceTypeU3V)
        stream = std::make_unique<PvStreamU3V>();
    else
        stream = std::make_unique<PvStreamGEV>();
    // Every type other than U3V is tried as GEV, whose Open refuses what is not a GigE Vision
    // device.
    if (stream)
        r = stream->Open(info);
    if (result != nullptr)
        *result = r;
    // On success the caller owns the stream and gives it back through Free; a stream that failed
    // to open is destroyed here.
    return r.IsOK() ? stream.release() : nullptr;
}

PvStream* PvStream::CreateAndOpen(const PvString& address, PvResult* result) {
    std::unique_ptr<PvStream> stream;
    PvResult r;
    // The form of the text decides: an IPv4 address opens a GEV stream, anything else is taken as
    // a USB device's identifier.
    if (vazi::detail::parse_ip(address.str())) {
        auto gev = std::make_unique<PvStreamGEV>();
        r = gev->Open(address);
        stream = std::move(gev);
    } else {
        auto u3v = std::make_unique<PvStreamU3V>();
        r = u3v->Open(address);
        stream = std::move(u3v);
    }
    if (result != nullptr)
        *result = r;
    return r.IsOK() ? stream.release() : nullptr;
}

void PvStream::Free(PvStream* stream) {
    // The temporary owner deletes the stream on return, which also closes it; null is accepted.
    std::unique_ptr<PvStream> owned(stream);
}

PvResult PvStream::open_over(const std::string& key, std::uint16_t channel) {
    if (IsOpen())
        return {PvResult::Code::STATE_ERROR, "the stream is already open"};
    auto link = impl_->type == PvDeviceTypeGEV ? vazi::detail::find_link(key)
                                               : vazi::detail::find_usb_link(key);
    if (link == nullptr)
        return {PvResult::Code::NOT_SUPPORTED,
                "receiving from " + key +
                    " needs this process to control the device (a receive-only role is not "
                    "available)"};
    // This shared pointer goes on into the Impl, so the connection lasts as long as the stream
    // even if the link later takes up another one.
    auto device = link->current();
    if (device == nullptr)
        return {PvResult::Code::NOT_CONNECTED, "the device at " + key + " is not connected"};
    // Channels count from 0, so a device with one channel refuses channel 1.
    if (channel >= device->stream_channels())
        return {PvResult::Code::NOT_FOUND, key + " has no stream channel " +
                                               std::to_string(channel) + " (it has " +
                                               std::to_string(device->stream_channels()) + ")"};
    // The core's packet-socket reception wherever the process may open packet sockets.
    const bool is_gige = device->is_gige();
    const bool fast = is_gige && vazi::detail::packet_sockets_allowed();
    // Told to the device before its stream is opened; the same value goes to the wrapper below, so
    // that both agree on the path.
    if (is_gige)
        device->set_packet_socket(fast);
    gige::Status s = gige::status::ok;
    auto core = device->open_stream(s, channel);
    if (core == nullptr)
        return vazi::detail::from_status(link->noted(*device, s), "opening the stream of " + key);
    {
        // Taken only after the stream has been opened, so readers of the parameters are not held
        // up by the opening.
        std::unique_lock lock(impl_->core_mutex);
        impl_->local_ip = link->host_ip;
        impl_->device_ip = link->camera_ip;
        impl_->channel = channel;
        // These fields are copied from the link before the next statement moves the pointer away.
        impl_->guid = link->usb_id;
        impl_->take(vazi::detail::wrap_core_stream(std::move(core), fast, is_gige), std::move(link),
                    std::move(device));
    }
    // Outside the block above because it locks core_mutex itself, and that lock cannot be taken
    // twice by one thread.
    impl_->reset_statistics();
    if (impl_->type == PvDeviceTypeGEV)
        log_receive_path(key);
    return {};
}

// Opens a receiver without asking for control of the device, which makes it the way in for
// multicast and for a chosen port or channel.
PvResult PvStream::open_own(std::uint32_t device_ip, std::uint32_t local_ip, std::uint32_t group,
                            std::uint16_t port, std::uint16_t channel) {
    if (IsOpen())
        return {PvResult::Code::STATE_ERROR, "the stream is already open"};
    vazi::detail::GvspReceiverOptions options;
    options.device_ip = device_ip;
    options.local_ip = local_ip != 0 ? local_ip : vazi::detail::host_for(device_ip);
    options.group = group;
    options.port = port;
    PvResult r;
    auto receiver = vazi::detail::open_gvsp_receiver(options, r);
    if (receiver == nullptr)
        return r;
    // May be null when this process does not control the device. Where a link exists, it lets
    // retrieve report that the link is down.
    auto link = vazi::detail::find_link(vazi::detail::ip_text(device_ip));
    {
        std::unique_lock lock(impl_->core_mutex);
        impl_->local_ip = options.local_ip;
        impl_->device_ip = device_ip;
        impl_->channel = channel;
        // The null device means that AbortQueuedBuffers never sees control as lost here and keeps
        // the receiver running.
        impl_->take(std::move(receiver), std::move(link), nullptr);
    }
    impl_->reset_statistics();
    log_receive_path(vazi::detail::ip_text(device_ip));
    return {};
}

void PvStream::log_receive_path(const std::string& device) const {
    std::shared_lock lock(impl_->core_mutex);
    if (impl_->core == nullptr)
        return; // closed meanwhile
    const PvLogger log("PvStream");
    if (impl_->core->fast_path())
        log.LogInfo(__FILE__, __LINE__, __func__,
                    "the stream of " + device + " receives through the packet ring");
    else
        log.LogInfo(__FILE__, __LINE__, __func__,
                    "the stream of " + device +
                        " receives through sockets: this process may not open packet sockets");
}

PvResult PvStream::Close() {
    // With nothing open this only resets what is already empty, so closing twice is fine. It also
    // ends the state that an abort on a lost device leaves behind.
    end_receiver(*impl_, false);
    return {};
}

bool PvStream::IsOpen() const {
    std::shared_lock lock(impl_->core_mutex);
    return impl_->core != nullptr || impl_->receiver_ended;
}

PvDeviceType PvStream::GetType() const {
    return impl_->type;
}

PvGenParameterArray* PvStream::GetParameters() {
    // The array belongs to the stream, so the pointer is valid only while the stream exists.
    return impl_->array.get();
}

PvResult PvStream::QueueBuffer(PvBuffer* buffer) {
    if (buffer == nullptr || buffer->GetDataPointer() == nullptr || buffer->GetSize() == 0)
        return {PvResult::Code::INVALID_PARAMETER, "a buffer without memory"};
    // Held to the end, so the receiver cannot be ended between being given the buffer and the
    // buffer joining the list.
    std::shared_lock core_lock(impl_->core_mutex);
    if (impl_->core == nullptr)
        return {PvResult::Code::NOT_CONNECTED, "the stream is not open"};
    std::lock_guard lock(impl_->mutex);
    if (buffer->queued_)
        return {PvResult::Code::STATE_ERROR, "the buffer is queued already"};
    if (buffer->image_.IsAttached())
        buffer->image_.Detach(); // the stream fills the buffer's own memory
    if (buffer->handle_ != nullptr) {
        // A buffer that came out of the receiver still carries its frame handle and goes back
        // under it. One that is new, reallocated or aborted has none and is registered afresh,
        // with its own address as the tag that retrieve turns back into a pointer.
        gige::Frame f;
        f.handle = buffer->handle_;
        impl_->core->requeue(f);
    } else {
        impl_->core->add_buffer(buffer->size_, buffer->data_.get(),
                                reinterpret_cast<std::uintptr_t>(buffer));
    }
    // The receiver may fill the buffer at once, but a retrieval needs `mutex` before it searches
    // the list, so it finds the buffer linked.
    buffer->queued_ = true;
    impl_->link_queued(buffer);
    return {};
}

PvResult PvStream::RetrieveBuffer(PvBuffer** buffer, PvResult* operation_result,
                                  std::uint32_t timeout_ms) {
    // The return value tells whether a buffer came out; `operation_result` tells how its block
    // fared. Both need checking.
    return retrieve(buffer, operation_result, timeout_ms, {});
}

void PvStream::wake_retrieval() {
    std::shared_lock core_lock(impl_->core_mutex);
    // Whatever the retrieval's `give_up` tests must be changed before this call, or the woken wait
    // may carry on.
    if (impl_->core != nullptr)
        impl_->core->wake();
}

PvResult PvStream::retrieve(PvBuffer** buffer, PvResult* operation_result, std::uint32_t timeout_ms,
                            const std::function<bool()>& give_up) {
    if (buffer == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    *buffer = nullptr;
    // Held through the whole wait, so the receiver cannot vanish under it; end_receiver relies on
    // `closing` and a wake to get it released.
    std::shared_lock core_lock(impl_->core_mutex);
    if (impl_->core == nullptr)
        return {PvResult::Code::NOT_CONNECTED, "the stream is not open"};
    // Checked before the wait, so a link known to be down is reported at once and not after the
    // timeout.
    if (impl_->link != nullptr && !impl_->link->connected)
        return {PvResult::Code::NOT_CONNECTED, "the device's link is down"};
    gige::Frame f;
    std::uint64_t dropped_before = 0;
    const gige::Status s = impl_->core->pop(timeout_ms, f, dropped_before, [&] {
        return impl_->closing.load() || (give_up && give_up());
    });
    if (s == gige::status::timeout)
        return PvResult::Code::TIMEOUT;
    // The address QueueBuffer gave as the tag. It is only compared, not followed, until
    // unlink_queued finds it in the list.
    auto* b = reinterpret_cast<PvBuffer*>(f.tag);
    {
        std::lock_guard lock(impl_->mutex);
        if (b == nullptr || !impl_->unlink_queued(b)) {
            // Taken back by an abort while it came out (or never ours): its owner may have freed
            // the memory, so the frame is dropped rather than queued again.
            impl_->core->discard(f);
            return {PvResult::Code::GENERIC_ERROR, "the stream delivered an unknown buffer"};
        }
        b->queued_ = false;
        // Counted under the same lock that unlinked the buffer, so the queue and the counts change
        // together for any reader.
        impl_->count_block(f, s, dropped_before);
    }
    // The caller's from here on.
    b->handle_ = f.handle;
    // Limited to the allocation, so a block larger than the buffer never reports more bytes than
    // there are.
    b->acquired_ = static_cast<std::uint32_t>(std::min<std::size_t>(f.size, b->size_));
    b->timestamp_ = f.timestamp;
    b->block_id_ = f.frameId;
    b->missing_packets_ = f.missingPackets;
    b->image_.set({f.width, f.height, f.offsetX, f.offsetY, f.paddingX, f.paddingY, f.pixelType});
    // The codes match those count_block stores as the last error: a mismatch means the buffer was
    // too small, any other failure an incomplete block.
    switch (s) {
    case gige::status::ok:
        b->operation_ = PvResult();
        break;
    case gige::status::header_mismatch:
        b->operation_ = PvResult(PvResult::Code::BUFFER_TOO_SMALL);
        break;
    default:
        b->operation_ =
            PvResult(PvResult::Code::INCOMPLETE_BUFFER,
                     std::to_string(f.missingPackets) + " packets of the block are missing");
        break;
    }
    if (operation_result != nullptr)
        *operation_result = b->operation_;
    *buffer = b;
    // An incomplete block is returned here as well, as a success with its failure in the operation
    // result.
    return {};
}

PvResult PvStream::AbortQueuedBuffers() {
    {
        std::shared_lock core_lock(impl_->core_mutex);
        // A lost device sends nothing more, and its stream is only closed after: its receiver
        // ended now, the receiving thread is stopped once rather than stopped, started again and
        // stopped at the close (each stop of a packet-socket thread waits on the kernel for tens
        // of milliseconds).
        if (impl_->device == nullptr || !impl_->device->control_lost()) {
            // Held over both steps: QueueBuffer hands buffers to the receiver under this lock, so
            // none can get in between and be marked aborted while the receiver has it.
            std::lock_guard lock(impl_->mutex);
            if (impl_->core != nullptr)
                impl_->core->clear_buffers();
            impl_->unlink_all_queued();
            return {};
        }
    }
    // Reached only after the shared lock has gone out of scope: end_receiver takes core_mutex
    // exclusively and would deadlock against it.
    end_receiver(*impl_, true);
    return {};
}

void PvStream::Impl::unlink_all_queued() {
    for (PvBuffer* b = first_queued; b != nullptr;) {
        // Read first because the link is cleared below. Clearing the handle makes the next
        // QueueBuffer register the memory afresh.
        PvBuffer* next = b->queued_next_;
        // The core has let go of these.
        b->handle_ = nullptr;
        b->queued_ = false;
        b->queued_next_ = nullptr;
        b->operation_ = PvResult(PvResult::Code::ABORTED);
        b = next;
    }
    first_queued = last_queued = nullptr;
    queued_count = 0;
}

std::uint32_t PvStream::GetQueuedBufferCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->queued_count;
}

PvStreamGEV::PvStreamGEV() : PvStream(PvDeviceTypeGEV) {}
PvStreamGEV::~PvStreamGEV() = default;

PvResult PvStreamGEV::Open(const PvDeviceInfo* info) {
    if (info == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device information"};
    if (info->GetType() != PvDeviceTypeGEV)
        return {PvResult::Code::WRONG_TYPE, "not a GigE Vision device"};
    return Open(info->data().ipText);
}

namespace {
// The local address to receive on: 0 (the interface toward the device) for an empty text.
PvResult local_address(const PvString& text, std::uint32_t& ip) {
    // Set before anything can return, so the caller has 0 after an empty or unreadable text.
    ip = 0;
    if (text.IsEmpty())
        return {};
    const auto parsed = vazi::detail::parse_ip(text.str());
    if (!parsed)
        return {PvResult::Code::INVALID_PARAMETER, "\"" + text.str() + "\" is no IPv4 address"};
    ip = *parsed;
    return {};
}
} // namespace

PvResult PvStreamGEV::Open(const PvString& ip, std::uint16_t local_port, std::uint16_t channel,
                           const PvString& local_ip, std::uint32_t) {
    const auto device = vazi::detail::parse_ip(ip.str());
    if (!device)
        return {PvResult::Code::INVALID_PARAMETER, "\"" + ip.str() + "\" is no IPv4 address"};
    std::uint32_t local = 0;
    if (PvResult r = local_address(local_ip, local); !r.IsOK())
        return r;
    // The core serves the controlling host's automatic destination; everything else is ours.
    auto link = vazi::detail::find_link(ip.str());
    // All of these must hold. A chosen port, a channel other than 0 or another local address leads
    // to open_own, even when this process controls the device.
    if (link != nullptr && local_port == 0 && channel == 0 &&
        (local == 0 || local == link->host_ip))
        return open_over(ip.str());
    // Group 0 stands for no multicast group.
    return open_own(*device, local, 0, local_port, channel);
}

PvResult PvStreamGEV::Open(const PvString& ip, const PvString& multicast_ip,
                           std::uint16_t data_port, std::uint16_t channel, const PvString& local_ip,
                           std::uint32_t) {
    const auto device = vazi::detail::parse_ip(ip.str());
    const auto group = vazi::detail::parse_ip(multicast_ip.str());
    if (!device || !group)
        return {PvResult::Code::INVALID_PARAMETER, "the device or group is no IPv4 address"};
    std::uint32_t local = 0;
    if (PvResult r = local_address(local_ip, local); !r.IsOK())
        return r;
    // Multicast goes to a receiver of its own in every case, whether or not this process controls
    // the device.
    return open_own(*device, local, *group, data_port, channel);
}

PvString PvStreamGEV::GetLocalIPAddress() const {
    std::shared_lock lock(impl_->core_mutex);
    // The stored address survives the close, so the receiver is checked to give an empty text
    // then.
    return impl_->core != nullptr ? vazi::detail::ip_text(impl_->local_ip) : std::string();
}

std::uint16_t PvStreamGEV::GetChannel() const {
    std::shared_lock lock(impl_->core_mutex);
    // Unlike the port, the channel is given for a closed stream too: the last one opened or
    // remembered.
    return impl_->channel;
}

std::uint16_t PvStreamGEV::GetLocalPort() const {
    std::shared_lock lock(impl_->core_mutex);
    return impl_->core != nullptr ? impl_->core->port() : 0;
}

PvString PvStreamGEV::GetReceivePath() const {
    std::shared_lock lock(impl_->core_mutex);
    if (impl_->core == nullptr)
        return {};
    return impl_->core->fast_path() ? "packet ring" : "socket";
}

PvResult PvStreamGEV::FlushPacketQueue() {
    return {};
}

PvStreamU3V::PvStreamU3V() : PvStream(PvDeviceTypeU3V) {}
PvStreamU3V::~PvStreamU3V() = default;

PvResult PvStreamU3V::Open(const PvDeviceInfo* info) {
    if (info == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device information"};
    // Checked here because the identifier alone would not show that the information is for another
    // kind of device.
    if (info->GetType() != PvDeviceTypeU3V)
        return {PvResult::Code::WRONG_TYPE, "not a USB3 Vision device"};
    return open_over(info->data().guid);
}

PvResult PvStreamU3V::Open(const PvString& id) {
    return open_over(id.str());
}

PvResult PvStreamU3V::Open(const PvString& id, std::uint16_t channel, std::uint32_t, std::uint32_t,
                           std::uint32_t) {
    // The channel is the only setting passed on; the three unnamed numbers have no effect.
    return open_over(id.str(), channel);
}

namespace {
// In the C form whatever the desktop's locale, like every other figure of the status it goes in.
std::string fixed1(double v) {
    return platform::format_fixed(v, 1);
}
} // namespace

PvString PvStreamInfo::GetStatistics(double display_fps) const {
    std::int64_t blocks = 0;
    double rate = 0, bandwidth = 0;
    // Without an open stream the figures stay at zero, so the text keeps its form.
    if (stream_ != nullptr && stream_->IsOpen()) {
        PvGenParameterArray* p = stream_->GetParameters();
        p->GetIntegerValue("BlockCount", blocks);
        p->GetFloatValue("AcquisitionRate", rate);
        p->GetFloatValue("Bandwidth", bandwidth);
    }
    // Each figure was read on its own, so they may come from slightly different moments. A
    // bandwidth of 100,000,000 shows as 100.0 Mbps.
    return std::to_string(blocks) + " images   " + fixed1(rate) + " FPS (acquisition)   " +
           fixed1(display_fps) + " FPS (display)   " + fixed1(bandwidth / 1e6) + " Mbps";
}

PvString PvStreamInfo::GetErrors() const {
    std::int64_t errors = 0, incomplete = 0, missing = 0;
    PvString last("OK");
    if (stream_ != nullptr && stream_->IsOpen()) {
        PvGenParameterArray* p = stream_->GetParameters();
        p->GetIntegerValue("ErrorCount", errors);
        // The figure labelled Incomplete comes from BlocksDropped. Blocks dropped for want of a
        // buffer are part of Errors but have no label here; GetWarnings shows them.
        p->GetIntegerValue("BlocksDropped", incomplete);
        p->GetIntegerValue("BlockIDsMissing", missing);
        p->GetEnumValue("LastError", last);
    }
    return "Errors: " + std::to_string(errors) + "   Incomplete: " + std::to_string(incomplete) +
           "   Missing: " + std::to_string(missing) + "   Last: " + last.str();
}

PvString PvStreamInfo::GetWarnings(bool pipeline_reallocated) const {
    std::string out;
    if (pipeline_reallocated)
        out = "Buffers were reallocated for larger images";
    std::int64_t dropped = 0;
    if (stream_ != nullptr && stream_->IsOpen())
        stream_->GetParameters()->GetIntegerValue("PipelineBlocksDropped", dropped);
    // Both warnings can appear together, separated by three spaces; with neither, the text is
    // empty.
    if (dropped > 0)
        out += (out.empty() ? "" : "   ") + std::to_string(dropped) +
               " images dropped for want of a free buffer";
    return out;
}

namespace vazi::detail {

StreamSource stream_source(PvStream& stream) {
    PvStream::Impl& impl = stream.impl();
    std::shared_lock lock(impl.core_mutex);
    StreamSource source;
    // A stream without a receiver gives an empty source, so this has to be asked before the stream
    // is closed.
    if (impl.core == nullptr)
        return source;
    if (impl.device_ip != 0)
        source.ip = ip_text(impl.device_ip);
    source.guid = impl.guid;
    source.channel = impl.channel;
    return source;
}

void remember_stream_source(PvStream& stream, const StreamSource& source) {
    PvStream::Impl& impl = stream.impl();
    std::unique_lock lock(impl.core_mutex);
    // An open stream keeps the identity it was opened with; only a stream without a receiver takes
    // on the remembered one, which its parameters then show.
    if (impl.core != nullptr)
        return;
    const auto ip = parse_ip(source.ip);
    // Text that does not parse becomes 0, the value stream_source treats as no address.
    impl.device_ip = ip ? *ip : 0;
    impl.guid = source.guid;
    impl.channel = source.channel;
}

} // namespace vazi::detail
