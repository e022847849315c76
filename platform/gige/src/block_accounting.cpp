// Counting each block's packets on the stream's own events: expected from the block size and the
// payload size, received as they arrive, and the missing ones of the blocks that close incomplete.
#include "block_accounting.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::gige::detail {

namespace {
// IP, UDP and GVSP headers of a payload packet (standard, 16-bit block IDs).
constexpr std::size_t kPacketOverhead = 20 + 8 + 8;
// Recorded for a block whose start was not seen: its packets are not known.
constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
// The same for the underruns at its start.
constexpr std::uint64_t kUnknownStart = std::numeric_limits<std::uint64_t>::max();
} // namespace

std::uint32_t BlockAccounting::expected_packets(std::size_t block_bytes,
                                                std::size_t payload_bytes) {
    if (payload_bytes == 0)
        return 0;
    const std::size_t payload_packets = (block_bytes + payload_bytes - 1) / payload_bytes;
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(payload_packets + 2, std::numeric_limits<std::uint32_t>::max() - 1));
}

void BlockAccounting::started(std::uint64_t taken) {
    open_.push_back(taken);
}

void BlockAccounting::closed(const void* buffer, std::uint64_t taken, std::uint32_t expected,
                             bool complete, std::uint64_t core_missing) {
    std::uint32_t missing = kUnknown;
    if (!open_.empty()) {
        // Both counts include the first packet of their block.
        const std::uint64_t begin = open_.front();
        open_.pop_front();
        const std::uint64_t end = open_.empty() ? taken + 1 : open_.front();
        const std::uint64_t received = end > begin ? end - begin : 0;
        // An incomplete block lacks one packet at least, whatever else arrived for it.
        missing = received < expected ? static_cast<std::uint32_t>(expected - received) : 1;
        if (core_missing != 0 && core_missing < missing)
            missing = static_cast<std::uint32_t>(core_missing);
    }
    std::lock_guard lock(mutex_);
    if (complete) {
        missing_.erase(buffer);
        return;
    }
    missing_[buffer] = missing;
    if (missing != kUnknown)
        total_ += missing;
    recorded_.notify_all();
}

void BlockAccounting::reset() {
    open_.clear();
}

std::optional<std::uint32_t> BlockAccounting::take_missing(const void* buffer,
                                                           std::uint32_t wait_ms) {
    std::unique_lock lock(mutex_);
    clock::wait_for(lock, recorded_, wait_ms, [&] { return missing_.count(buffer) != 0; });
    const auto found = missing_.find(buffer);
    if (found == missing_.end())
        return std::nullopt;
    const std::uint32_t missing = found->second;
    missing_.erase(found);
    if (missing == kUnknown)
        return std::nullopt;
    return missing;
}

void BlockAccounting::forget() {
    std::lock_guard lock(mutex_);
    missing_.clear();
}

std::uint64_t BlockAccounting::total_missing() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void StreamAccounting::attach(ArvStream* s) {
    const unsigned n = arv_stream_get_n_infos(s);
    for (unsigned i = 0; i < n; ++i) {
        const char* name = arv_stream_get_info_name(s, i);
        if (name == nullptr || arv_stream_get_info_type(s, i) != G_TYPE_UINT64)
            continue;
        if (std::strcmp(name, "n_received_packets") == 0)
            received = static_cast<int>(i);
        else if (std::strcmp(name, "n_duplicated_packets") == 0)
            duplicated = static_cast<int>(i);
        else if (std::strcmp(name, "n_error_packets") == 0)
            errors = static_cast<int>(i);
        else if (std::strcmp(name, "n_ignored_packets") == 0)
            ignored = static_cast<int>(i);
        else if (std::strcmp(name, "n_missing_packets") == 0)
            missing = static_cast<int>(i);
        else if (std::strcmp(name, "n_underruns") == 0)
            underruns = static_cast<int>(i);
    }
    if (received >= 0)
        stream.store(s);
}

std::uint64_t StreamAccounting::taken(ArvStream* s) const {
    auto count = [s](int id) {
        return id >= 0 ? arv_stream_get_info_uint64(s, static_cast<guint>(id)) : 0;
    };
    const std::uint64_t all = count(received);
    const std::uint64_t set_aside = count(duplicated) + count(errors) + count(ignored);
    return all > set_aside ? all - set_aside : 0;
}

namespace {

// Whether the core gives the buffer's image geometry: only a buffer it filled whole has an image
// part; the image accessors of any other fail, each with a critical message of its own.
bool has_image_part(ArvBuffer* buffer) {
    return arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS &&
           arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE &&
           arv_buffer_get_n_parts(buffer) > 0 &&
           arv_buffer_get_part_data_type(buffer, 0) == ARV_BUFFER_PART_DATA_TYPE_2D_IMAGE;
}

} // namespace

std::uint32_t StreamAccounting::expected(ArvBuffer* buffer) const {
    std::size_t bytes = block_bytes.load();
    // A block smaller than the buffer (its leader describes the image) takes fewer packets. An
    // incomplete block tells nothing of its image here: it counts against the whole buffer.
    if (has_image_part(buffer)) {
        const gint width = arv_buffer_get_image_width(buffer);
        const gint height = arv_buffer_get_image_height(buffer);
        gint px = 0, py = 0;
        arv_buffer_get_image_padding(buffer, &px, &py);
        const auto bits = ARV_PIXEL_FORMAT_BIT_PER_PIXEL(arv_buffer_get_image_pixel_format(buffer));
        if (width > 0 && height > 0 && bits > 0) {
            const std::size_t image =
                static_cast<std::size_t>(height) *
                    (static_cast<std::size_t>(width) * bits / 8 + static_cast<std::size_t>(px)) +
                static_cast<std::size_t>(py);
            if (image < bytes)
                bytes = image;
        }
    }
    const std::uint32_t packet = packet_size.load();
    return BlockAccounting::expected_packets(
        bytes, packet > kPacketOverhead ? packet - kPacketOverhead : 0);
}

std::optional<std::uint64_t> StreamAccounting::take_underruns_at_start(const void* buffer,
                                                                       std::uint32_t wait_ms) {
    if (underruns < 0) // not counted: nothing is recorded
        return std::nullopt;
    std::unique_lock lock(starts_mutex_);
    clock::wait_for(lock, start_recorded_, wait_ms,
                    [&] { return underruns_at_start_.count(buffer) != 0; });
    const auto found = underruns_at_start_.find(buffer);
    if (found == underruns_at_start_.end())
        return std::nullopt;
    const std::uint64_t at = found->second;
    underruns_at_start_.erase(found);
    if (at == kUnknownStart)
        return std::nullopt;
    return at;
}

void StreamAccounting::forget_starts() {
    std::lock_guard lock(starts_mutex_);
    underruns_at_start_.clear();
}

std::uint32_t StreamAccounting::whole_block(std::size_t bytes) const {
    const std::uint32_t packet = packet_size.load();
    if (packet <= kPacketOverhead)
        return 0;
    return BlockAccounting::expected_packets(bytes, packet - kPacketOverhead);
}

void StreamAccounting::on_stream_event(void* data, ArvStreamCallbackType type, ArvBuffer* buffer) {
    auto* self = static_cast<StreamAccounting*>(data);
    ArvStream* s = self->stream.load();
    if (s == nullptr)
        return;
    switch (type) {
    case ARV_STREAM_CALLBACK_TYPE_START_BUFFER:
        self->blocks.started(self->taken(s));
        if (self->underruns >= 0)
            self->open_starts_.push_back(
                arv_stream_get_info_uint64(s, static_cast<guint>(self->underruns)));
        break;
    case ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE: {
        if (buffer == nullptr)
            break;
        const ArvBufferStatus status = arv_buffer_get_status(buffer);
        const bool complete =
            status == ARV_BUFFER_STATUS_SUCCESS || status == ARV_BUFFER_STATUS_ABORTED;
        // The core has added this block's figure to its total just before.
        const std::uint64_t core_total =
            self->missing >= 0 ? arv_stream_get_info_uint64(s, static_cast<guint>(self->missing))
                               : 0;
        const std::uint64_t core_missing =
            core_total > self->core_missing_seen ? core_total - self->core_missing_seen : 0;
        self->core_missing_seen = core_total;
        self->blocks.closed(buffer, self->taken(s), complete ? 0 : self->expected(buffer), complete,
                            core_missing);
        // Blocks close in the order they began; one whose start was not seen is recorded all
        // the same, so that its retrieval does not wait for it.
        if (self->underruns >= 0) {
            std::uint64_t at_start = kUnknownStart;
            if (!self->open_starts_.empty()) {
                at_start = self->open_starts_.front();
                self->open_starts_.pop_front();
            }
            {
                std::lock_guard lock(self->starts_mutex_);
                self->underruns_at_start_[buffer] = at_start;
            }
            self->start_recorded_.notify_all();
        }
        break;
    }
    case ARV_STREAM_CALLBACK_TYPE_EXIT:
        self->blocks.reset();
        self->open_starts_.clear();
        break;
    default:
        break;
    }
}

} // namespace platform::gige::detail
