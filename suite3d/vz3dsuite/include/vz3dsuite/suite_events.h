#pragma once
// The 3D suite's own event types, each made once at program start. All are command events; the
// geometry and grab-state events carry their record by value (a queued copy may outlive the
// sender's member), the factors event its three floats.
//
// GUI thread, except wxEVT_CLUSTER_READY and wxEVT_RANGE_MAP_FRAME_READY, which threads queue.
#include <wx/event.h>
#include <wx/image.h>

#include "vz3dsuite/camera_geometry.h"

namespace vz3dsuite {

// Ids of the geometry events: who sent it.
inline constexpr int kGeometryFromMainFrame = 6000;
inline constexpr int kGeometryFromCameraDialog = 6001;
inline constexpr int kGeometryFromLiveView = 6002;

class wxGeometryEvent : public wxCommandEvent {
public:
    wxGeometryEvent(wxEventType type, int id, const CameraGeometry& geometry)
        : wxCommandEvent(type, id), geometry_(geometry) {}
    const CameraGeometry& GetGeometry() const { return geometry_; }
    wxEvent* Clone() const override { return new wxGeometryEvent(*this); }

private:
    CameraGeometry geometry_;
};

class wxGrabStateEvent : public wxCommandEvent {
public:
    wxGrabStateEvent(wxEventType type, int id, bool grabbing)
        : wxCommandEvent(type, id), grabbing_(grabbing) {}
    bool IsGrabbing() const { return grabbing_; }
    wxEvent* Clone() const override { return new wxGrabStateEvent(*this); }

private:
    bool grabbing_;
};

class wxFactorsEvent : public wxCommandEvent {
public:
    wxFactorsEvent(wxEventType type, int id, float g, float u, float v)
        : wxCommandEvent(type, id), g_(g), u_(u), v_(v) {}
    float GetFactorG() const { return g_; }
    float GetFactorU() const { return u_; }
    float GetFactorV() const { return v_; }
    wxEvent* Clone() const override { return new wxFactorsEvent(*this); }

private:
    float g_, u_, v_;
};

// A 3D window's picture, carried by value: the window may be gone when the queued event runs.
class wxPictureEvent : public wxCommandEvent {
public:
    wxPictureEvent(wxEventType type, int id, const wxImage& picture)
        : wxCommandEvent(type, id), picture_(picture) {}
    const wxImage& GetPicture() const { return picture_; }
    wxEvent* Clone() const override { return new wxPictureEvent(*this); }

private:
    wxImage picture_;
};

wxDECLARE_EVENT(wxEVT_PROPERTY_CHANGED, wxCommandEvent); // int: the port
wxDECLARE_EVENT(wxEVT_GEOMETRY_UPDATE, wxGeometryEvent);
wxDECLARE_EVENT(wxEVT_CAMERA_DIALOG_CLOSED, wxCommandEvent); // int: the port
wxDECLARE_EVENT(wxEVT_GRAB_STATE, wxGrabStateEvent);
wxDECLARE_EVENT(wxEVT_CLUSTER_READY, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PIXEL_INFO, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_IMAGE_INFO_CLOSED, wxCommandEvent);
// int: the map kind (0..5) of the window that asks.
wxDECLARE_EVENT(wxEVT_SAVE_RANGE_MAP, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SAVE_RANGE_MAP_IMAGE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_SAVE_3D_VIEW_IMAGE, wxPictureEvent);
wxDECLARE_EVENT(wxEVT_FACTORS_CHANGED, wxFactorsEvent);
wxDECLARE_EVENT(wxEVT_RANGE_MAP_FRAME_READY, wxCommandEvent);

} // namespace vz3dsuite
