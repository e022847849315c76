// libvzFg_dalsa.so: the frame-grabber layer over Teledyne DALSA boards through Sapera.
#include "export_frame.h"
#include "sapera_frame_grabber.h"

VZFG_EXPORTS(vzfg::SaperaFrameGrabber)
