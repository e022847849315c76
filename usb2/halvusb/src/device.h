#pragma once
// Device life cycle: load, add device, PnP, power, handle creation and close, start and stop.
#include "driver.h"

namespace halvusb {

NTSTATUS DriverEntry(DriverObject& driver);
NTSTATUS OnDeviceIoControl(DeviceObject& device, Irp& irp);
// The log file of the trace dump: per-user setting, default $XDG_STATE_HOME/vz/halvusb.log.
std::string trace_log_path();
NTSTATUS dump_trace(DeviceExtension& dev);
void start_trace(DeviceExtension& dev);
void remove_wait_object(DeviceExtension& dev, const std::shared_ptr<Semaphore>& semaphore);

} // namespace halvusb
