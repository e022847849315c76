#pragma once
// The USB2 board's driver, hosted in the process by platform/wdm. install() makes it the driver
// of the board's hardware ids; boards that a bus reports afterwards get a device with the
// interface of kInterfaceClass. May be called from several threads; the first call installs.
#include "platform/export.h"

namespace halvusb {

VZ_EXPORT void install();

} // namespace halvusb
