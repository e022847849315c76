// Pieces shared by the sources of the camera library.
#pragma once

#include "vzcCameraLib/vzcCameraLib.h"

#include "platform/gige/sphinx.h"

#include <cstdint>
#include <string>

namespace vzc {

namespace code {
inline constexpr uint32_t success = 0;
inline constexpr uint32_t camera_type_not_supported = 0x80000000u;
inline constexpr uint32_t not_gev_camera = 0x80010000u;
inline constexpr uint32_t no_cameras_found = 0x80050000u;
inline constexpr uint32_t connection_error = 0x80060000u;
inline constexpr uint32_t camera_not_found = 0x80070000u;
inline constexpr uint32_t no_available_slots = 0x80080000u;
inline constexpr uint32_t bad_parameter_key = 0x800A0000u;
inline constexpr uint32_t open_file_failed = 0x800B0000u;
inline constexpr uint32_t camera_mismatch = 0x800C0000u;
inline constexpr uint32_t camera_not_connected = 0x80100000u;
inline constexpr uint32_t get_feature_failed = 0x80300000u;
inline constexpr uint32_t set_feature_failed = 0x80310000u;
inline constexpr uint32_t integer_out_of_limits = 0x80320000u;
inline constexpr uint32_t integer_wrong_increment = 0x80330000u;
inline constexpr uint32_t float_out_of_limits = 0x80340000u;
inline constexpr uint32_t enum_name_failed = 0x80350000u;
inline constexpr uint32_t invalidator_index = 0x80360000u;
inline constexpr uint32_t get_params_failed = 0x80370000u;
inline constexpr uint32_t tooltip_failed = 0x80380000u;
inline constexpr uint32_t invalid_type = 0x80390000u;
inline constexpr uint32_t read_only = 0x803A0000u;
inline constexpr uint32_t wrong_parameters = 0x803B0000u;
inline constexpr uint32_t enum_index = 0x803C0000u;
inline constexpr uint32_t feature_list_empty = 0x80770000u;
// Control of the camera is lost ("Heartbeat timeout"): the group of a call that has none of its
// own, with the transport's status.
inline constexpr uint32_t control_lost_group = 0x80780000u;
// Discovery listed what fitted: more devices answered than the record holds, or a serial was
// cut to its field.
inline constexpr uint32_t discovery_cut = 0x80600000u | platform::gige::status::overrun;
} // namespace code

// GigE Vision slot record, shared by every process that uses the library.
struct gev_slot_t {
    uint32_t cameraIp;
    uint32_t streamPort;
    uint32_t hostIp;
    uint32_t hostMask;
    char interfaceName[260];
    uint8_t inUse;
};

// The shared GigE Vision slot table. reserve() finds a free slot and marks it in one step
// under a lock that all processes share.
namespace gev_slots {
// Index 0..19 of the slot reserved, or -1 when all are in use.
int reserve();
void fill(int index, const gev_slot_t& slot);
gev_slot_t get(int index);
void release(int index);
} // namespace gev_slots

// The slot of a record that a failed operation disconnected: it keeps its protocol, so that its
// calls answer code::camera_not_connected (instead of an unknown protocol) until a connect.
inline constexpr uint8_t kClosedSlot = 0xFF;
inline bool closed_by_failure(const vzcamera_t* c) {
    return (c->protocol == VZ_PROTOCOL_GEV || c->protocol == VZ_PROTOCOL_U3V) &&
           c->slot == kClosedSlot && c->connected == 0;
}

bool is_read_only(const vz_feature_parameters_t& p);
void copy_parameters(const platform::gige::FeatureParameters& in, vz_feature_parameters_t& out,
                     bool with_extra);
void free_feature_chain(vzcamera_t* camera);
// Reads "XX:XX:XX:XX:XX:XX" (either letter case); false for other texts.
bool parse_mac(const char* text, uint8_t mac[6]);
// The serial of a discovered block whole, as the camera sent it (the block's field may be cut).
std::string full_serial(const vzgev_info_t* block);
// Dotted decimal to network byte order; an unreadable text gives 255.255.255.255.
uint32_t parse_ip(const char* text);

} // namespace vzc
