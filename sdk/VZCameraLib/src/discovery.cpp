// Camera discovery and the information objects of discovered cameras.
#include "internal.h"

namespace VZCameraDLL {

// Either record may be null. The structures are copied, so this object does not hold on to the
// pointers it was given, and VZDiscovery can free its record while building a new list.
VZCameraInfo::VZCameraInfo(camera_info_types protocol, const vzgev_info_t* gev,
                           const vzu3v_info_t* u3v, bool ignoreSubnet)
    : protocol_(protocol), ignoreSubnet_(ignoreSubnet) {
    if (gev != nullptr) {
        gev_ = std::make_unique<vzgev_info_t>(*gev);
        // The view is built on the copy, not on the caller's record, so the copy has to be made
        // first.
        gevView_ = std::make_unique<VZCameraInfoGEV>(*gev_);
    }
    if (u3v != nullptr) {
        u3v_ = std::make_unique<vzu3v_info_t>(*u3v);
        u3vView_ = std::make_unique<VZCameraInfoU3V>(*u3v_);
    }
}

VZCameraInfo::~VZCameraInfo() = default;

camera_info_types VZCameraInfo::GetProtocol() const {
    return protocol_;
}

// Expands to several statements that return, so it must form the end of a function body. The GEV
// record wins if both are present; with neither, the text is empty rather than null.
#define VZ_INFO_TEXT(gev_field, u3v_field)                                                         \
    if (gev_)                                                                                      \
        return gev_->gev_field;                                                                    \
    if (u3v_)                                                                                      \
        return u3v_->u3v_field;                                                                    \
    return ""

const char* VZCameraInfo::GetModelName() const {
    VZ_INFO_TEXT(model, model);
}
const char* VZCameraInfo::GetDeviceVersion() const {
    VZ_INFO_TEXT(version, version);
}
const char* VZCameraInfo::GetManufacturerInfo() const {
    VZ_INFO_TEXT(manufacturer, vendor);
}
const char* VZCameraInfo::GetSerialNumber() const {
    VZ_INFO_TEXT(serial, serial);
}
const char* VZCameraInfo::GetUserDefinedName() const {
    VZ_INFO_TEXT(userName, userName);
}
#undef VZ_INFO_TEXT

// An unavailable GEV camera gives 2, unless the subnet is to be ignored, and an unavailable U3V
// camera gives 1. Everything else gives 0, including an object with no record.
std::uint8_t VZCameraInfo::GetAccessStatus() const {
    if (gev_) // the transport marks cameras outside the adapter's subnet
        return gev_->unavailable != 0 && !ignoreSubnet_ ? 2 : 0;
    if (u3v_)
        return u3v_->unavailable != 0 ? 1 : 0;
    return 0;
}

VZCameraInfoGEV* VZCameraInfo::GetCameraInfoGEV() const {
    return gevView_.get();
}

VZCameraInfoU3V* VZCameraInfo::GetCameraInfoU3V() const {
    return u3vView_.get();
}

// The pointers in the entry are borrowed from this object and must not be used after it is
// destroyed.
vzcamera_info_t VZCameraInfo::entry() const {
    vzcamera_info_t e{};
    e.protocol = protocol_;
    e.gev = gev_.get();
    e.u3v = u3v_.get();
    return e;
}

VZDiscovery::VZDiscovery() = default;

VZDiscovery::~VZDiscovery() {
    vzFreeDiscovery(&record_);
}

VZResult VZDiscovery::DiscoverCameras(bool ignoreSubnet) {
    // Destroys the previous information objects, so pointers obtained from GetCameraInfo() before
    // a new discovery are no longer valid, even if that discovery fails.
    cameras_.clear();
    vzFreeDiscovery(&record_);
    const std::uint32_t r = vzDiscovery(&record_, 0);
    if (r != 0 && r != 0x80050000u) // finding no camera leaves an empty list
        return r;
    // Both kinds of camera share one array, so the two counts are added to walk it. The loop also
    // stops at VZ_DISCOVERY_MAX should the sum be larger.
    const unsigned n = record_.gevCount + record_.u3vCount;
    for (unsigned i = 0; i < n && i < VZ_DISCOVERY_MAX; ++i) {
        const vzcamera_info_t& e = record_.cameras[i];
        cameras_.push_back(std::make_unique<VZCameraInfo>(
            static_cast<camera_info_types>(e.protocol), e.gev, e.u3v, ignoreSubnet));
    }
    return 0;
}

std::uint8_t VZDiscovery::GetCameraCount() {
    return static_cast<std::uint8_t>(cameras_.size());
}

// The list keeps ownership of the object handed out. With an index out of range, the caller's
// pointer is left unchanged.
VZResult VZDiscovery::GetCameraInfo(VZCameraInfo*& info, std::uint8_t index) {
    if (index >= cameras_.size())
        return detail::kCameraNotFound;
    info = cameras_[index].get();
    return 0;
}

VZResult VZDiscovery::ForceIP(VZCameraInfo* info, const char* ip, const char* mask,
                              const char* gateway) {
    if (info == nullptr)
        return detail::kWrongParameters;
    // The second test guards the call below, which reads the MAC address through the GEV view; an
    // object can carry the GEV protocol without having a GEV record.
    if (info->GetProtocol() != CAMERA_GEV || info->GetCameraInfoGEV() == nullptr)
        return detail::kProtocolNotSupported;
    return vzForceIP(info->GetCameraInfoGEV()->GetCamMAC(), ip, mask, gateway);
}

} // namespace VZCameraDLL
