// The viewer's connection and grab states and, as one table, which commands each state enables.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace vzviewer {

enum ViewerState {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Grabbing = 5,
    Stopping = 6,
    Stopped = 7
};

enum class Command : std::size_t {
    Grab,
    Stop,
    Discovery,
    Disconnect,
    Features,
    ConnectWithFile,
    LoadConfig,
    SaveConfig,
    SaveXml,
    ImagePreferences,
    StreamPreferences,
    Histogram,
    SaveImage,
    FullScreen,
    ImageView,
    Count
};
inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(Command::Count);

// What a state does to one command: leave it, switch it, follow the saving preference or follow
// whether the device reports connected.
enum class Cell { Keep, Off, On, IfSaving, IfConnected };

using StateRow = std::array<Cell, kCommandCount>;

const StateRow& stateRow(ViewerState state);

// The enabled state each command takes on entering `state`; empty: unchanged.
std::array<std::optional<bool>, kCommandCount> resolveRow(ViewerState state, bool deviceConnected,
                                                          bool enableSaving);

} // namespace vzviewer
