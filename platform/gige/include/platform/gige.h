// GigE Vision / USB3 Vision core over Aravis: devices opened by address or identifier, GenICam
// features with their limits and attributes, streams with buffer pools and statistics, and link
// loss reporting. The transport layers of the camera libraries sit on top of this core.
//
// Threads and ownership: the caller owns what open_gige, open_usb3, open_stream and from_xml
// return; Device::features() lends the device's own, which lives as long as the device. Features
// keeps no lock of its own and the GenICam tree behind it is not made for calls from several
// threads at once: the callers serialize the feature calls on one device. Register and memory reads
// and writes go through the core's control channel, which carries one request at a time, and may
// come from several threads; so may set_control_lost_handler, control_lost and mark_lost. The lost
// handler runs on the core's own thread. Each open stream has a receiving thread of the core that
// fills the pool's buffers: one thread at a time pops, any thread may requeue or discard what it
// was handed, and clear_buffers may run beside a pop (once it returns nothing is written into
// memory that went back to its owner); statistics and underruns may be read from any thread. A
// popped Frame's data stays valid until the frame is requeued or discarded; memory given to
// add_buffer stays the caller's and must outlive the stream's use of it.
#pragma once

#include "platform/export.h"
#include "platform/gige/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gige {

// Everything the core knows about one GenICam feature.
struct FeatureParameters {
    std::uint8_t type = 0; // 2 integer, 3 float, 4 string, 5 enumeration, 6 command, 7 Boolean, 8
                           // category, 9 register (bytes)
    std::int64_t intMin = 0;
    std::int64_t intMax = 0;
    std::uint32_t onValue = 1;
    std::uint32_t offValue = 0;
    std::uint16_t access = 0;         // two-character code: 0x524F "RO", 0x5257 "RW", 0x574F "WO"
    std::uint16_t representation = 3; // 0 Linear .. 4 HexNumber (also MAC), 5 IPv4
    std::uint32_t increment = 0;
    std::uint32_t commandValue = 0;
    std::uint32_t length = 0;
    std::uint8_t enumCount = 0;
    std::uint8_t visibility = 1; // 0 Invisible, 1 Beginner, 2 Expert, 3 Guru
    double floatMin = 0;
    double floatMax = 0;
    double floatIncrement = 0;
    std::uint8_t implemented = 0;
    std::uint8_t available = 0;
    std::uint8_t locked = 0;
    std::uint8_t isSigned = 1;
    std::uint64_t address = 0;
    std::uint8_t displayNotation = 0;
    std::uint8_t displayPrecision = 0;
    std::uint8_t invalidatorCount = 0;
    std::uint64_t registerLength = 0; // bytes of the backing register, 0 when none
};

namespace feature_type {
inline constexpr std::uint8_t integer = 2, floating = 3, string = 4, enumeration = 5, command = 6,
                              boolean = 7, category = 8, registers = 9;
}

struct FeatureListEntry {
    std::string name;
    bool isFeature = false;
    std::uint8_t level = 0;
};

// Register access used by a GenICam description that is not bound to a device of its own.
using MemoryReader = std::function<Status(std::uint64_t address, std::uint32_t size, void* buffer)>;
using MemoryWriter =
    std::function<Status(std::uint64_t address, std::uint32_t size, const void* buffer)>;

// GenICam feature access over one loaded description.
class VZ_EXPORT Features {
public:
    // A description whose registers are reached through the given functions.
    static std::unique_ptr<Features> from_xml(const std::string& xml, MemoryReader read,
                                              MemoryWriter write, Status& status);
    ~Features();
    Features(const Features&) = delete;
    Features& operator=(const Features&) = delete;

    Status parameters(const std::string& name, FeatureParameters& out);
    Status get_integer(const std::string& name, std::int64_t& value);
    Status set_integer(const std::string& name, std::int64_t value);
    Status get_float(const std::string& name, double& value);
    Status set_float(const std::string& name, double value);
    Status get_string(const std::string& name, std::string& value);
    Status set_string(const std::string& name, const std::string& value);
    Status get_boolean(const std::string& name, bool& value);
    Status set_boolean(const std::string& name, bool value);
    Status get_enumeration(const std::string& name, std::string& entry);
    Status set_enumeration(const std::string& name, const std::string& entry);
    // Name of the index-th available entry.
    Status enumeration_entry(const std::string& name, unsigned index, std::string& entry);
    // Value of the index-th available entry.
    Status enumeration_entry_value(const std::string& name, unsigned index, std::int64_t& value);
    // The entry's display name, its name when it has none.
    Status enumeration_entry_display_name(const std::string& name, unsigned index,
                                          std::string& text);
    Status execute(const std::string& name);
    // The bytes of a register feature (as many as it is long), and their write.
    Status get_register(const std::string& name, std::vector<std::uint8_t>& bytes);
    Status set_register(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // Whether the last execution of a command has completed (1) or not (0).
    Status command_done(const std::string& name, std::int32_t& done);
    Status tooltip(const std::string& name, std::string& text);
    Status invalidator(const std::string& name, unsigned index, std::string& invalidated);
    // Features a selector selects, in the order of its description (empty for others).
    Status selected(const std::string& name, std::vector<std::string>& out);
    // Categories and features below "Root", depth first.
    Status list(std::vector<FeatureListEntry>& out);

    struct Impl;
    explicit Features(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

struct Frame {
    std::uint64_t frameId = 0;
    std::uint64_t timestamp = 0;
    std::uint32_t pixelType = 0;
    std::uint32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
    std::uint16_t paddingX = 0, paddingY = 0;
    std::uint32_t missingPackets = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uintptr_t tag = 0; // the tag the buffer was added with
    void* handle = nullptr; // the core's buffer, given back with Stream::requeue
};

struct StreamStatistics {
    std::uint64_t completed = 0;
    std::uint64_t failures = 0;
    std::uint64_t underruns = 0;
    std::uint64_t missingPackets = 0;
    std::uint64_t resentPackets = 0;
    double framesPerSecond = 0;
};

class Device;

// One stream channel with its buffer pool.
class VZ_EXPORT Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // A buffer of size bytes in the caller's memory (memory not null) or the stream's own.
    void add_buffer(std::size_t size, void* memory, std::uintptr_t tag);
    // Drops every buffer not currently handed out.
    void clear_buffers();
    // Waits up to timeout_ms for the next buffer; grab_error with missing packets, timeout,
    // header_mismatch describe incomplete frames, whose buffer is handed out all the same. A wait
    // also ends (timeout) once `give_up` holds, which it asks again at each wake().
    Status pop(std::uint32_t timeout_ms, Frame& frame, const std::function<bool()>& give_up = {});
    // Makes a waiting pop look at its `give_up` again; from any thread.
    void wake();
    // Gives a handed-out buffer back to the pool.
    void requeue(const Frame& frame);
    // Frees a handed-out buffer that goes back to no stream (caller memory stays the caller's).
    static void discard(const Frame& frame);
    // Asks for lost packets again. Only takes effect on a device that announces packet resend:
    // requests to a device that cannot resend hold every incomplete frame for the whole frame
    // retention and cost the device time it needs for sending.
    void set_packet_resend(bool on);
    bool packet_resend() const; // in effect now
    bool packet_resend_supported() const;
    // Receive buffer of the stream socket in bytes; 0 sizes it from the buffers in the pool
    // (several frames, so that a receiver briefly off the CPU loses nothing).
    void set_socket_buffer(std::size_t bytes);
    std::size_t socket_buffer() const;
    // How long an incomplete frame is kept for its missing packets, and how long a missing
    // packet is waited for before it is asked for again; 0 keeps the core's default.
    void set_frame_retention(std::uint32_t ms);
    void set_packet_timeout(std::uint32_t ms);
    StreamStatistics statistics() const;
    // The statistics' underruns alone, read without the rest: cheap enough for every frame. A
    // GigE Vision stream counts each packet that found no buffer, a USB3 Vision stream each block.
    std::uint64_t underruns() const;
    // Packets a whole block of `block_bytes` takes on a GigE Vision stream (leader, payload
    // packets, trailer), to tell blocks by the underruns; 0 where that is not known.
    std::uint32_t block_packets(std::size_t block_bytes) const;
    // GigE Vision: the stream's underruns (packets that found no buffer) as they stood when the
    // block of `frame` took its buffer; those since came after it began. Known for the frame
    // popped last only (asked by the popping thread), and not elsewhere. Kept here, not in Frame:
    // programs built against this header allocate the Frame that pop fills.
    std::optional<std::uint64_t> underruns_at_start(const Frame& frame) const;
    std::uint16_t port() const;

    struct Impl;
    explicit Stream(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

struct Usb3DeviceInfo {
    std::string id; // identifier the device is opened by
    std::string vendor, model, serial, version, userName;
    std::uint16_t vendorId = 0, productId = 0;
    bool available = true;
};

// A bound on letting go of a GigE Vision device and its stream when the camera may have died
// unnoticed (see Device::bound_release). Ends with the release it bounds; may outlive the device.
class VZ_EXPORT ReleaseBound {
public:
    ReleaseBound(ReleaseBound&&) noexcept;
    ReleaseBound& operator=(ReleaseBound&&) noexcept;
    ~ReleaseBound();
    // True when the release ran past the bound and the control channel was ended: the camera was
    // not told, and the device counts as lost.
    bool cut() const;

    struct Impl;
    explicit ReleaseBound(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// One GigE Vision or USB3 Vision device.
class VZ_EXPORT Device {
public:
    // Opens the GigE Vision camera at camera_ip through the host interface host_ip (both in
    // network byte order) and takes control of it.
    static std::unique_ptr<Device> open_gige(std::uint32_t camera_ip, std::uint32_t host_ip,
                                             Status& status);
    // The same; when the camera is refused (access_denied) because another application holds
    // it, `refusal` says so ("another application controls the camera", with that application's
    // address where the camera gives it), else it is empty. A take-over that failed sends no
    // release.
    static std::unique_ptr<Device> open_gige(std::uint32_t camera_ip, std::uint32_t host_ip,
                                             Status& status, std::string& refusal);
    // Opens a USB3 Vision device by the identifier enumerate_usb3 gave.
    static std::unique_ptr<Device> open_usb3(const std::string& id, Status& status);
    // USB3 Vision devices on the machine; with VZ_U3V_SIMULATED=n also n simulated devices
    // ("VZSIM-U3V-1" ..), backed by the in-process fake camera.
    static std::vector<Usb3DeviceInfo> enumerate_usb3();

    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool is_gige() const;
    Features& features();
    Status read_memory(std::uint64_t address, std::uint32_t size, void* buffer);
    Status write_memory(std::uint64_t address, std::uint32_t size, const void* buffer);
    Status read_register(std::uint64_t address, std::uint32_t& value);
    Status write_register(std::uint64_t address, std::uint32_t value);
    std::string genicam_xml();

    // Called from the core's own thread when the link to the device is lost. A GigE Vision
    // camera is lost once it has answered nothing, to any request (the core's heartbeat reads
    // included), for its heartbeat time-out, or when it answers that this host no longer holds
    // it; a silence shorter than the time-out passes unseen, whatever requests went unanswered
    // in it. At the loss a request still waiting for its answer ends, and the device's release
    // later still tells the camera once, with a short wait, so that a camera back a moment later
    // is free for the next connect.
    void set_control_lost_handler(std::function<void()> handler);
    bool control_lost() const;
    // The heartbeat time-out the loss of a GigE Vision camera is measured by (3000 ms until
    // set; 0 keeps it); 0 for a USB3 Vision device, whose loss the core reports.
    void set_heartbeat_timeout(std::uint32_t timeout_ms);
    std::uint32_t heartbeat_timeout() const;
    // Marks the link lost when the caller has found the device gone before the core has (a
    // release that ran past its bound). True the first time; the handler is not called for it,
    // nor for the core's own report that follows.
    // Once lost, however it was found, every request to the device fails at once (the stream's
    // and the device's release included) instead of waiting out the core's retries.
    bool mark_lost();
    // For letting go of the stream and the device, whose closing requests a camera that is there
    // answers at once: while the returned bound lives, a release that has not ended within
    // `answer_ms` ends the control channel's sending as a loss does, so that the request waiting
    // for its answer is not sent again and those after it fail at once. The bound runs on the
    // real clock, as the core's answer time-out does. Nothing is bounded on a device already
    // lost (its requests fail at once) or one whose control channel was not told apart.
    ReleaseBound bound_release(std::uint32_t answer_ms);

    // GigE Vision only.
    Status set_packet_size(std::uint32_t size);
    Status packet_size(std::uint32_t& size);
    // Largest packet size that gets through, at most max_size and not below min_size.
    Status find_max_packet_size(std::uint32_t max_size, std::uint32_t min_size,
                                std::uint32_t& size);
    // Packet-socket (zero-copy) reception for the next stream opened.
    void set_packet_socket(bool on);
    bool packet_socket() const;

    // Stream channels the core receives from: one on a GigE Vision device (the layers above
    // receive further channels themselves) and on a USB3 Vision device; a simulated USB3 Vision
    // device has two.
    std::uint16_t stream_channels() const;
    // invalid_parameter for a channel the device does not have, heartbeat_read_error on a device
    // lost already, timeout when a GigE Vision camera leaves the set-up's first request
    // unanswered through the core's retries (the camera is not lost for that alone).
    std::unique_ptr<Stream> open_stream(Status& status, std::uint16_t channel = 0);

    struct Impl;
    explicit Device(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gige
