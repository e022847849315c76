// libvzFg_euresys.so: the frame-grabber layer over Euresys Grablink boards.
#include "export_frame.h"
#include "grablink_frame_grabber.h"

VZFG_EXPORTS(vzfg::GrablinkFrameGrabber)
