// The transmitter: its description with a source selector, acquisition per source, and a server
// thread that streams each source's frames to the channel the host set up for it.
#include "gigevision/multi_source.h"

#include "gigevision/coded_camera.h"
#include "gigevision/feature_table.h"
#include "vazi/simulated_device.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace simulators::gigevision {

namespace {

// Streams two sources from one fake camera by two different routes. Source 0's frames come from
// the fake camera, which calls fill() for their contents, while the serve() thread builds and
// sends source 1's frames itself. The device registers are the shared state: the host writes the
// channel and acquisition settings there, and serve() polls them once per frame period. Both
// routes count into sent_, and serve() signals changed_ for the wait methods. The constructor sets
// up the registers before it starts the thread, and the destructor joins the thread before it
// removes the fill callback.
constexpr uint32_t kSourceStride = 0x1000; // source 1's acquisition registers
constexpr uint32_t kChannelStride = 0x40;  // GigE Vision stream channel registers
// These are the addresses for index 0, and the stride times the index is added for the other one:
// source 1 is started at 0x124 + 0x1000 = 0x1124, and channel 1's port is at 0x0d00 + 0x40 =
// 0x0d40.
constexpr uint32_t kAcquisition = 0x124, kStreamPort = 0x0d00, kPacketSize = 0x0d04,
                   kStreamAddress = 0x0d18, kStreamConfig = 0x0d20;
constexpr uint32_t kControlPrivilege = 0x0a00;
constexpr uint32_t kStreamChannelCount = 0x0904; // bootstrap: number of stream channels
constexpr uint32_t kSourceChannel = 0x2110;
// Bytes of IP, UDP and GVSP headers in a stream packet.
constexpr uint32_t kPacketOverhead = 20 + 8 + 8;

// Rows that end in a selector name and a stride describe one register per selector value, so the
// strides must match those serve() and acquiring() use. Start and stop write 1 and 0 to the same
// register. Width, Height and PixelFormat have no selector and hold for both sources.
std::vector<Feature> Table() {
    return {
        {"DeviceVendorName", Kind::String, 0x48, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceModelName", Kind::String, 0x68, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceVersion", Kind::String, 0x88, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceID", Kind::String, 0xd8, "RO", 0, 0, 0, nullptr, 16},
        {"DeviceUserID", Kind::String, 0xe8, "RW", 0, 0, 0, nullptr, 16},
        CurrentIpAddress(),
        {"GevDeviceClass", Kind::Enum, 0x2100, "RO", 0, 0, 0,
         "Transmitter=0,Receiver=1,Transceiver=2,Peripheral=3"},
        {"GevStreamChannelCount", Kind::Constant, 2, "RO"},
        {"GevStreamChannelSelector", Kind::Integer, 0x2104, "RW", 0, 1, 1},
        {"GevSCCFGUnconditionalStreaming", Kind::Boolean, kStreamConfig, "RW", 0, 0, 0, nullptr, 0,
         "GevStreamChannelSelector", kChannelStride},
        {"SourceSelector", Kind::Enum, 0x2108, "RW", 0, 0, 0, "Source0=0,Source1=1"},
        {"SourceStreamChannel", Kind::Integer, kSourceChannel, "RO", 0, 1, 1, nullptr, 0,
         "SourceSelector", 4},
        {"Width", Kind::Integer, 0x100, "RO", 1, 4096, 1},
        {"Height", Kind::Integer, 0x104, "RO", 1, 4096, 1},
        {"PixelFormat", Kind::Enum, 0x128, "RO", 0, 0, 0, "Mono8=0x01080001"},
        {"AcquisitionMode", Kind::Enum, 0x12c, "RW", 0, 0, 0,
         "Continuous=1,SingleFrame=2,MultiFrame=3", 0, "SourceSelector", kSourceStride},
        {"AcquisitionStart", Kind::Command, kAcquisition, "RW", 1, 0, 0, nullptr, 0,
         "SourceSelector", kSourceStride},
        {"AcquisitionStop", Kind::Command, kAcquisition, "RW", 0, 0, 0, nullptr, 0,
         "SourceSelector", kSourceStride},
        {"TLParamsLocked", Kind::Integer, 0x2000, "RW", 0, 1, 1},
        {"GevHeartbeatTimeout", Kind::Integer, 0x0938, "RW", 500, 600000, 1},
    };
}

std::string PayloadSize() {
    return "\t<IntSwissKnife Name=\"PayloadSize\" NameSpace=\"Standard\">\n"
           "\t\t<pVariable Name=\"WIDTH\">Width</pVariable>\n"
           "\t\t<pVariable Name=\"HEIGHT\">Height</pVariable>\n"
           "\t\t<Formula>WIDTH * HEIGHT</Formula>\n"
           "\t</IntSwissKnife>\n";
}

// Takes the address in host byte order, as read_register() delivers it here, and swaps it for
// inet_ntop: 0x7F000003 becomes 127.0.0.3.
std::string Dotted(uint32_t ip) {
    in_addr a{htonl(ip)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace

std::string MultiSourceXml(const MultiSourceOptions& o) {
    Description d;
    d.model_name = o.model_name;
    d.tooltip = "Simulated GigE Vision transmitter with two sources";
    d.features = Table();
    d.more_features = {"PayloadSize"};
    d.more_features.insert(d.more_features.end(), kStreamChannelFeatures.begin(),
                           kStreamChannelFeatures.end());
    d.nodes = PayloadSize() + StreamChannelNodes(true);
    return WriteXml(d);
}

MultiSourceTransmitter::MultiSourceTransmitter(MultiSourceOptions options)
    : options_(std::move(options)) {
    fake_ = StartFakeCamera(MultiSourceXml(options_),
                            {options_.serial, options_.vendor, options_.model_name, options_.mac},
                            options_.address);
    // Without a running fake camera no thread is started, which is why the destructor asks
    // joinable() before it joins.
    if (!fake_->running())
        return;
    auto& f = *fake_;
    f.set_frame_size(options_.width, options_.height);
    // Source 1 is paced by the option and not by this register, so a later write here leaves its
    // rate unchanged.
    f.write_register(0x138, options_.frame_period_us);
    f.write_register(0x128, 0x01080001);
    for (uint32_t source = 0; source < 2; ++source) {
        // Ties source 0 to channel 0 and source 1 to channel 1; the feature is read-only, and
        // serve() relies on this fixed pairing.
        f.write_register(kSourceChannel + 4 * source, source);
        f.write_register(0x12c + kSourceStride * source, 1);
        // A nonzero value lets the source keep streaming with no controller connected; serve()
        // checks it on each pass.
        f.write_register(kStreamConfig + kChannelStride * source, options_.unconditional ? 1 : 0);
    }
    // Gives channel 1 a usable size before the host sets one: 1500 less 36 header bytes leaves
    // 1464 bytes of image per packet.
    f.write_register(kPacketSize + kChannelStride, 1500);
    f.write_register(kStreamChannelCount, 2); // as GevStreamChannelCount says
    f.set_fill([this](platform::gige::testing::FakeFrame& frame) { fill(frame); });
    // Started last, since serve() reads the registers written above from its first pass on.
    thread_ = std::thread([this] { serve(); });
}

MultiSourceTransmitter::~MultiSourceTransmitter() {
    // The thread looks at stop_ once per pass, so the join can take about a frame period.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (fake_)
        fake_->set_fill({});
}

bool MultiSourceTransmitter::running() const {
    return fake_ != nullptr && fake_->running();
}

bool MultiSourceTransmitter::acquiring(int source) const {
    return fake_->read_register(kAcquisition + kSourceStride * static_cast<uint32_t>(source)) != 0;
}

uint64_t MultiSourceTransmitter::frames_sent(int source) const {
    // The mask keeps the index within the two counters.
    return sent_[source & 1];
}

bool MultiSourceTransmitter::wait_acquiring(int source, bool state, uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    // The predicate reads registers and counters that change without mutex_ held. That works
    // because serve() notifies on every pass, so a change missed by one wakeup is seen at the
    // next, about a frame period later. On timeout the result is whatever the predicate says then.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return acquiring(source) == state; });
}

bool MultiSourceTransmitter::wait_sent(int source, uint64_t count, uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    // Source 0's counter grows in fill(), which does not notify, so this wait also depends on the
    // regular wakeups from serve().
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return frames_sent(source) >= count; });
}

void MultiSourceTransmitter::fill(platform::gige::testing::FakeFrame& frame) {
    if (frame.data == nullptr)
        return;
    const auto ramp = CodedCamera::Ramp(frame.width, frame.height, frame.frame_id);
    // Bounded by the smaller of the two sizes, so a short frame buffer takes only the start of the
    // ramp.
    std::memcpy(frame.data, ramp.data(), std::min(ramp.size(), frame.size));
    ++sent_[0];
}

// Source 1 on channel 1, and the controller's departure on both channels.
void MultiSourceTransmitter::serve() {
    auto& f = *fake_;
    uint16_t block = 0;
    // One sender per destination: a channel's blocks come from one source port, as a real
    // stream channel's do.
    std::unique_ptr<vazi::simulated::GvspSender> sender;
    uint32_t sender_destination = 0;
    uint16_t sender_port = 0;
    while (!stop_) {
        // No source streams without a controller unless told to: read as a state, not as the
        // controller's going, which a controller that comes and goes within one frame period
        // would hide.
        if (f.read_register(kControlPrivilege) == 0)
            for (uint32_t source = 0; source < 2; ++source)
                if (f.read_register(kStreamConfig + kChannelStride * source) == 0)
                    f.write_register(kAcquisition + kSourceStride * source, 0);

        // Read afresh on each pass, so a host that moves the channel is followed from the next
        // frame. A zero address or port means the channel is not set up, and nothing is sent or
        // counted.
        const uint32_t destination = f.read_register(kStreamAddress + kChannelStride);
        const auto port = static_cast<uint16_t>(f.read_register(kStreamPort + kChannelStride));
        if (acquiring(1) && destination != 0 && port != 0) {
            const uint32_t packet = f.read_register(kPacketSize + kChannelStride) & 0xFFFF;
            // Sizes of 100 or less leave too little room for image data and fall back to 1400
            // bytes; 101 is the first size taken as given and yields 65.
            const size_t payload = packet > kPacketOverhead + 64 ? packet - kPacketOverhead : 1400;
            // Runs from 1 to 65535 and back to 1, never giving 0: 65535 % 65535 + 1 is 1.
            block = static_cast<uint16_t>(block % 0xFFFF + 1);
            auto image = CodedCamera::Ramp(options_.width, options_.height, block);
            // Inverts the ramp so that the two sources' images differ for the same block ID; a
            // value of 10 goes out as 245.
            for (uint8_t& v : image)
                v = static_cast<uint8_t>(255 - v);
            if (!sender || sender_destination != destination || sender_port != port) {
                // Drops the old sender before the new one is built, so the two never exist side by
                // side.
                sender.reset();
                sender = std::make_unique<vazi::simulated::GvspSender>(port, options_.address,
                                                                       Dotted(destination));
                sender_destination = destination;
                sender_port = port;
            }
            sender->send_block(block, options_.width, options_.height, 0x01080001, image, payload,
                               {}, block);
            ++sent_[1];
        }
        // Stands outside the branch so that waiters also learn of acquisition being stopped and of
        // frames from source 0.
        changed_.notify_all();
        std::this_thread::sleep_for(std::chrono::microseconds(options_.frame_period_us));
    }
}

} // namespace simulators::gigevision
