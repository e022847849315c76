// The 2D map view and its conversion thread: the newest map taken, its picture made and posted,
// and every such thread counted so that the program waits for them at exit.
#include "vz3dsuite/range_map_2d_view.h"

#include <condition_variable>
#include <mutex>

#include <wx/log.h>

#include "vz3dsuite/range_map_colors.h"
#include "vz3dsuite/suite_events.h"

namespace vz3dsuite {

std::atomic<int> wxRangeMap2DView2Thread::running{0};

namespace {
// A detached thread marks its end from its thread-local clean-up, which may run while the program
// is already destroying its statics: the signal it gives is never destroyed.
struct EndSignal {
    std::mutex lock;
    std::condition_variable ended;
};
EndSignal& endSignal() {
    static EndSignal* const signal = new EndSignal;
    return *signal;
}
} // namespace

wxRangeMap2DView2Thread::RunningMark::RunningMark() {
    ++running;
}

void wxRangeMap2DView2Thread::EndOne() {
    EndSignal& signal = endSignal();
    {
        std::lock_guard lock(signal.lock);
        --running;
    }
    signal.ended.notify_all();
}

wxRangeMap2DView2Thread::RunningMark::~RunningMark() {
    if (!handedToThread)
        EndOne();
}

namespace {
// Ends the count of a conversion thread as that thread exits: thread-local objects go after the
// thread's entry has returned, so after the detached thread's object and the toolkit's clean-up
// around it; the program's exit can then no longer meet the toolkit still at work.
struct ThreadExitMark {
    bool armed = false;
    ~ThreadExitMark() {
        if (armed)
            wxRangeMap2DView2Thread::EndOne();
    }
};
thread_local ThreadExitMark threadExitMark;
} // namespace

wxRangeMap2DView2Thread::wxRangeMap2DView2Thread(wxRangeMap2DView2* owner)
    : wxThread(wxTHREAD_DETACHED), view(owner) {}

wxRangeMap2DView2Thread::~wxRangeMap2DView2Thread() = default;

int wxRangeMap2DView2Thread::Running() {
    return running.load();
}

bool wxRangeMap2DView2Thread::WaitUntilAllEnded(std::chrono::milliseconds limit) {
    EndSignal& signal = endSignal();
    std::unique_lock lock(signal.lock);
    return signal.ended.wait_for(lock, limit, [] { return running.load() == 0; });
}

void wxRangeMap2DView2Thread::SetRangeMap(const orv3d::RangeMap& map, int32_t mode) {
    auto share = std::make_unique<orv3d::RangeMap>(map);
    wxMutexLocker lock(dataLock);
    pendingMap = std::move(share);
    pendingMode = mode;
    mapPosted.Signal();
}

bool wxRangeMap2DView2Thread::TakeResult(std::unique_ptr<orv3d::Frame>& frame,
                                         std::unique_ptr<orv3d::RangeMap>& map) {
    wxMutexLocker frames(frameLock);
    wxMutexLocker data(dataLock);
    if (!frameReady || !currentMap)
        return false;
    frame = std::make_unique<orv3d::Frame>(resultFrame);
    map = std::make_unique<orv3d::RangeMap>(*currentMap);
    return true;
}

void wxRangeMap2DView2Thread::Stop() {
    wxMutexLocker lock(dataLock);
    stopRequested = true;
    view = nullptr;
    mapPosted.Signal();
}

wxThread::ExitCode wxRangeMap2DView2Thread::Entry() {
    threadExitMark.armed = true;
    runningMark.handedToThread = true;
    while (true) {
        std::unique_ptr<orv3d::RangeMap> map;
        int32_t mode = 0;
        {
            wxMutexLocker lock(dataLock);
            while (!pendingMap && !stopRequested)
                mapPosted.Wait();
            if (stopRequested)
                break;
            currentMap = std::move(pendingMap);
            currentMode = pendingMode;
            frameReady = false;
            map = std::make_unique<orv3d::RangeMap>(*currentMap);
            mode = currentMode;
        }
        bool converted = false;
        {
            wxMutexLocker lock(frameLock);
            try {
                resultFrame = ConvertRangeMap(*map, mode);
                converted = true;
            } catch (const std::exception& e) {
                // The view keeps its last picture; the next map gets a fresh try.
                wxLogDebug("range map conversion failed: %s", e.what());
            }
        }
        wxMutexLocker lock(dataLock);
        if (!converted)
            continue;
        frameReady = true;
        if (view != nullptr) {
            wxCommandEvent ready(wxEVT_RANGE_MAP_FRAME_READY, 0);
            view->GetEventHandler()->AddPendingEvent(ready);
        }
    }
    return 0;
}

wxBEGIN_EVENT_TABLE(wxRangeMap2DView2, wxFrameView2)
    EVT_COMMAND(wxID_ANY, wxEVT_RANGE_MAP_FRAME_READY,
                wxRangeMap2DView2::OnFrameReady) wxEND_EVENT_TABLE()

        wxRangeMap2DView2::wxRangeMap2DView2(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style, const wxString& name)
    : wxFrameView2(parent, id, pos, size, style | wxHSCROLL | wxVSCROLL, name),
      conversionThread(new wxRangeMap2DView2Thread(this)) {
    if (conversionThread->Create() != wxTHREAD_NO_ERROR ||
        conversionThread->Run() != wxTHREAD_NO_ERROR) {
        // A thread that never ran is ours to delete; the view then shows no maps.
        delete conversionThread;
        conversionThread = nullptr;
        wxLogError("The range map view could not start its conversion thread");
    }
}

wxRangeMap2DView2::~wxRangeMap2DView2() {
    if (conversionThread != nullptr)
        conversionThread->Stop();
}

void wxRangeMap2DView2::SetRangeMap(const orv3d::RangeMap& map) {
    rangeMap = map;
    if (conversionThread != nullptr && rangeMap.count_profiles() > 0)
        conversionThread->SetRangeMap(rangeMap, colorMode);
}

void wxRangeMap2DView2::SetGrayscale(int32_t mode) {
    colorMode = mode;
    if (conversionThread != nullptr && rangeMap.count_profiles() > 0)
        conversionThread->SetRangeMap(rangeMap, colorMode);
}

void wxRangeMap2DView2::OnFrameReady(wxCommandEvent&) {
    if (conversionThread == nullptr)
        return;
    std::unique_ptr<orv3d::Frame> picture;
    std::unique_ptr<orv3d::RangeMap> map;
    if (!conversionThread->TakeResult(picture, map))
        return;
    SetFrame(*picture, true);
    SetValueFrame(map->get_frame(), true);
}

} // namespace vz3dsuite
