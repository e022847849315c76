// The vAZI layer's device finder window ("GEV Device Selection" and the like): the camera tree
// and details of the "System Cameras" dialog over the devices the layer found (GigE Vision
// devices under their adapters, USB3 Vision devices under the USB branch), with OK and Cancel.
// Installed as the layer's finder provider; shown modally, stand-alone when the host runs no Qt.
#pragma once

#include "platform/export.h"
#include "vazi/windows.h"

// The provider itself: shows the devices under `title`, modal over `parent` (a window handle of
// vzqt::ownerHandle, none when null), returns the chosen one or null.
VZ_EXPORT const PvDeviceInfo* ShowGevDeviceFinder(const std::string& title,
                                                  const std::vector<const PvDeviceInfo*>& devices,
                                                  PvWindowHandle parent = nullptr);

// Installs ShowGevDeviceFinder unless a provider is installed already; true when it did.
VZ_EXPORT bool InstallGevDeviceFinder();
