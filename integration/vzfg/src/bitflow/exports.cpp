// libvzFg_bitflow.so: the frame-grabber layer over BitFlow boards.
#include "bitflow_frame_grabber.h"
#include "export_frame.h"

VZFG_EXPORTS(vzfg::BitflowFrameGrabber)
