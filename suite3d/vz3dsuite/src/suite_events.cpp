// The definitions of the suite's own event types.
#include "vz3dsuite/suite_events.h"

namespace vz3dsuite {

// Gives each event type its one definition and its number, drawn at program start, so that sender
// and handler compare the same value; the second argument fixes the event class and with it the
// data a handler receives.
wxDEFINE_EVENT(wxEVT_PROPERTY_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_GEOMETRY_UPDATE, wxGeometryEvent);
wxDEFINE_EVENT(wxEVT_CAMERA_DIALOG_CLOSED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_GRAB_STATE, wxGrabStateEvent);
wxDEFINE_EVENT(wxEVT_CLUSTER_READY, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_PIXEL_INFO, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_IMAGE_INFO_CLOSED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SAVE_RANGE_MAP, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SAVE_RANGE_MAP_IMAGE, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_SAVE_3D_VIEW_IMAGE, wxPictureEvent);
wxDEFINE_EVENT(wxEVT_FACTORS_CHANGED, wxFactorsEvent);
wxDEFINE_EVENT(wxEVT_RANGE_MAP_FRAME_READY, wxCommandEvent);

} // namespace vz3dsuite
