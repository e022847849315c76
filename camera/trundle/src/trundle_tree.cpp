// The property tree of the conveyer controller (root "Conveyer Control").
#include "camera/framework.h"
#include "camera/property_records.h"
#include "trundle.h"

using namespace camera::records;

namespace {

// Flags for the rows below, combined with |. A row with 0 can be both read and written.
constexpr uint16_t kRO = VZ_FLAG_READ_ONLY;
constexpr uint16_t kWO = VZ_FLAG_WRITE_ONLY;
constexpr uint16_t kHidden = VZ_FLAG_HIDDEN;
constexpr uint16_t kEvents = VZ_FLAG_HAS_EVENTS;

// Top-level properties only, ended by 0. Limits, mode choices and structure members are left out
// because their own parents list them; adding one here would give it a second parent. A new
// top-level property needs an entry here as well as an enumerator and a row.
const uint16_t g_root_cam_trundle[] = {kBoardError,
                                       kCameraName,
                                       kConveyerLeft,
                                       kConveyerRight,
                                       kConveyerMode,
                                       kConveyerLift,
                                       kTriggerCam1On,
                                       kTriggerCam2On,
                                       kDirectionDelay,
                                       kDirectionDelayMsb,
                                       kTrigWidth,
                                       kTrigWidthAux,
                                       kLaserIntensity,
                                       kLaserIntensityAux,
                                       kReset,
                                       kFactoryReset,
                                       kStoreDefaults,
                                       kDllName,
                                       kXmlDialog,
                                       kXmlDialog2,
                                       kXmlResource,
                                       kPosition,
                                       kInfo,
                                       kFpgaRevision,
                                       kHeader,
                                       kUcRevision,
                                       0};
// Auto and Manual are the two states of the single bit at position 4 of register 0x06, hence the
// limits 0 and 1. ConveyerRight, ConveyerLeft and the two camera triggers use positions 2, 3, 5
// and 6 of the same byte, so these positions must stay distinct.
const uint16_t g_children_idm1[] = {kModeAuto, kModeManual, kModeMin, kModeMax, 0};
const uint16_t g_children_idm2[] = {kLiftMin, kLiftMax, 0};
// The tests show 5 and 30000000 refused with -994 and the register unchanged. The upper limit is
// the last float that fits: 27487790 needs 4294967188 units with the added one, while the next
// float, 27487792, would need about 4294967500, more than 32 bits hold.
const uint16_t g_children_idm3[] = {kDirectionDelayMin, kDirectionDelayMax, 0};
// The limits 0.1 and 10000 correspond to 4000 and 400000000 in the register, well below the cap in
// set_trigWidth.
const uint16_t g_children_idm4[] = {kTrigWidthMin, kTrigWidthMax, 0};
// The upper limit of 5000 is the DAC's full scale, as 5000 * 0.819 is 4095.
const uint16_t g_children_idm5[] = {kLaserMin, kLaserMax, 0};
// These limits are raw DAC steps, not the scaled values above: LaserIntensityAUX reads and writes
// the same register without conversion.
const uint16_t g_children_idm6[] = {kLaserAuxMin, kLaserAuxMax, 0};
const uint16_t g_children_idm7[] = {kPositionMin, kPositionMax, 0};
// The event record points at kPositionValue, the property a client has to read again after the
// command reports kAffectedOther. Position.Reset has an event record of its own with the same name
// and target.
const uint16_t g_children_idm8[] = {kPositionUpdateEvent, 0};
const uint16_t g_children_idm9[] = {kPositionResetEvent, 0};
const uint16_t g_struct_idm1[] = {kPositionValue, kPositionUpdate, kPositionReset, 0};
// These getters take their data from other records: Typecode and Serial from Header, FPGA and uC
// from the two revision structures. Each flags itself inactive when read, so the tests get the
// value together with status 7.
const uint16_t g_struct_idm2[] = {kInfoTypecode, kInfoSerial,    kInfoFpga,
                                  kInfoUc,       kInfoInterface, 0};
const uint16_t g_struct_idm3[] = {kFpgaMajor, kFpgaMinor, kFpgaBuild, 0};
// Opening a device depends on three of these, since board_init fails if PixelClock, ResolutionX or
// ResolutionY cannot be read. The fields lie back to back from 0x1000: PixelClock takes 4 bytes at
// 0x1002, so ResolutionX starts at 0x1006. A changed length would overlap or leave a gap.
const uint16_t g_struct_idm4[] = {kHMajor,       kHMinor,          kHPixelClock,     kHResolutionX,
                                  kHResolutionY, kHTypecode,       kHSerial,         kHSensorTaps,
                                  kHSensorBits,  kHCameraLinkTaps, kHCameraLinkBits, 0};
// Build goes through a handler instead of a plain register field; the hidden BuildAux reads the 2
// bytes at 0x1014 directly.
const uint16_t g_struct_idm5[] = {kUcMajor, kUcMinor, kUcBuild, kUcBuildAux, 0};

// The largest int32_t. Lift and position registers are 4 bytes wide, but VZ_INT values are held
// signed, so the upper half of the register's range is out of reach.
constexpr int32_t kIntMax = 2147483647;

} // namespace

// Not const, because set_inactive changes flags in these rows at run time. Register rows give
// address, first and last bit, and length in bytes; handler rows give getter and setter, with
// nullptr for the direction that the read-only or write-only flag rules out. Names may repeat, as
// Reset, Min and Major do, since a path such as Position.Reset includes the parent. Rows are found
// by index, so a row may be renamed freely as far as the handlers go, but not moved.
PropertyRecord g_props_cam_trundle[] = {
    root("Conveyer Control", g_root_cam_trundle),
    register_field("BoardError", VZ_INT, kHidden, 0x801, 0, 31, 1),
    handler("CameraName", VZ_STRING, kRO, get_cameraName, nullptr),
    register_field("ConveyerLeft", VZ_BOOL, 0, 0x06, 3, 3, 1),
    register_field("ConveyerRight", VZ_BOOL, 0, 0x06, 2, 2, 1),
    register_field("ConveyerMode", VZ_MODE, 0, 0x06, 4, 4, 1, g_children_idm1),
    int_constant("Auto", VZ_INT, 0),
    int_constant("Manual", VZ_INT, 1),
    int_constant("Min", VZ_MODE, 0),
    int_constant("Max", VZ_MODE, 1),
    register_field("ConveyerLift", VZ_INT, 0, 0x0B, 0, 31, 4, g_children_idm2),
    int_constant("Min", VZ_INT, 0),
    int_constant("Max", VZ_INT, kIntMax),
    register_field("TriggerCam1ON", VZ_BOOL, 0, 0x06, 5, 5, 1),
    register_field("TriggerCam2ON", VZ_BOOL, 0, 0x06, 6, 6, 1),
    handler("DirectionDelay", VZ_FLOAT, 0, get_directionDelay, set_directionDelay, g_children_idm3),
    float_constant("Min", 10.0f),
    float_constant("Max", kDirectionDelayMaxMs),
    register_field("DirectionDelayMSB", VZ_REGISTER, kHidden, 0x14, 0, 31, 4),
    handler("TrigWidth", VZ_FLOAT, 0, get_trigWidth, set_trigWidth, g_children_idm4),
    float_constant("Min", 0.1f),
    float_constant("Max", 10000.0f),
    register_field("TrigWidthAux", VZ_INT, kHidden, 0x0F, 0, 31, 4),
    handler("LaserIntensity", VZ_FLOAT, 0, get_laserIntensity, set_laserIntensity, g_children_idm5),
    float_constant("Min", 0.0f),
    float_constant("Max", 5000.0f),
    register_field("LaserIntensityAUX", VZ_INT, kHidden, 0xB000, 0, 31, 2, g_children_idm6),
    int_constant("Min", VZ_INT, 0),
    int_constant("Max", VZ_INT, static_cast<int32_t>(kLaserRegisterMax)),
    handler("Reset", VZ_COMMAND, kWO, nullptr, set_reset),
    handler("FactoryReset", VZ_COMMAND, kWO, nullptr, set_factory_reset),
    handler("StoreDefaults", VZ_COMMAND, kWO, nullptr, set_savedefaults_command),
    text_constant("DLLName", "trundle.dll", kRO | kHidden),
    text_constant("XMLDialog", "D_trundle", kRO | kHidden),
    text_constant("XMLDialog2", "D_trundle", kRO | kHidden),
    text_constant("XMLResource", "trundle_wdr.xrc", kRO | kHidden),
    structure("Position", g_struct_idm1),
    register_field("Value", VZ_INT, 0, kPositionRegister, 0, 31, 4, g_children_idm7),
    int_constant("Min", VZ_INT, 0),
    int_constant("Max", VZ_INT, kIntMax),
    handler("Update", VZ_COMMAND, kHidden | kWO | kEvents, nullptr, set_positionUpdate,
            g_children_idm8),
    event("EVT_position_value", kPositionValue),
    handler("Reset", VZ_COMMAND, kHidden | kWO | kEvents, nullptr, set_positionReset,
            g_children_idm9),
    event("EVT_position_value", kPositionValue),
    structure("Info", g_struct_idm2, kRO),
    handler("Typecode", VZ_INT, kRO, get_infoTypecode, nullptr),
    handler("Serial", VZ_INT, kRO, get_infoSerial, nullptr),
    handler("FPGA", VZ_STRING, kRO, get_infoFPGA, nullptr),
    handler("uC", VZ_STRING, kRO, get_infouC, nullptr),
    handler("Interface", VZ_STRING, kRO, get_infoInterface, nullptr),
    structure("FpgaRevision", g_struct_idm3, kRO),
    register_field("MAJOR", VZ_INT, kRO, 0x02, 0, 31, 1),
    register_field("MINOR", VZ_INT, kRO, 0x03, 0, 31, 1),
    register_field("BUILD", VZ_INT, kRO, 0x04, 0, 31, 1),
    structure("Header", g_struct_idm4, kRO),
    register_field("Major", VZ_INT, kRO, 0x1000, 0, 7, 1),
    register_field("Minor", VZ_INT, kRO, 0x1001, 0, 7, 1),
    register_field("PixelClock", VZ_INT, kRO, 0x1002, 0, 31, 4),
    register_field("ResolutionX", VZ_INT, kRO, 0x1006, 0, 15, 2),
    register_field("ResolutionY", VZ_INT, kRO, 0x1008, 0, 15, 2),
    register_field("Typecode", VZ_INT, kRO, 0x100A, 0, 15, 2),
    register_field("Serial", VZ_INT, kRO, 0x100C, 0, 31, 4),
    register_field("SensorTaps", VZ_INT, kRO, 0x1010, 0, 7, 1),
    register_field("SensorBits", VZ_INT, kRO, 0x1011, 0, 7, 1),
    register_field("CameraLinkTaps", VZ_INT, kRO, 0x1012, 0, 7, 1),
    register_field("CameraLinkBits", VZ_INT, kRO, 0x1013, 0, 7, 1),
    structure("uCRevision", g_struct_idm5, kRO),
    register_field("Major", VZ_INT, kRO, 0x1016, 0, 7, 1),
    register_field("Minor", VZ_INT, kRO, 0x1017, 0, 7, 1),
    handler("Build", VZ_INT, kRO, get_ucBuild, nullptr),
    register_field("BuildAux", VZ_INT, kRO | kHidden, 0x1014, 0, 15, 2),
};
// Stops the build when a row is missing or extra. Without the mode's Min row, for instance, token
// 10, kConveyerLift, would land on the lift's own Min.
static_assert(sizeof(g_props_cam_trundle) / sizeof(PropertyRecord) == kTrundleRecordCount);

// The entry with the null table closes the list.
PropertyTable g_cameras[] = {{g_props_cam_trundle, 1, 0}, {nullptr, 0, 0}};

// Taken from the enum so that both tokens follow when records are renumbered.
const PropertyToken g_t_h_major = kHMajor;
const PropertyToken g_t_uc_build_aux = kUcBuildAux;

const char* const g_vendor = "VZ";
const int32_t g_version = 1;
const char* const g_build = "release";

namespace camera {
// resetCachedValues passes the entries member to setRegisterCache even though caching is off, so
// the layout must still be defined.
const RegisterCacheLayout cache_layout{4116, false};
}
