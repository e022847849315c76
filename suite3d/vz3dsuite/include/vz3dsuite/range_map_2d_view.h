#pragma once
// The 2D map view: a frame view that shows one range map as a grey or colour picture. The
// pictures are made in a conversion thread of the view's own, which takes only the newest map
// handed over and reports each finished picture with a queued wxEVT_RANGE_MAP_FRAME_READY.
//
// The view lives in the GUI thread; the thread object deletes itself once its loop ends, which
// the view's destructor asks for. Lock order: frameLock before dataLock, never the reverse.
#include <atomic>
#include <chrono>
#include <memory>

#include <wx/thread.h>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/frame_view.h"

namespace vz3dsuite {

class wxRangeMap2DView2;

class wxRangeMap2DView2Thread : public wxThread {
public:
    explicit wxRangeMap2DView2Thread(wxRangeMap2DView2* view);
    ~wxRangeMap2DView2Thread() override;

    // Hands over a share of `map`; a map still waiting is dropped for it.
    void SetRangeMap(const orv3d::RangeMap& map, int32_t mode);
    // The last picture and the map it shows, taken together under the locks, so the two always
    // belong to each other; false when the picture of the newest map taken is not ready.
    bool TakeResult(std::unique_ptr<orv3d::Frame>& frame, std::unique_ptr<orv3d::RangeMap>& map);
    // Ends the loop; nothing is posted any more.
    void Stop();

    // Conversion threads not yet deleted (all views), for diagnostics and tests.
    static int Running();
    // Blocks until every conversion thread has ended, at most `limit` (the toolkit must not be
    // taken down under a running one); true when none is left. Their views must be gone.
    static bool WaitUntilAllEnded(std::chrono::milliseconds limit);
    // Takes one thread off the count and wakes the waiters; called once per thread.
    static void EndOne();

protected:
    ExitCode Entry() override;

private:
    // Counts the thread as running until the last of its members is gone: declared first, it
    // is destroyed last, so the exit's wait ends only after every map share was released. Once
    // the thread has started, the count is handed to the thread itself and ends when it exits,
    // after the toolkit's own clean-up of a detached thread that runs past the object.
    struct RunningMark {
        RunningMark();
        ~RunningMark();
        bool handedToThread = false;
    } runningMark;
    wxMutex dataLock;
    wxMutex frameLock;
    wxCondition mapPosted{dataLock};
    wxRangeMap2DView2* view;
    orv3d::Frame resultFrame{1, 1, 1, ORV3D_DATATYPE_UINT8};
    std::unique_ptr<orv3d::RangeMap> currentMap;
    std::unique_ptr<orv3d::RangeMap> pendingMap;
    int32_t currentMode = 0;
    int32_t pendingMode = 0;
    bool frameReady = false;
    bool stopRequested = false;

    static std::atomic<int> running;
};

class wxRangeMap2DView2 : public wxFrameView2 {
public:
    wxRangeMap2DView2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0,
                      const wxString& name = "rangeMapView");
    ~wxRangeMap2DView2() override;

    // Shows `map` (a share of it); a map without rows is kept but not shown.
    virtual void SetRangeMap(const orv3d::RangeMap& map);
    // 1 grey, 0 colour; the map shown is converted again.
    void SetGrayscale(int32_t mode);

    const orv3d::RangeMap& GetRangeMap() const { return rangeMap; }
    int32_t GetColorMode() const { return colorMode; }

private:
    void OnFrameReady(wxCommandEvent& event);

    orv3d::RangeMap rangeMap{1, 1};
    int32_t colorMode = 0;
    wxRangeMap2DView2Thread* conversionThread = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
