// libvzFg_halvrt5.so: the frame-grabber layer over Trellane runtime-5 boards.
#include "export_frame.h"
#include "halvrt5_frame_grabber.h"

VZFG_EXPORTS(vzfg::HalvRT5FrameGrabber)
