#pragma once
// The camera-access library: the device-access interface over all ports of the machine. On
// vzDeviceOpen it finds the plug-in of the camera on the port the way the camera wrapper does
// (from the camera's greeting and name) and from then on passes every call of that port to it;
// ports are those of the serial-port library, numbered from 0.
#include "skarvo/skarvo.h"
