// A stand-in camera plug-in of the nibble link, built under the file name that the camera
// wrappers choose for type codes 6, 10 and 60, so that wrappers and programs can be tested and
// shown before the model plug-ins of this generation exist. Its tree is small but real: model
// code, registers, a bank register, EEPROM bytes and a never-cached status register.
#include "camera/nibblelink.h"
#include "camera/property_records.h"

using namespace camera::records;

namespace {

constexpr uint16_t kRO = VZ_FLAG_READ_ONLY;
constexpr uint16_t kHidden = VZ_FLAG_HIDDEN;

enum : uint16_t {
    kRoot,
    kDllName,
    kXmlDialog,
    kXmlResource,
    kCameraName,
    kHeader,
    kTypecode,
    kPixelClock,
    kSerial,
    kGain,
    kGainMin,
    kGainMax,
    kTrigger,
    kTriggerOff,
    kTriggerExternal,
    kTriggerSoftware,
    kOffset,
    kUserByte,
    kStatus,
    kBinning,
    kCount
};

const uint16_t g_root_cam_standin[] = {kDllName,  kXmlDialog, kXmlResource, kCameraName,
                                       kHeader,   kGain,      kTrigger,     kOffset,
                                       kUserByte, kStatus,    kBinning,     0};
const uint16_t g_struct_idm1[] = {kTypecode, kPixelClock, kSerial, 0};
const uint16_t g_children_idm1[] = {kGainMin, kGainMax, 0};
const uint16_t g_children_idm2[] = {kTriggerOff, kTriggerExternal, kTriggerSoftware, 0};

} // namespace

PropertyRecord g_props_cam_norrel_n7_g5[] = {
    root("Norrel-N7-g5", g_root_cam_standin),
    text_constant("DLLName", "norrel_n7_g5.dll"),
    text_constant("XMLDialog", "IDD_NORREL_N7"),
    text_constant("XMLResource", "IDR_NORREL_N7"),
    handler("CameraName", VZ_STRING, kRO, get_cameraName, nullptr),
    structure("Header", g_struct_idm1, kRO),
    register_field("Typecode", VZ_INT, kRO, 0x17F8, 0, 7, 1),
    register_field("PixelClock", VZ_INT, kRO, 0x17F0, 0, 15, 2),
    register_field("Serial", VZ_INT, kRO, 0x17F2, 0, 31, 4),
    register_field("Gain", VZ_INT, 0, 0x0006, 0, 7, 1, g_children_idm1),
    int_constant("Min", VZ_INT, 0),
    int_constant("Max", VZ_INT, 200),
    register_field("Trigger", VZ_MODE, 0, 0x0007, 0, 1, 1, g_children_idm2),
    int_constant("Off", VZ_INT, 0),
    int_constant("External", VZ_INT, 1),
    int_constant("Software", VZ_INT, 2),
    register_field("Offset", VZ_INT, 0, 0x5008, 0, 7, 1),
    register_field("UserByte", VZ_INT, 0, 0x1100, 0, 7, 1),
    register_field("Status", VZ_REGISTER, kRO, 0xA005, 0, 7, 1),
    register_field("Binning", VZ_INT, kHidden, 0x0009, 0, 7, 1),
};
static_assert(sizeof(g_props_cam_norrel_n7_g5) / sizeof(PropertyRecord) == kCount);

PropertyTable g_cameras[] = {{g_props_cam_norrel_n7_g5, 1, 0}, {nullptr, 0, 0}};

namespace {

StatusCode read_int(int port, PropertyToken token, int32_t* out) {
    VZValue v{};
    const StatusCode s = vzDevice_GetProperty(port, token, &v);
    if (s >= 0)
        *out = v.value.i;
    return s;
}

StatusCode resetCachedValues(int port) {
    setRegisterCache(port, 0, nullptr, camera::cache_layout.entries, camera::kCacheUnknown);
    // EEPROM access and status registers change under the link.
    setRegisterCache(port, 0, nullptr, 6, camera::kCacheNever);
    return 0;
}

} // namespace

StatusCode board_init(int port) {
    DeviceRecord* device = camera::device_record(port);
    StatusCode s = resetCachedValues(port);
    if (s < 0)
        return s;
    if ((s = read_int(port, kTypecode, &device->model_code)) < 0 ||
        (s = read_int(port, kPixelClock, &device->pixel_clock)) < 0)
        return s;
    switch (device->model_code) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 27:
    case 60:
        device->sensor_width = device->sensor_height = 1024;
        break;
    case 14:
    case 16:
    case 17:
        device->sensor_width = 752;
        device->sensor_height = 582;
        break;
    default:
        break;
    }
    // These models bin nothing.
    getProperty_ByToken(kBinning)->flags |= VZ_FLAG_INACTIVE;
    return 0;
}
