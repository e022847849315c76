#pragma once
// What the framework offers to the handler code and the generated tree of a plug-in, and what it
// expects from them. A plug-in links the static library camera_framework, the object library
// camera_exports (the common exports) and one link variant (camera_elink for the E register
// link), and defines the model symbols declared at the end of this file.
//
// Threads and ownership: the framework takes no locks; its state exists once per loaded plug-in
// and follows the rule of camera/device_access.h. The device records of the ports, each with its
// register cache, belong to the framework: a record lives from create_device_record until
// release_device_record of its port, which change the port table and so run while no other call
// of the plug-in does (as in vzDeviceOpen and vzDeviceClose); the calls for one port run one at
// a time. The property records and their flags are the tree's, shared by every port the plug-in
// serves, and live as long as the plug-in; getProperty_ByToken returns them, never a copy. The
// token index is built once on first use, safely from any thread. vzWait and vzWait_ms wait on
// the calling thread.
#include "camera/device_access.h"

#include <cstdint>

// ---- Ports and device records
namespace camera {

constexpr int kMaxPorts = 32;

// The record of an open port, null for a port that is not open or outside 0-31.
DeviceRecord* device_record(int port);
// Allocates the port's record (null when memory runs out); the port must have none.
DeviceRecord* create_device_record(int port);
// Releases the port's record with its cache arrays and clears its entry.
void release_device_record(int port);

} // namespace camera

int progress_dummy(int step);

// Busy waits on the process clock: one second, and until `ms` have passed.
void vzWait();
void vzWait_ms(int ms);

// ---- Register cache (states: 0x00 valid, 0x77 may be cached, 0xFF never cached)
namespace camera {
constexpr uint8_t kCacheValid = 0x00;
constexpr uint8_t kCacheUnknown = 0x77;
constexpr uint8_t kCacheNever = 0xFF;

// Size of the cache and the address window of the models that keep registers at 0xC001-0xC7FF.
struct RegisterCacheLayout {
    uint32_t entries; // 4116 or 4120
    bool window_c000; // cache 0xC001-0xC7FF in entries 0x001-0x7FF
};
} // namespace camera

int initCache(int port);
void setRegisterCache(int port, uint32_t address, const uint8_t* bytes, uint32_t length,
                      uint8_t state);
int getRegisterCache(int port, uint32_t address, uint8_t* out, uint32_t length);
int checkCache(int port, uint32_t address, const uint8_t* bytes, uint32_t length);

uint16_t crc16(uint16_t start, const uint8_t* data, int length);

// ---- The register link under the engine
namespace camera {

struct RegisterLink {
    StatusCode (*read)(int port, uint32_t address, void* data, int length);
    StatusCode (*write)(int port, uint32_t address, const void* data, int length);
    // The extended engine: 32-bit addresses, UInt fields and constants, sign-extended Int
    // fields, raw 4-byte Float fields, and 6 after a register write of a property with Events.
    bool extended_engine;
};

// Defined by the link variant the plug-in links.
const RegisterLink& register_link();

} // namespace camera

// E-link protocol steps (defined by camera_elink).
StatusCode protocol_init(int port);
StatusCode protocol_ping(int port);
StatusCode flushPort(int port);

namespace camera {
// Writes `command` to the command register 0x0800, repeats the handshake every 100 ms until the
// camera answers (-1019 after 30 s), then runs the plug-in's resetCachedValues and init (each
// StatusCode (int port)); 32 or the first failure. A lost port (status::port_lost: the device
// went away) ends the wait at once with its code. The port keeps its rate: the camera restarts
// at the rate it had.
StatusCode restart_camera(int port, uint8_t command);
} // namespace camera

// `Reset` of the models without a reset of their own: restart_camera with command 255.
StatusCode set_reset(int port, const VZValue* value);

// ---- Property-tree engine
// The record of a token, null for a token that names no record of the tree (forged or stale).
PropertyRecord* getProperty_ByToken(PropertyToken token);
PropertyToken findProperty_ByName(PropertyToken parent, const char* name);
PropertyToken property_select(PropertyToken parent, PropertyToken previous);
PropertyToken nextVisibleToken(PropertyToken parent, const uint16_t* position);
uint32_t Int_FromBuf(const uint8_t* bytes, const PropertyRecord* record);
void Buf_FromInt(uint8_t* bytes, uint32_t value, const PropertyRecord* record);
StatusCode property_getitem(int port, PropertyToken token, const PropertyRecord* record,
                            VZValue* value);
StatusCode property_setitem(int port, PropertyToken token, const PropertyRecord* record,
                            const VZValue* value);
StatusCode property_get_array_item(int port, PropertyToken token, const PropertyRecord* record,
                                   VZValue* value);
StatusCode property_set_array_item(int port, PropertyToken token, const PropertyRecord* record,
                                   const VZValue* value);
bool property_validate(int port, PropertyToken token, const VZValue* value);
PropertyToken encode_arraytoken(PropertyToken array, int index);

// Framework getters named by generated trees.
StatusCode get_cameraName(int port, VZValue* value);
StatusCode get_ucBuild(int port, VZValue* value);

// ---- Supplied by the plug-in: generated tree and model code
extern PropertyTable g_cameras[];
extern const PropertyToken g_t_h_major;      // Header major revision (used by get_ucBuild)
extern const PropertyToken g_t_uc_build_aux; // raw microcontroller build register
namespace camera {
extern const RegisterCacheLayout cache_layout;
}
// Model init of an E-generation plug-in, called once by vzDeviceOpen after the cache exists.
StatusCode board_init(int port);
