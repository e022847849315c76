#pragma once
// The five ways frames arrive: the standard isochronous stream on one or two pipes through the
// USB stack, the optimized streams on the driver's own transfer descriptors, and the bulk read
// stream.
#include "driver.h"

namespace halvusb {

// The driver-wide packet width of the sequenced format.
uint32_t packet_width();
void set_packet_width(uint32_t width);

NTSTATUS IsoUsb_StartIsoStream(DeviceExtension& dev, Fs& fs, uint32_t frame_size, bool two_pipes);
NTSTATUS IsoUsb_StopIsoStream(DeviceExtension& dev, Fs& fs);

NTSTATUS StartBulkReadStream(DeviceExtension& dev, Fs& fs, uint32_t frame_size);
void StopBulkReadStream(DeviceExtension& dev, Fs& fs);

// Stops the isochronous stream of the kind last started: the optimized or the standard stop.
NTSTATUS stop_iso_stream(DeviceExtension& dev, Fs& fs);
// Stops both streams of the handle when they run (close, free, device stop).
void stop_streams(DeviceExtension& dev, Fs& fs);

} // namespace halvusb
