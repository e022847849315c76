#include "simulators/cam3d.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/serlink_simulator.h"
#include "simulators/conveyer.h"

namespace simulators::cam3d {

namespace {

ecam::Header HeaderWith(uint16_t typecode) {
    ecam::Header h;
    h.typecode = typecode;
    return h;
}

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

} // namespace

Camera3D::Camera3D(const frames3d::Setting& setting, std::string manufacturer, uint16_t typecode)
    : ecam::ECamera(HeaderWith(typecode)), setting_(setting),
      manufacturer_(std::move(manufacturer)) {
    conveyer::place_name_text(*this, kPluginName);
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
}

int32_t Camera3D::read_int(uint16_t address) const {
    const std::vector<uint8_t> b = peek(address, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

void Camera3D::write_int(uint16_t address, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    poke(address, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                   static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
}

void Camera3D::set_camera_name(const std::string& name) {
    std::vector<uint8_t> text(reg::kNameLength, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), reg::kNameLength - 1), text.begin());
    poke(reg::kCameraName, text);
}

void register_camera3d(const std::string& name, const frames3d::Setting& setting,
                       const std::string& manufacturer, Camera3D** created, uint16_t typecode) {
    platform::serlink::register_simulator(name, [=] {
        auto camera = std::make_unique<Camera3D>(setting, manufacturer, typecode);
        if (created != nullptr)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::cam3d
