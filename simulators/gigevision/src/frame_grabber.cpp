// The grabber device: its feature table, the power switch of the cable, the ramp streamed by block
// ID, and the scripted camera behind the serial port.
#include "gigevision/frame_grabber.h"

#include "gigevision/coded_camera.h"
#include "gigevision/feature_table.h"
#include "gigevision/serial_ring.h"

#include <cstring>

namespace simulators::gigevision {

namespace {

// Serves a generated description from a fake camera and puts this grabber's own behaviour behind
// it. The constructor starts the fake camera, writes the registers that the table's features point
// at, then installs the fill callback for frames and a SerialRing for the serial port. The ring's
// two callbacks share line_, answers_, script_ and received_ with the public methods, all under
// mutex_. Both the ring and the fill callback capture this, so the destructor has to end them
// before the members go.
constexpr uint32_t kPoCLRegister = 0x2200;

std::vector<Feature> Table(const FrameGrabberOptions& o) {
    std::vector<Feature> t = {
        {"DeviceVendorName", Kind::String, 0x48, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceModelName", Kind::String, 0x68, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceVersion", Kind::String, 0x88, "RO", 0, 0, 0, nullptr, 32},
        {"DeviceID", Kind::String, 0xd8, "RO", 0, 0, 0, nullptr, 16},
        {"DeviceUserID", Kind::String, 0xe8, "RW", 0, 0, 0, nullptr, 16},
        CurrentIpAddress(),
        {"Width", Kind::Integer, 0x100, "RW", 16, 4096, 16},
        {"Height", Kind::Integer, 0x104, "RW", 1, 4096, 1},
        {"PixelFormat", Kind::Enum, 0x128, "RW", 0, 0, 0, "Mono8=0x01080001"},
        {"AcquisitionMode", Kind::Enum, 0x12c, "RW", 0, 0, 0,
         "Continuous=1,SingleFrame=2,MultiFrame=3"},
        {"AcquisitionStart", Kind::Command, 0x124, "RW", 1},
        {"AcquisitionStop", Kind::Command, 0x124, "RW", 0},
        {"TLParamsLocked", Kind::Integer, 0x2000, "RW", 0, 1, 1},
        {"GevHeartbeatTimeout", Kind::Integer, 0x0938, "RW", 500, 600000, 1},
        {"SerialPortRegisterBase", Kind::Constant, kGrabberSerialBase, "RO"},
    };
    // Leaves the switch out of the description when the option is off; pocl_enabled() reads the
    // register itself and does not depend on the feature being listed.
    if (o.pocl_supported)
        t.push_back({"PoCLEnable", Kind::Boolean, kPoCLRegister, "RW"});
    return t;
}

// The product is a byte count only because Mono8, one byte per pixel, is the sole pixel format in
// the table: 640 by 480 gives 307200.
std::string PayloadSize() {
    return "\t<IntSwissKnife Name=\"PayloadSize\" NameSpace=\"Standard\">\n"
           "\t\t<pVariable Name=\"WIDTH\">Width</pVariable>\n"
           "\t\t<pVariable Name=\"HEIGHT\">Height</pVariable>\n"
           "\t\t<Formula>WIDTH * HEIGHT</Formula>\n"
           "\t</IntSwissKnife>\n";
}

} // namespace

std::string FrameGrabberXml(const FrameGrabberOptions& o) {
    Description d;
    d.model_name = o.model_name;
    d.tooltip = "Simulated GigE Vision frame grabber for Camera Link cameras";
    d.features = Table(o);
    d.more_features = {"PayloadSize"};
    d.more_features.insert(d.more_features.end(), kStreamChannelFeatures.begin(),
                           kStreamChannelFeatures.end());
    d.nodes = PayloadSize() + StreamChannelNodes(false);
    return WriteXml(d);
}

FrameGrabber::FrameGrabber(FrameGrabberOptions options) : options_(std::move(options)) {
    fake_ = StartFakeCamera(FrameGrabberXml(options_),
                            {options_.serial, options_.vendor, options_.model_name, options_.mac},
                            options_.address);
    // After a failed start ring_ stays null, running() reports false and the destructor's reset
    // has nothing to stop.
    if (!fake_->running())
        return;
    auto& f = *fake_;
    f.set_frame_size(options_.width, options_.height);
    f.write_register(0x138, options_.frame_period_us);
    f.write_register(0x128, 0x01080001);
    f.write_register(0x12c, 1);
    f.set_fill([this](platform::gige::testing::FakeFrame& frame) { fill(frame); });
    ring_ = std::make_unique<SerialRing>(
        f, kGrabberSerialBase, kGrabberSerialBytes,
        [this](const std::vector<uint8_t>& bytes) {
            // Runs on the ring's thread while set_script() and received() may be called from
            // others. line_ outlives the call, so a command arriving as "ab" and then "c\r" is
            // still looked up as "abc".
            std::lock_guard lock(mutex_);
            for (uint8_t b : bytes) {
                if (b != '\r') {
                    line_.push_back(static_cast<char>(b));
                    continue;
                }
                received_.push_back(line_);
                // An unscripted line is recorded but gets no reply. The carriage return is added
                // here, so script answers are stored without one.
                if (const auto it = script_.find(line_); it != script_.end()) {
                    answers_.insert(answers_.end(), it->second.begin(), it->second.end());
                    answers_.push_back('\r');
                }
                line_.clear();
            }
        },
        [this](std::vector<uint8_t>& out) {
            std::lock_guard lock(mutex_);
            // Appends, because out may still hold earlier bytes that found no room in the ring;
            // clearing answers_ keeps a reply from being sent twice.
            out.insert(out.end(), answers_.begin(), answers_.end());
            answers_.clear();
        });
}

FrameGrabber::~FrameGrabber() {
    // Goes first because it joins the ring's thread, after which neither serial callback can run.
    ring_.reset();
    if (fake_)
        fake_->set_fill({});
}

bool FrameGrabber::running() const {
    return fake_ != nullptr && fake_->running();
}

bool FrameGrabber::pocl_enabled() const {
    return fake_->read_register(kPoCLRegister) != 0;
}

void FrameGrabber::set_script(std::map<std::string, std::string> answers) {
    std::lock_guard lock(mutex_);
    script_ = std::move(answers);
}

std::vector<std::string> FrameGrabber::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void FrameGrabber::fill(platform::gige::testing::FakeFrame& frame) {
    if (frame.data == nullptr)
        return;
    const auto ramp = CodedCamera::Ramp(frame.width, frame.height, frame.frame_id);
    std::memcpy(frame.data, ramp.data(), std::min(ramp.size(), frame.size));
}

} // namespace simulators::gigevision
