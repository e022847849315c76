// A stand-in camera plug-in of the text-command link, built under the file name that the camera
// wrappers choose for every camera of that link, so that wrappers and programs can be tested and
// shown before the model plug-in exists. Its tree is small but real: registers, a CPLD register,
// EEPROM words, configuration saving, reset and factory reset.
#include "camera/property_records.h"
#include "camera/status_codes.h"
#include "camera/textlink.h"
#include "platform/serlink.h"

using namespace camera::records;

namespace {

constexpr uint16_t kRO = VZ_FLAG_READ_ONLY;
constexpr uint16_t kWO = VZ_FLAG_WRITE_ONLY;

// These values serve both as row numbers of g_props_cam_norrel_b3 and as the property tokens
// passed to vzDevice_GetProperty and vzDevice_SetProperty below. A new property therefore needs
// its enumerator and its table row at the same position. kRoot must stay first, because its value
// 0 also ends the child lists.
enum : uint16_t {
    kRoot,
    kDllName,
    kXmlDialog,
    kXmlResource,
    kCameraName,
    kHeader,
    kTypecode,
    kSerial,
    kPixelClock,
    kExposure,
    kExposureMin,
    kExposureMax,
    kGain,
    kWindowHeight,
    kLed,
    kLedOff,
    kLedOn,
    kLedBlink,
    kTestPattern,
    kStatus,
    kUserWord,
    kSaveConfig,
    kReset,
    kFactoryReset,
    kCount
};

const uint16_t g_root_cam_standin[] = {kDllName,    kXmlDialog,   kXmlResource,  kCameraName,
                                       kHeader,     kExposure,    kGain,         kWindowHeight,
                                       kLed,        kTestPattern, kStatus,       kUserWord,
                                       kSaveConfig, kReset,       kFactoryReset, 0};
const uint16_t g_struct_idm1[] = {kTypecode, kSerial, kPixelClock, 0};
const uint16_t g_children_idm1[] = {kExposureMin, kExposureMax, 0};
const uint16_t g_children_idm2[] = {kLedOff, kLedOn, kLedBlink, 0};

StatusCode set_saveconfig(int port, const VZValue*) {
    return vzSaveConfig(port);
}

// The reset runs only after vzFactoryReset has succeeded, so a failed write returns its own error
// and the camera is not restarted on half-written values. On success the caller gets the status of
// set_reset, which is kAllReset and not 0.
StatusCode set_factory_reset(int port, const VZValue* value) {
    const StatusCode s = vzFactoryReset(port);
    if (s < 0)
        return s;
    return set_reset(port, value);
}

} // namespace

// Addresses from 0x1000 are EEPROM bytes, two to a word: Typecode at word 0x70 becomes 0x1000 |
// 0xE0 = 0x10E0. Led at 129 is CPLD register 1, since those registers start at 128. The two
// numbers after the address are the lowest and highest bit, so TestPattern uses bit 0 alone of its
// two bytes.
PropertyRecord g_props_cam_norrel_b3[] = {
    root("Norrel-B3", g_root_cam_standin),
    text_constant("DLLName", "norrel_b3.dll"),
    text_constant("XMLDialog", "IDD_NORREL_B3"),
    text_constant("XMLResource", "IDR_NORREL_B3"),
    handler("CameraName", VZ_STRING, kRO, get_cameraName, nullptr),
    structure("Header", g_struct_idm1, kRO),
    register_field("Typecode", VZ_INT, kRO, 0x1000 | (0x70 * 2), 0, 15, 2),
    register_field("Serial", VZ_INT, kRO, 0x1000 | (0x71 * 2), 0, 15, 2),
    register_field("PixelClock", VZ_INT, kRO, 10, 0, 15, 2),
    register_field("Exposure", VZ_INT, 0, 5, 0, 15, 2, g_children_idm1),
    int_constant("Min", VZ_INT, 1),
    int_constant("Max", VZ_INT, 0xFFFF),
    register_field("Gain", VZ_INT, 0, 6, 0, 15, 2),
    register_field("WindowHeight", VZ_INT, 0, 12, 0, 15, 2),
    register_field("Led", VZ_MODE, 0, 129, 0, 15, 2, g_children_idm2),
    int_constant("Off", VZ_INT, 0),
    int_constant("On", VZ_INT, 1),
    int_constant("Blink", VZ_INT, 7),
    register_field("TestPattern", VZ_BOOL, 0, 20, 0, 0, 2),
    register_field("Status", VZ_REGISTER, kRO, 100, 0, 15, 2),
    register_field("UserWord", VZ_INT, 0, 0x1000 | (0x10 * 2), 0, 15, 2),
    handler("SaveConfig", VZ_COMMAND, kWO, nullptr, set_saveconfig),
    handler("Reset", VZ_COMMAND, kWO, nullptr, set_reset),
    handler("FactoryReset", VZ_COMMAND, kWO, nullptr, set_factory_reset),
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(g_props_cam_norrel_b3) / sizeof(PropertyRecord) == kCount);

PropertyTable g_cameras[] = {{g_props_cam_norrel_b3, 1, 0}, {nullptr, 0, 0}};

const PropertyToken g_t_h_typecode = kTypecode;

// Restarts the camera and rebuilds what the plug-in knows about it. Values held from before the
// restart are dropped first, so that the property reads that follow fill the device record from
// the restarted camera.
StatusCode set_reset(int port, const VZValue*) {
    char echo[16];
    const StatusCode sent = sendCommand(port, "R", echo);
    if (sent < 0)
        return sent;
    // Zero is not a negative error, yet it is no success here either: only a positive result lets
    // the reset go on.
    if (sent == 0)
        return camera::status::kBadReturnCode;
    flushRegisters(port);
    flushLines(port);
    DeviceRecord* device = camera::device_record(port);
    int port_status = 0;
    GetPortStat(port, &port_status);
    // Set to 1 only for a port status of exactly 1. The status starts at 0, so the field is
    // cleared if GetPortStat leaves it untouched.
    device->model_values[camera::textlink::kUsbField] = port_status == 1;
    StatusCode s = resetCachedValues(port, device);
    if (s < 0)
        return s;
    VZValue v{};
    if ((s = vzDevice_GetProperty(port, kPixelClock, &v)) < 0)
        return s;
    device->pixel_clock = v.value.i;
    if ((s = vzDevice_GetProperty(port, kWindowHeight, &v)) < 0)
        return s;
    device->sensor_height = v.value.i;
    // The test pattern never survives a reset.
    v.type = VZ_BOOL;
    // Without this, v would still carry the window height read just above.
    v.value.i = 0;
    if ((s = vzDevice_SetProperty(port, kTestPattern, &v)) < 0)
        return s;
    syncToPrompt(port);
    // Not negative, so callers that test for s < 0 take it as success.
    return camera::status::kAllReset;
}
