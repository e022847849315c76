// The table of commands each viewer state turns on, off or leaves, some by connection or saving.
#include "viewer_state.h"

namespace vzviewer {

namespace {
using C = Cell;
constexpr C K = C::Keep, F = C::Off, N = C::On, S = C::IfSaving, I = C::IfConnected;

// Columns: grab, stop, Discovery, Disconnect, Features, connect with file, load config,
// save config, save XML, image prefs, stream prefs, histogram, save image, full screen, image view.
constexpr StateRow kDisconnected{F, F, N, F, F, N, F, F, F, F, F, F, F, F, F};
constexpr StateRow kConnecting{K, K, K, K, K, K, K, K, K, K, K, K, K, K, K};
constexpr StateRow kConnected{N, F, F, N, N, F, N, N, N, N, N, N, K, K, K};
constexpr StateRow kGrabbing{K, N, K, K, K, F, F, K, K, F, F, K, S, K, N};
constexpr StateRow kStopping{K, F, K, K, K, K, K, K, K, K, K, K, K, K, K};
constexpr StateRow kStopped{I, K, K, K, K, I, I, K, K, I, I, K, F, K, K};
} // namespace

const StateRow& stateRow(ViewerState state) {
    switch (state) {
    case Disconnected:
        return kDisconnected;
    case Connecting:
        return kConnecting;
    case Connected:
        return kConnected;
    case Grabbing:
        return kGrabbing;
    case Stopping:
        return kStopping;
    case Stopped:
        return kStopped;
    }
    return kConnecting;
}

std::array<std::optional<bool>, kCommandCount> resolveRow(ViewerState state, bool deviceConnected,
                                                          bool enableSaving) {
    std::array<std::optional<bool>, kCommandCount> out{};
    const StateRow& row = stateRow(state);
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        switch (row[i]) {
        case Cell::Keep:
            break;
        case Cell::Off:
            out[i] = false;
            break;
        case Cell::On:
            out[i] = true;
            break;
        case Cell::IfSaving:
            out[i] = enableSaving;
            break;
        case Cell::IfConnected:
            out[i] = deviceConnected;
            break;
        }
    }
    return out;
}

} // namespace vzviewer
