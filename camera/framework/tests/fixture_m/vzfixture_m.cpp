// The fixture camera of the M generation: a small tree on 32-bit register addresses with the
// types and results of the extended engine (UInt, sign-extended Int fields, raw Float registers,
// Event children), and the model init the M link calls.
#include "camera/mlink.h"
#include "camera/property_records.h"

using namespace camera::records;

namespace {

constexpr uint16_t kRO = VZ_FLAG_READ_ONLY;
constexpr uint16_t kHidden = VZ_FLAG_HIDDEN;

// Each enumerator is the index of its record in g_props_cam_vzfixture_m and at the same time the
// property's token, so both lists have to keep the same order. Counting from kRoot = 0, kExposure
// is 17, kExposureEvent 20 and kGain 22, as are the positions of "Exposure", "EVT_frame_t" and
// "Gain" in the table. A new property goes in at the same place in both, and into the child list
// of its parent.
enum : uint16_t {
    kRoot,
    kDllName,
    kXmlDialog,
    kXmlResource,
    kCameraName,
    kHeader,
    kMajor,
    kMinor,
    kPixelClock,
    kSensorClock,
    kLinkClock,
    kResolutionX,
    kResolutionY,
    kSerial,
    kUcRevision,
    kUcBuild,
    kUcBuildAux,
    kExposure,
    kExposureMin,
    kExposureMax,
    kExposureEvent,
    kOffset,
    kGain,
    kStatus,
    kCount
};

// Child lists end with 0. That value is also kRoot, which can serve as the end mark because the
// root is nobody's child.
const uint16_t g_root_cam_vzfixture_m[] = {
    kDllName,  kXmlDialog, kXmlResource, kCameraName, kHeader, kUcRevision,
    kExposure, kOffset,    kGain,        kStatus,     0};
const uint16_t g_struct_idm1[] = {
    kMajor, kMinor, kPixelClock, kSensorClock, kLinkClock, kResolutionX, kResolutionY, kSerial, 0};
const uint16_t g_struct_idm2[] = {kUcBuild, kUcBuildAux, 0};
const uint16_t g_children_idm1[] = {kExposureMin, kExposureMax, kExposureEvent, 0};

} // namespace

// The three numbers after a register's address are its first bit, last bit and size in bytes:
// Offset takes bits 0 to 11 of a 2-byte register. Max goes through an int32_t cast because the
// constant is passed as signed; its VZ_UINT type makes the same bits count as 4026531840 again.
PropertyRecord g_props_cam_vzfixture_m[] = {
    root("Vzfix-M1", g_root_cam_vzfixture_m),
    text_constant("DLLName", "vzfixture_m.dll"),
    text_constant("XMLDialog", "IDD_VZFIXTURE_M"),
    text_constant("XMLResource", "IDR_VZFIXTURE_M"),
    handler("CameraName", VZ_STRING, kRO, get_cameraName, nullptr),
    structure("Header", g_struct_idm1, kRO),
    register_field("Major", VZ_INT, kRO | kHidden, 0x10000000, 0, 7, 1),
    register_field("Minor", VZ_INT, kRO, 0x10000001, 0, 7, 1),
    register_field("PixelClock", VZ_FLOAT, kRO, 0x10000004, 0, 31, 4),
    register_field("SensorClock", VZ_FLOAT, kRO, 0x10000008, 0, 31, 4),
    register_field("LinkClock", VZ_FLOAT, kRO, 0x1000000C, 0, 31, 4),
    register_field("ResolutionX", VZ_INT, kRO, 0x10000010, 0, 15, 2),
    register_field("ResolutionY", VZ_INT, kRO, 0x10000012, 0, 15, 2),
    register_field("Serial", VZ_UINT, kRO, 0x10000014, 0, 31, 4),
    structure("uCRevision", g_struct_idm2, kRO),
    handler("Build", VZ_INT, kRO, get_ucBuild, nullptr),
    register_field("BuildAux", VZ_INT, kRO | kHidden, 0x10000002, 0, 15, 2),
    register_field("Exposure", VZ_UINT, VZ_FLAG_HAS_EVENTS, 0x00000010, 0, 31, 4, g_children_idm1),
    int_constant("Min", VZ_UINT, 10),
    int_constant("Max", VZ_UINT, static_cast<int32_t>(0xF0000000u)),
    event("EVT_frame_t", kGain),
    register_field("Offset", VZ_INT, 0, 0x00000020, 0, 11, 2),
    register_field("Gain", VZ_FLOAT, 0, 0x00000024, 0, 31, 4),
    register_field("Status", VZ_REGISTER, kRO, 0x30000000, 0, 31, 4),
};
// Catches a record or enumerator added on one side only. Two swapped records still pass, so the
// order has to be checked by eye.
static_assert(sizeof(g_props_cam_vzfixture_m) / sizeof(PropertyRecord) == kCount);

PropertyTable g_cameras[] = {{g_props_cam_vzfixture_m, 1, 0}, {nullptr, 0, 0}};

const PropertyToken g_t_h_major = kMajor;
const PropertyToken g_t_uc_build_aux = kUcBuildAux;

namespace {

StatusCode resetCachedValues(int port) {
    // Volatile registers are never cached; nothing of this model is marked cacheable.
    setRegisterCache(port, 0x20, nullptr, 2, camera::kCacheNever);
    return 0;
}

StatusCode initSW(int) {
    return 0;
}

} // namespace

// Fills the device record by reading the model's own properties, so the link must already be able
// to transfer registers. Only negative statuses stop it; the values stored before that point stay
// in the record.
StatusCode handler_init(int port) {
    DeviceRecord* device = camera::device_record(port);
    StatusCode s = resetCachedValues(port);
    if (s < 0)
        return s;
    // The order fixes the slots of device->clocks: 0 is the pixel clock, 1 the sensor clock, 2 the
    // link clock.
    const PropertyToken clocks[] = {kPixelClock, kSensorClock, kLinkClock};
    for (int i = 0; i < 3; ++i) {
        VZValue v{};
        if ((s = vzDevice_GetProperty(port, clocks[i], &v)) < 0)
            return s;
        // The union member has to match the record's type: f for the VZ_FLOAT clocks, i for the
        // VZ_INT resolutions below.
        device->clocks[i] = v.value.f;
    }
    VZValue v{};
    if ((s = vzDevice_GetProperty(port, kResolutionX, &v)) < 0)
        return s;
    device->sensor_width = v.value.i;
    if ((s = vzDevice_GetProperty(port, kResolutionY, &v)) < 0)
        return s;
    device->sensor_height = v.value.i;
    return initSW(port);
}
