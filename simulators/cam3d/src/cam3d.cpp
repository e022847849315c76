// The 3D camera's registers: property names mapped to addresses, the values published as frame
// settings, and the setting the registers describe.
#include "simulators/cam3d.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/serlink_simulator.h"
#include "simulators/conveyer.h"
#include "vzxpeakfinder/peak_layout.h"

namespace simulators::cam3d {

namespace {

namespace layout = orv3d::vzxpeakfinder::layout;

// Returns the header by value so that the constructor can pass it to the ECamera base before its
// own body runs; apart from the type code, the header keeps its defaults.
ecam::Header HeaderWith(uint16_t typecode) {
    ecam::Header h;
    h.typecode = typecode;
    return h;
}

// The constructor looks up each property of the setting here; a name missing from this table is
// skipped without an error.
const std::map<std::string, uint16_t>& Addresses() {
    static const std::map<std::string, uint16_t> map = {
        {"PeakDetector.Mode", reg::kMode},
        {"PeakDetector.DataFormat3D", reg::kDataFormat},
        {"PeakDetector.NrOfPeaks", reg::kNrOfPeaks},
        {"DataResolution", reg::kResolution},
        {"EnStatusLine", reg::kStatusLine},
        {"Window.W", reg::kWindowW},
        {"Window.H", reg::kWindowH},
        {"Window.W.Max", reg::kWindowWMax},
    };
    return map;
}

// Rows of the sensor, the largest window and peak-window height.
constexpr int32_t kSensorRows = 2048;
constexpr int32_t kSmallestWidth = 16;

// The frame registers lie between these addresses.
constexpr uint16_t kFirstFrameRegister = reg::kMode;
// The + 3 takes in the last byte of the four-byte Window.W.Max: 0x0124 + 3 = 0x0127, just before
// ExposureTime at 0x0128.
constexpr uint16_t kLastFrameRegister = reg::kWindowWMax + 3;

} // namespace

const char* PluginNameOf(int32_t model) {
    return model == layout::kF2 ? kF2PluginName : kPluginName;
}

Camera3D::Camera3D(const frames3d::Setting& setting, std::string manufacturer, uint16_t typecode)
    : ecam::ECamera(HeaderWith(typecode)), setting_(setting),
      manufacturer_(std::move(manufacturer)), shared_(std::make_shared<SharedFrameRegisters>()) {
    conveyer::place_name_text(*this, PluginNameOf(setting.model));
    // Written before the properties are applied, so that a peak count in the setting replaces this
    // default.
    write_int(reg::kNrOfPeaks, 1);
    write_int(reg::kExposure, 1000);
    for (const frames3d::Property& p : frames3d::CameraProperties(setting)) {
        if (p.name == "CameraName") {
            set_camera_name(p.text);
            continue;
        }
        auto it = Addresses().find(p.name);
        if (it != Addresses().end())
            write_int(it->second, p.value);
    }
    // The limits and the sensor window of a camera whose window is the whole frame, and peak
    // windows as a freshly configured camera has them.
    const int32_t height = read_int(reg::kWindowH);
    write_int(reg::kWindowWMin, kSmallestWidth);
    write_int(reg::kWindowHMax, kSensorRows);
    write_int(reg::kHeightMax, kSensorRows);
    write_int(reg::kHeight, kSensorRows);
    // A window height of 0 still gives a peak window of one row.
    write_int(reg::kPeak0H, std::max(1, height));
    write_int(reg::kPeak0Y2D, height + 1);
    write_int(reg::kPeak0HMax, kSensorRows);
    write_int(reg::kPeak1Y, 1011);
    write_int(reg::kPeak1H, 69);
    write_int(reg::kPeak1Y2D, 1011 + 69 + 1);
    write_int(reg::kPeak1HMax, kSensorRows);
    write_int(reg::kThreshold, 512);
    write_int(reg::kPeak0Threshold, 512);
    write_int(reg::kPeak1Threshold, 512);
    // The factory's image, and the power-up defaults, hold the name, the window and the
    // thresholds: a reset or a factory reset leaves the camera as it was delivered.
    set_power_up_image(peek(0, 0x10000));
}

// The bytes are joined as unsigned values, so a set top bit is never shifted into a signed
// integer. Bytes 00 02 00 00 give 512.
int32_t Camera3D::read_int(uint16_t address) const {
    const std::vector<uint8_t> b = peek(address, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

// poke() leaves the shared copy alone, so publish() must follow it. Every call publishes on its
// own: a frame made between a width write and a height write sees the new width with the old
// height.
void Camera3D::write_int(uint16_t address, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    poke(address, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    publish();
}

// Rewrites the whole field, so a shorter name leaves no tail of the old one, and the last byte
// stays zero as terminator. Nothing is published, because the name does not shape frames.
void Camera3D::set_camera_name(const std::string& name) {
    std::vector<uint8_t> text(reg::kNameLength, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), reg::kNameLength - 1), text.begin());
    poke(reg::kCameraName, text);
}

// The base stores the byte first, since publish() reads the registers back. A multi-byte value
// written byte by byte is published after each byte: going from 512 (0x0200) to 20 (0x0014) low
// byte first passes through 532 (0x0214).
void Camera3D::store(uint16_t address, uint8_t value) {
    ecam::ECamera::store(address, value);
    if (address >= kFirstFrameRegister && address <= kLastFrameRegister)
        publish();
}

void Camera3D::command(uint8_t value) {
    ecam::ECamera::command(value);
    // A reset loads another image: the frames follow the registers it brings.
    publish();
}

// Publishes whether or not the image was loaded; the result is only handed on to the caller.
bool Camera3D::power_up_from(const std::vector<uint8_t>& stored) {
    const bool loaded = ecam::ECamera::power_up_from(stored);
    publish();
    return loaded;
}

// Gathers all values first and hands them over in one set(), so a reader on another thread never
// gets half of one update.
void Camera3D::publish() {
    FrameRegisters r;
    r.mode = read_int(reg::kMode);
    r.data_format = read_int(reg::kDataFormat);
    r.peaks = read_int(reg::kNrOfPeaks);
    r.resolution = read_int(reg::kResolution);
    // The register is one byte wide, so read_int() would mix in its neighbours; only bit 0 counts.
    r.status_line = byte_at(reg::kStatusLine) & 1;
    r.width = read_int(reg::kWindowW);
    r.height = read_int(reg::kWindowH);
    r.max_width = read_int(reg::kWindowWMax);
    shared_->set(r);
}

// Out-of-range registers are clamped rather than refused, as the PC can write any value: mode 7
// becomes 2, and a negative width becomes 0.
frames3d::Setting SettingOf(const frames3d::Setting& base, const FrameRegisters& r) {
    frames3d::Setting s = base;
    s.mode = std::clamp(r.mode, 0, 2);
    const int32_t resolution = std::clamp(r.resolution, 0, 2);
    // F2 numbers its resolutions the other way round.
    s.resolution = s.model == layout::kF2 ? 2 - resolution : resolution;
    s.data_format = s.model == layout::kF2 ? 0 : r.data_format;
    s.peaks = std::clamp(r.peaks, 1, 2);
    s.status_line = r.status_line;
    s.max_width = r.max_width;
    const int32_t w = std::max(0, r.width);
    const int32_t h = std::max(0, r.height);
    // F2's profile runs down the frame, so the axes swap: a 1016 x 512 window gives 512 points and
    // 1016 image lines.
    if (s.model == layout::kF2) {
        s.points = h;
        s.image_lines = s.mode == 2 ? 0 : w;
    } else if (s.model == layout::kF3 || s.mode != 1) {
        s.points = w;
        s.image_lines = s.mode == 2 ? 0 : h;
    } else {
        // Here the window height includes the peak rows: an F4 window of 512 rows with one peak
        // has 5 of them, leaving 507 image lines. A window shorter than its peak rows leaves 0.
        s.points = w;
        s.image_lines =
            std::max(0, h - std::max(0, layout::PeakRowCount(s.model, s.data_format, s.peaks)));
    }
    return s;
}

void register_camera3d(const std::string& name, const frames3d::Setting& setting,
                       const std::string& manufacturer, Camera3D** created, uint16_t typecode) {
    // The lambda copies its captures because it runs after this function has returned. The
    // variable behind `created` must therefore outlive the registration; it holds the latest
    // camera, without owning it.
    platform::serlink::register_simulator(name, [=] {
        auto camera = std::make_unique<Camera3D>(setting, manufacturer, typecode);
        if (created != nullptr)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::cam3d
