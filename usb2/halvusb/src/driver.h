/*
 * Holds the state that the callbacks and the stream code share: a DeviceExtension for the device
 * and an Fs for an open handle. The extension lists its handles by plain pointer while the file's
 * context owns them, so a handle has to leave the list before it is freed. Stream data ends up in
 * the slots of Fs, whose ring state belongs to ring_lock. In the extension, the pipes, the handle
 * list, the wait list and the trace have a lock each, so one can be used without holding up the
 * others.
 */
#pragma once
// The driver's own records: device extension, per-handle state and the streams' state.
#include "halvusb/records.h"

#include "platform/wdm/kernel.h"
#include "platform/wdm/memory.h"
#include "platform/wdm/sync.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvusb {

using namespace platform::wdm;

constexpr uint32_t kDeviceSignature = 0x28449376;
constexpr uint32_t kFsSignature = 0x65386389;
constexpr uint32_t kDataAreaSize = 0xC0000;
constexpr uint32_t kDefaultTimeoutMs = 2000;
constexpr int32_t kFrameSemaphoreLimit = 100;

struct KBuffer {
    uint8_t* system = nullptr;
    std::unique_ptr<Mdl> mdl;
    uint32_t size = 0;
    uint8_t* user = nullptr;
    bool user_locked = false;
    // The descriptor alone decides; a size or address left in the record does not make it used.
    bool in_use() const { return mdl != nullptr; }
};

// The descriptor is held by plain pointer and not freed here, unlike in KBuffer, which owns its
// own.
struct FrameRecord {
    uint8_t* system = nullptr;
    Mdl* mdl = nullptr;
    uint32_t buffer_size = 0;
    uint8_t* user = nullptr;
    uint32_t frame_size = 0;
    bool filled = false;
    uint32_t picture = 0;
    uint32_t length = 0;
    uint32_t time = 0;
};

// Bit 16 marks the optimized kinds and is what stop_iso_stream tests; the lowest bit marks the use
// of two pipes.
enum StreamKind : uint8_t {
    kStandardOnePipe = 0,
    kStandardTwoPipes = 1,
    kOptimized24 = 16,
    kOptimized48 = 17,
};

struct DeviceExtension;
struct StreamObject;
struct BulkState;

// Per-handle state.
struct Fs {
    uint32_t signature = kFsSignature;
    DeviceExtension* device = nullptr;
    std::atomic<bool> stream_running{false};
    uint8_t stream_kind = kStandardOnePipe;
    PhysicalBlock area_a, area_b; // data areas of the optimized and bulk streams

    std::array<KBuffer, kMaxBuffers> buffers;
    uint32_t buffer_count = 0;
    std::array<FrameRecord, kMaxSlots> slots;

    // Ring state, under ring_lock.
    uint32_t act_len = 0;
    uint32_t max_frame_length = 0;
    uint8_t* iso_buf_pnt = nullptr;
    uint32_t nr_frames = 0;
    uint32_t act_frame = 0;
    int32_t frames_remaining = -1;
    std::array<int32_t, kMaxSlots> ring{};
    uint32_t read_pos = 0, write_pos = 0;
    int32_t queued = 0;
    uint32_t picture_counter = 0, lost_frames = 0, no_free_slot = 0;
    // True while the current frame is given up, so that further bad transactions do not count it
    // as lost again.
    bool skip = true;
    bool lost_countable = false;
    // Packet reorder buffer of the sequenced format.
    std::array<uint16_t, 128> seq_words{};
    std::array<uint16_t, 128> flag_words{};
    std::array<const uint8_t*, 128> packet_addresses{};
    uint32_t pkt_pos = 0;
    int16_t last_pos = -1;
    SpinLock ring_lock;
    SpinLock stop_lock;

    std::atomic<uint32_t> timeout_ms{kDefaultTimeoutMs};
    // Made once at the open and shared with the device's wait list, so that a wait over the
    // list never touches a semaphore that a close has freed.
    std::shared_ptr<Semaphore> frame_semaphore =
        std::make_shared<Semaphore>(0, kFrameSemaphoreLimit);

    // The first belongs to iso_in and the second to the input pipe; the second stays empty for a
    // one-pipe stream.
    std::array<std::unique_ptr<StreamObject>, 2> streams;
    std::unique_ptr<BulkState> bulk;
    std::atomic<bool> bulk_running{false};
    std::atomic<bool> bulk_stop{false};

    // Defined in a source file because StreamObject and BulkState are incomplete here, and
    // unique_ptr needs the full types to delete them.
    Fs();
    ~Fs();
};

struct HostControllerEntry;

struct Pipes {
    std::optional<usb::PipeInfo> iso_in, input, output, ep1_in, ep1_out;
};

struct DeviceExtension {
    uint32_t signature = kDeviceSignature;
    std::shared_ptr<DeviceObject> self;
    DeviceObject* physical = nullptr;
    DeviceObject* lower = nullptr;
    usb::Stack* usb = nullptr;
    std::string interface_link;

    RemoveLock io_count;
    RemoveLock remove_lock;

    SpinLock pipe_lock;
    Pipes pipes;
    std::optional<usb::InterfaceInfo> interface_info;

    DeviceCapabilities capabilities;
    uint32_t system_power = 1, device_power = 1;

    std::atomic<bool> removed{false}, started{false}, remove_pending{false}, stop_pending{false};
    // 0 before a start and after a removal, 2 once started.
    std::atomic<uint32_t> pnp_state{0};

    SpinLock handles_lock;
    std::vector<Fs*> handles;
    SpinLock wait_list_lock;
    std::vector<std::shared_ptr<Semaphore>> wait_list;

    SpinLock trace_lock;
    uint32_t trace_position = 0;
    bool trace_wrapped = false, trace_enabled = false;
    uint64_t trace_start = 0;

    HostControllerEntry* host_controller = nullptr;

    // Gives out a copy, so a caller can go on using it without the lock while StopDevice clears
    // the original.
    Pipes pipes_copy() {
        std::lock_guard lock(pipe_lock);
        return pipes;
    }
};

} // namespace halvusb
