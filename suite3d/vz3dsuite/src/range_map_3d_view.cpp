// The 3D canvas: its settings passed to the state, the mouse, and the paint that prepares the
// state and replays the display list.
#include "vz3dsuite/range_map_3d_view.h"

#include <exception>
#include <optional>

#include <GL/glu.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include "orv3d/client/range_map.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/range_map_3d_gl.h"

namespace vz3dsuite {

namespace {

// Shows the map on an OpenGL canvas, doing the costly work only when a frame is drawn. The setters
// pass their values to the state, which marks what is out of date, and ask for a repaint. Render
// then prepares the geometry, compiles the display list if needed, sets the matrices and lighting
// and replays the list. OnPaint and RenderPicture both go through Render and swap the buffers
// themselves.
const int kAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(wxRangeMap3DView, wxGLCanvas)
    EVT_ERASE_BACKGROUND(wxRangeMap3DView::OnEraseBackground)
    EVT_MOUSE_EVENTS(wxRangeMap3DView::OnMouse)
    EVT_PAINT(wxRangeMap3DView::OnPaint)
    EVT_SIZE(wxRangeMap3DView::OnSize)
wxEND_EVENT_TABLE()
    // clang-format on

    wxRangeMap3DView::wxRangeMap3DView(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style, const wxString& name)
    : wxGLCanvas(parent, id, kAttributes, pos, size, style, name),
      context(std::make_unique<wxGLContext>(this)) {}

// A display list can be deleted only with its context current, so the deletion is skipped when the
// context cannot be made current.
wxRangeMap3DView::~wxRangeMap3DView() {
    if (listId != 0 && context->IsOK() && IsShownOnScreen() && SetCurrent(*context))
        glDeleteLists(listId, 1);
}

void wxRangeMap3DView::SetRangeMap(const orv3d::RangeMap& m, bool resetView) {
    // Keeps its own copy, because the geometry is built from it later, in Render.
    map = std::make_unique<orv3d::RangeMap>(m);
    state.MapChanged(resetView);
    Refresh(false);
}

void wxRangeMap3DView::SetFactors(float u, float v, float g) {
    state.SetFactors(u, v, g);
    Refresh(false);
}

void wxRangeMap3DView::SetRenderMode(int32_t mode) {
    state.SetRenderMode(mode);
    Refresh(false);
}

void wxRangeMap3DView::SetLighting(int32_t lighting) {
    state.SetLighting(lighting);
    Refresh(false);
}

void wxRangeMap3DView::SetColored(int32_t colored) {
    state.SetColored(colored);
    Refresh(false);
}

void wxRangeMap3DView::SetShowAxes(bool show) {
    // The axes are drawn outside the display list, so nothing in the state needs to be marked.
    showAxes = show;
    Refresh(true);
}

void wxRangeMap3DView::ResetView() {
    const wxSize client = GetClientSize();
    state.ResetView(client.x, client.y);
    Refresh(false);
}

void wxRangeMap3DView::OnEraseBackground(wxEraseEvent&) {
    // Never erased: the paint covers the whole client area.
}

void wxRangeMap3DView::OnSize(wxSizeEvent& event) {
    Refresh(false);
    event.Skip();
}

void wxRangeMap3DView::OnMouse(wxMouseEvent& event) {
    MouseInput in;
    in.moving = event.Dragging() || event.Moving();
    in.left = event.LeftIsDown();
    in.middle = event.MiddleIsDown();
    in.right = event.RightIsDown();
    in.aux1 = event.Aux1IsDown();
    in.aux2 = event.Aux2IsDown();
    in.shift = event.ShiftDown();
    in.control = event.ControlDown();
    in.wheelRotation = event.GetEventType() == wxEVT_MOUSEWHEEL ? event.GetWheelRotation() : 0;
    in.x = static_cast<float>(event.GetX());
    in.y = static_cast<float>(event.GetY());
    const wxSize client = GetClientSize();
    // The state notes the pointer position even for events it does not handle, so a drag is
    // measured from where the button went down. Unhandled events go on to the default processing.
    if (state.OnMouse(in, client.x, client.y))
        Refresh(false);
    else
        event.Skip();
}

void wxRangeMap3DView::OnPaint(wxPaintEvent&) {
    // Must be created even if nothing is drawn, or the window would stay marked as needing a
    // paint.
    wxPaintDC dc(this);
    if (!IsShownOnScreen())
        return;
    if (Render())
        SwapBuffers();
}

wxImage wxRangeMap3DView::RenderPicture() {
    if (!IsShownOnScreen() || !Render())
        return {};
    const wxSize client = GetClientSize();
    if (client.x < 1 || client.y < 1)
        return {};
    wxImage picture(client.x, client.y, false);
    // wxImage rows are packed without padding. With the default alignment of 4, a row of 5 pixels
    // would take 16 bytes instead of 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // Read before the swap, since the back buffer's contents are undefined afterwards.
    glReadPixels(0, 0, client.x, client.y, GL_RGB, GL_UNSIGNED_BYTE, picture.GetData());
    SwapBuffers();
    // GL counts rows from the bottom.
    return picture.Mirror(false);
}

bool wxRangeMap3DView::Render() {
    if (!context->IsOK() || !SetCurrent(*context))
        return false;
    const wxSize client = GetClientSize();
    glViewport(0, 0, client.x, client.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawBackground();
    try {
        std::optional<wxBusyCursor> busy;
        if (state.GeometryDirty() || state.NormalsDirty())
            busy.emplace();
        state.Prepare(map.get(), client.x, client.y);
    } catch (...) {
        // A map the geometry cannot be built from: nothing new is drawn, and the box is shown
        // once the paint is over.
        map.reset();
        // The exception is captured now because it is no longer current when the queued call runs.
        // With the map dropped, later paints do not try the build again and so do not repeat the
        // box.
        CallAfter([this, failure = std::current_exception()] {
            RunGuarded(MapWindowErrorBox(this), [&] { std::rethrow_exception(failure); });
        });
    }
    SetupProjection(client.x, client.y);
    SetupLighting();
    if (!state.Geometry().vertices.empty()) {
        if (state.NeedsList())
            CompileList();
        ApplyRenderState();
        const MapGeometry& g = state.Geometry();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // The transforms reach the vertices in reverse order: the map's centre moves to the
        // origin, the map turns about it, and only then is it panned and pushed away from the
        // viewer.
        glTranslatef(state.PanX(), state.PanY(), state.Distance());
        glMultMatrixf(QuaternionToMatrix(state.Orientation()).data());
        glTranslatef(-g.centre.x, -g.centre.y, -g.centre.z);
        if (showAxes)
            DrawAxes();
        // An uncoloured list records no colours and uses the current one. This must follow
        // DrawAxes, which leaves blue as the current colour.
        if (state.Colored() == 0)
            glColor3f(0, 1, 0);
        glCallList(listId);
        glPopMatrix();
    }
    glFlush();
    return true;
}

void wxRangeMap3DView::DrawBackground() {
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Wired mode may have left line drawing on from the last frame, which would reduce this quad
    // to its outline. With identity matrices the corners at -1 and 1 cover the whole viewport.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_LIGHTING);
    glBegin(GL_QUADS);
    glColor3f(0, 0, 0);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    if (state.RenderMode() == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

void wxRangeMap3DView::SetupProjection(int w, int h) {
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(w) / (h > 0 ? h : 1), 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void wxRangeMap3DView::SetupLighting() {
    const GLfloat position[] = {0, 0, 1, 0};
    const GLfloat specular[] = {0, 0, 0, 1};
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1};
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    // The position is transformed by the modelview matrix of this moment, which SetupProjection
    // has just set to identity, so the light stays fixed to the viewer while the map turns.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
}

void wxRangeMap3DView::ApplyRenderState() {
    switch (state.RenderMode()) {
    case 0:
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        break;
    case 1:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    // Runs after the render mode's switch and so has the last word on whether lighting is on. None
    // of this is in the display list, hence wired and solid can share one.
    switch (state.Lighting()) {
    case 0:
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        break;
    case 1:
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT, GL_DIFFUSE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
        break;
    default:
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        break;
    }
}

void wxRangeMap3DView::CompileList() {
    wxBusyCursor busy;
    CollectPrimitives(state.Geometry(), state.RenderMode(), primitives);
    // The old list is deleted in the call, so listId must take the new id at once.
    listId = CompileMapList(state.Geometry(), primitives, state.RenderMode(), state.Colored() != 0,
                            listId);
    state.ListCompiled();
}

void wxRangeMap3DView::DrawAxes() {
    const float r = state.Geometry().radius;
    // Saves the lighting switch so that the map is still lit after the unlit axes. The lines start
    // at row 0, column 0 and height 0, not at the map's centre.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glColor3f(1, 0, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(r, 0, 0);
    glColor3f(0, 1, 0);
    glVertex3f(0, 0, 0);
    glVertex3f(0, r, 0);
    glColor3f(0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, r);
    glEnd();
    glPopAttrib();
}

} // namespace vz3dsuite
