// Pieces shared by the sources of VZCameraLib.
#pragma once

#include "VZCameraLib/VZCameraLib.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace VZCameraDLL::detail {

inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kProtocolNotSupported = 0x80000000u;
inline constexpr std::uint32_t kCameraNotFound = 0x80070000u;
inline constexpr std::uint32_t kNotConnected = 0x80100000u;
inline constexpr std::uint32_t kGetFeatureFailed = 0x80300000u;
inline constexpr std::uint32_t kWrongParameters = 0x803B0000u;
inline constexpr std::uint32_t kConversionNotSupported = 0x80500000u;
inline constexpr std::uint32_t kDebayerNotSupported = 0x80510000u;
inline constexpr std::uint32_t kDemodulateFailed = 0x80520000u;
inline constexpr std::uint32_t kImageNotInitialised = 0x80530000u;
inline constexpr std::uint32_t kConnectionFailure = 0x80790000u;

// Texts handed to callers are cut to what their 256-byte buffers hold.
inline constexpr std::size_t kTextCapacity = 256;

inline void copy_cut(char* out, const char* text, std::size_t capacity = kTextCapacity) {
    const std::size_t n = strnlen(text, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The flat library's message callback: the transport reports a lost link at level 2.
int on_transport_message(std::int32_t level, const char* text);

std::string read_file(const char* path);

// The flat library's feature list as entries, each selector followed once by the features it
// selects (per the GenICam description xml), one level deeper.
std::vector<vz_feature_item_info_t> order_feature_list(const vzfeature_node_t* head,
                                                       const std::string& xml);

} // namespace VZCameraDLL::detail
