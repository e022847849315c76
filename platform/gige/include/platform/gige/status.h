// Transport statuses shared by the GigE Vision / USB3 Vision core and the layers above it.
// A status is 16 bits: 0 is success; the values are the ones the camera library's texts know.
#pragma once

#include <cstdint>

namespace platform::gige {

using Status = std::uint16_t;

namespace status {
inline constexpr Status ok = 0;
inline constexpr Status not_implemented = 0x8001;
inline constexpr Status invalid_parameter = 0x8002;
inline constexpr Status invalid_address = 0x8003;
inline constexpr Status write_protect = 0x8004;
inline constexpr Status bad_alignment = 0x8005;
inline constexpr Status access_denied = 0x8006;
inline constexpr Status busy = 0x8007;
inline constexpr Status local_problem = 0x8008;
inline constexpr Status overrun = 0x800D; // more came than the record holds
inline constexpr Status generic_error = 0x8FFF;
inline constexpr Status data_overrun = 0xA101;
inline constexpr Status camera_not_init = 0xC001;
inline constexpr Status camera_already_init = 0xC002;
inline constexpr Status cannot_create_socket = 0xC003;
inline constexpr Status send_error = 0xC004;
inline constexpr Status receive_error = 0xC005;
inline constexpr Status cannot_alloc_memory = 0xC007;
inline constexpr Status timeout = 0xC008;
inline constexpr Status socket_error = 0xC009;
inline constexpr Status invalid_ack = 0xC00A;
inline constexpr Status cannot_open_driver = 0xC00D;
inline constexpr Status heartbeat_read_error = 0xC00E;
inline constexpr Status grab_error = 0xC010;
inline constexpr Status xml_read_error = 0xC012;
inline constexpr Status xml_open_error = 0xC013;
inline constexpr Status xml_feature_error = 0xC014;
inline constexpr Status xml_command_error = 0xC015;
inline constexpr Status no_image_available = 0xC017;
inline constexpr Status image_timeout = 0xC018;
inline constexpr Status image_missing_packets = 0xC019;
inline constexpr Status feature_not_available = 0xC01D;
inline constexpr Status feature_item_not_available = 0xC01F;
inline constexpr Status not_supported = 0xC020;
inline constexpr Status header_mismatch = 0xC027;
inline constexpr Status feature_list_error = 0xC02A;
inline constexpr Status already_open = 0xC02B;
inline constexpr Status feature_not_float = 0xC02D;
inline constexpr Status unknown_feature = 0xC106;
} // namespace status

} // namespace platform::gige
