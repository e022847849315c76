/*
 * Ties the conveyer controller's property table to the handlers that serve it. Each enumerator is
 * both a record's index in g_props_cam_trundle and the token by which handlers read or flag that
 * record. The register constants are the addresses that handlers pass to the port library when a
 * value needs conversion first. Getters fill a VZValue, setters turn one into register units, and
 * a negative status means failure in both directions.
 */
#pragma once
// Record indices, tokens and handlers of the conveyer controller's tree.
#include "camera/device_access.h"

// The order must match the table's rows exactly: kPositionValue is 37, and row 37, counted from 0,
// is Position's Value. Two swapped rows still compile, but handlers would then read or flag the
// wrong property.
enum TrundleRecord : uint16_t {
    // Zero also ends the child lists, so the root can never be listed as a child.
    kRoot,
    kBoardError,
    kCameraName,
    kConveyerLeft,
    kConveyerRight,
    kConveyerMode,
    kModeAuto,
    kModeManual,
    kModeMin,
    kModeMax,
    kConveyerLift,
    kLiftMin,
    kLiftMax,
    kTriggerCam1On,
    kTriggerCam2On,
    kDirectionDelay,
    kDirectionDelayMin,
    kDirectionDelayMax,
    kDirectionDelayMsb,
    kTrigWidth,
    kTrigWidthMin,
    kTrigWidthMax,
    kTrigWidthAux,
    kLaserIntensity,
    kLaserMin,
    kLaserMax,
    kLaserIntensityAux,
    kLaserAuxMin,
    kLaserAuxMax,
    kReset,
    kFactoryReset,
    kStoreDefaults,
    kDllName,
    kXmlDialog,
    kXmlDialog2,
    kXmlResource,
    kPosition,
    kPositionValue,
    kPositionMin,
    kPositionMax,
    kPositionUpdate,
    kPositionUpdateEvent,
    kPositionReset,
    kPositionResetEvent,
    kInfo,
    kInfoTypecode,
    kInfoSerial,
    kInfoFpga,
    kInfoUc,
    kInfoInterface,
    kFpgaRevision,
    kFpgaMajor,
    kFpgaMinor,
    kFpgaBuild,
    kHeader,
    kHMajor,
    kHMinor,
    kHPixelClock,
    kHResolutionX,
    kHResolutionY,
    kHTypecode,
    kHSerial,
    kHSensorTaps,
    kHSensorBits,
    kHCameraLinkTaps,
    kHCameraLinkBits,
    kUcRevision,
    kUcMajor,
    kUcMinor,
    kUcBuild,
    kUcBuildAux,
    // Has to stay last: it equals the 71 enumerators before it, and the table's length is checked
    // against it.
    kTrundleRecordCount
};

// Registers of the controller.
constexpr uint32_t kCommandRegister = 0x800;
constexpr uint32_t kPositionRegister = 0x07;
constexpr uint32_t kTrigWidthRegister = 0x0F;
// Gets a zero byte from set_directionDelay once the new delay is in 0x14.
constexpr uint32_t kDirectionLatchRegister = 0x13;
constexpr uint32_t kDirectionDelayRegister = 0x14;
constexpr uint32_t kLaserRegister = 0xB000;
constexpr uint32_t kLaserRegisterMax = 4095; // 12-bit laser DAC

// The largest direction delay the 32-bit register holds, in ms (units of 6.4 microseconds).
constexpr float kDirectionDelayMaxMs = 27487790.0f;

// Model code shared with the camera families.
StatusCode board_init(int port);
StatusCode resetCachedValues(int port);
StatusCode get_masterclock(int port);
StatusCode set_savedefaults(int port);
StatusCode get_infoTypecode(int port, VZValue* value);
StatusCode get_infoSerial(int port, VZValue* value);

// Handlers of this plug-in.
StatusCode init(int port);
StatusCode set_reset(int port, const VZValue* value);
StatusCode set_factory_reset(int port, const VZValue* value);
StatusCode set_savedefaults_command(int port, const VZValue* value);
StatusCode get_directionDelay(int port, VZValue* value);
StatusCode set_directionDelay(int port, const VZValue* value);
StatusCode get_trigWidth(int port, VZValue* value);
StatusCode set_trigWidth(int port, const VZValue* value);
StatusCode get_laserIntensity(int port, VZValue* value);
StatusCode set_laserIntensity(int port, const VZValue* value);
StatusCode set_positionUpdate(int port, const VZValue* value);
StatusCode set_positionReset(int port, const VZValue* value);
// The returned text lives in a buffer shared with get_infouC, so copy it before calling either
// getter again.
StatusCode get_infoFPGA(int port, VZValue* value);
StatusCode get_infouC(int port, VZValue* value);
StatusCode get_infoInterface(int port, VZValue* value);
