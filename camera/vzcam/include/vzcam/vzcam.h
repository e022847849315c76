#pragma once
// The camera-access library: the device-access interface over all ports of the machine. On
// vzDeviceOpen it finds the plug-in of the camera on the port the way the camera wrapper does
// (from the camera's greeting and name) and from then on passes every call of that port to it;
// ports are those of the serial-port library, numbered from 0.
//
// Threads and ownership as in camera/device_access.h: calls for ports served by different
// plug-ins run on several threads at once once the ports are open; vzPortInit, vzDeviceOpen
// and vzDeviceClose, which load and unload the plug-ins, overlap no other call. Texts returned
// stay valid until the port is closed; vzGetErrorString's text for -1010 (naming the plug-in
// chosen last and why it did not load) is rewritten by the next open, and its text for -9 (the
// port whose device went away last, and the system's reason) by the calling thread's next
// vzGetErrorString.
// The calls go to vzcam's definitions (see skarvo/skarvo.h).
#define VZ_DEVICE_ACCESS_VERSION VZCAM_1
#include "skarvo/skarvo.h"
