#pragma once
// vz3dsuite::MainFrameView, a live view of the main frame: a wxFrameView2 that draws the
// frame's overlays (crosshairs, marks below the peak threshold, peak positions of F2 and F3,
// the ROI outlines), tells the main frame the pixel under the mouse (wxEVT_PIXEL_INFO, id 6002)
// and, while its geometry copy has the ROI setup on, turns drags into a geometry record
// (wxEVT_GEOMETRY_UPDATE, id 6002). The rules are those of live_view_math.h.
//
// GUI thread only.
#include <vector>

#include "vz3dsuite/camera_geometry.h"
#include "vz3dsuite/frame_view.h"
#include "vz3dsuite/live_view_math.h"

namespace vz3dsuite {

class wxGeometryEvent;

class MainFrameView : public wxFrameView2 {
public:
    MainFrameView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL,
                  const wxString& name = "frameView");
    ~MainFrameView() override;

    // Peak 0 or 1: the outline of the record's rectangle; refreshes.
    void SetRoi(const CameraGeometry& geometry, int peak);
    // Type 0 (F2): peaks per row; type 1 (F3): per column; others nothing.
    void SetPeakPositions(const std::vector<float>& peaks, int cameraType);
    void ClearRowPeakLists() { peakRowLists.clear(); }
    void ClearColumnPeakLists() { peakColumnLists.clear(); }
    const std::vector<liveview::OutlinePoint>& GetRoiOutline(int peak) const {
        return peak == 0 ? roiOutline0 : roiOutline1;
    }
    const CameraGeometry& GetViewGeometry() const { return viewGeometry; }
    // The overlay marks of the current state in a DC of `width` x `height`.
    std::vector<liveview::Line> OverlayLines(int width, int height) const;

    void DrawOverlay(wxDC& dc) override;
    // The mouse at client point (x, y), as the system reports it.
    void HandleMouse(wxMouseEvent& event, int x, int y);

    bool pendingScrollXSet = false;
    int32_t pendingScrollX = 0;
    bool pendingScrollYSet = false;
    int32_t pendingScrollY = 0;
    bool thresholdOn = false;
    int32_t thresholdValue = 0;
    bool crosshairsOn = false;
    int32_t crosshairH1 = 0, crosshairH2 = 0, crosshairV = 0;
    int32_t pixelX = 0, pixelY = 0;
    int32_t roiSensorHeight = 0;

private:
    void OnGeometryUpdate(wxGeometryEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouseEvent(wxMouseEvent& event);
    void DrawRoiPeak0(wxMouseEvent& event, int32_t a, int32_t b);
    void DrawRoiPeak1(wxMouseEvent& event, int32_t a, int32_t b);
    void AutoScroll(int x, int y);
    void PostPixelInfo();
    void PostGeometry();
    void ApplyPendingScroll();

    CameraGeometry viewGeometry;
    int32_t roiAnchorX = 0, roiAnchorY = 0;
    std::vector<liveview::OutlinePoint> roiOutline0, roiOutline1;
    std::vector<std::vector<float>> peakRowLists, peakColumnLists;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
