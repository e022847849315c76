#pragma once
// The 3D map view: an OpenGL canvas that draws one range map as points, a wire frame or a lit
// surface, compiled into one display list that repaints replay while the user turns (Shift or
// right button), pans (left button) and zooms (Control, wheel). What it draws and how the mouse
// moves it is View3DState; this class holds the GL side.
//
// GUI thread only; every GL call runs with this view's context current.
#include <memory>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/image.h>

#include "vz3dsuite/range_map_3d_state.h"

namespace vz3dsuite {

class wxRangeMap3DView : public wxGLCanvas {
public:
    wxRangeMap3DView(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxString& name = "RangeMap 3D View");
    ~wxRangeMap3DView() override;

    // A share of `map`; `resetView` turns the camera back once the new geometry is built.
    void SetRangeMap(const orv3d::RangeMap& map, bool resetView);
    void SetFactors(float u, float v, float g);
    // 0 points, 1 wire frame, 2 solid.
    void SetRenderMode(int32_t mode);
    // 0 none, 1 front faces, 2 front and back faces.
    void SetLighting(int32_t lighting);
    // 1 gradient colours, 0 one colour (green).
    void SetColored(int32_t colored);
    void SetShowAxes(bool show);
    void ResetView();

    // Draws the view now and returns the picture (an empty image while the view cannot draw:
    // not shown, or no GL context).
    wxImage RenderPicture();

    const View3DState& GetState() const { return state; }
    bool IsShowingAxes() const { return showAxes; }

private:
    // The whole scene into the back buffer; false when the context cannot be made current.
    bool Render();
    void DrawBackground();
    void SetupProjection(int w, int h);
    void SetupLighting();
    void ApplyRenderState();
    void CompileList();
    void DrawAxes();

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);

    std::unique_ptr<wxGLContext> context;
    std::unique_ptr<orv3d::RangeMap> map;
    View3DState state;
    std::vector<MapPrimitive> primitives;
    unsigned listId = 0;
    bool showAxes = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
