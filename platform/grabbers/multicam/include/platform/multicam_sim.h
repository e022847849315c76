#pragma once
// Test controls of the simulated MultiCam boards. Settings apply to channels created later.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/grabbers/sim_board.h"
#include "platform/multicam.h"

namespace multicam::sim {

// Rate, triggers, drops, stalls, frame source and failures. A failure is named by the C
// function ("McOpenDriver", "McCreate", "McRegisterCallback", "McDelete") or by the function and a
// parameter ("McSetParamInt:0x3c000", hexadecimal, lower case): the named call then returns the
// given status.
VZ_EXPORT platform::grabbers::SimBoardControl& Control();

// Everything back to the defaults: the control reset, colour format Y8, 16 surfaces, 640 x 480,
// no sensor limit below 16384.
VZ_EXPORT void Reset();
// The number of boards the driver reports (2 unless set); the class library's list keeps the
// count it was built with.
VZ_EXPORT void SetBoardCount(int count);
VZ_EXPORT void SetColorFormat(int32_t format);
VZ_EXPORT void SetImageSize(int32_t width, int32_t height);
VZ_EXPORT void SetSurfaceCount(int32_t count);
// The camera's sensor: a window asked for beyond it is cut to it, as boards adjust a window to
// what the camera sends (16384 x 16384 unless set).
VZ_EXPORT void SetSensorSize(int32_t width, int32_t height);

// How many McOpenDriver calls have no McCloseDriver yet, and how many channels exist.
VZ_EXPORT int OpenCount();
VZ_EXPORT int ChannelCount();
// The channel created last: its parameters as last set, and every set in order.
VZ_EXPORT std::optional<int64_t> LastChannelInt(uint32_t id);
VZ_EXPORT std::optional<std::string> LastChannelText(uint32_t id);
VZ_EXPORT std::vector<std::pair<uint32_t, std::string>> LastChannelSets();
VZ_EXPORT std::optional<std::string> ConfigurationText(uint32_t id);
// The memory of every surface the channel created last has had.
VZ_EXPORT std::vector<const void*> LastChannelSurfaces();

} // namespace multicam::sim
