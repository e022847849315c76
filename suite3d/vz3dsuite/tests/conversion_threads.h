#pragma once
// Waits, delivering queued events, until every 2D map view's conversion thread has ended: a
// test that made views ends with this, so no thread outlives the toolkit.
#include <chrono>
#include <thread>

#include <wx/app.h>

#include "vz3dsuite/range_map_2d_view.h"

namespace suite3d_test {

// Delivers queued events until `done` holds; a generous bound only against a hang.
template <class Condition>
bool DeliverUntil(Condition done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool ConversionThreadsEnded() {
    return DeliverUntil([] { return vz3dsuite::wxRangeMap2DView2Thread::Running() == 0; });
}

} // namespace suite3d_test
