// The driver's entry and callbacks: adding a device, create and close, plug and play, power,
// removal, and the trace log.
#include "device.h"

#include "buffers.h"
#include "optimized.h"
#include "stream_state.h"
#include "streams.h"
#include "transfers.h"

#include "halvusb/halvusb.h"

#include "platform/debuglog.h"
#include "platform/settings.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/host.h"
#include "platform/wdm/trace_file.h"

#include <algorithm>
#include <cstdlib>

namespace halvusb {

using platform::debug_output;
using platform::debug_printf;

Fs::Fs() = default;
Fs::~Fs() = default;

namespace {

DeviceExtension* extension_of(DeviceObject& device) {
    return device.extension_as<DeviceExtension>();
}

// With no lower device the request counts as done, so callers carry on as after a success.
NTSTATUS pass_down(DeviceExtension& dev, Irp& irp) {
    return dev.lower ? call_lower(*dev.lower, irp) : STATUS_SUCCESS;
}

// The USB stack pointer has to be set first, since selecting the configuration and looking up the
// controller both go through it. A failure on the way leaves started as it was.
NTSTATUS StartDevice(DeviceExtension& dev) {
    dev.usb = dev.lower ? usb_stack(*dev.lower) : nullptr;
    if (!dev.usb)
        return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS s = SelectConfiguration(dev, 0);
    if (!nt_success(s))
        return s;
    // Gives no result to check: on an unknown controller the device still starts, but
    // host_controller stays null and StartOptimizedIsoStream refuses.
    attach_host_controller(dev);
    dev.started = true;
    return STATUS_SUCCESS;
}

void StopDevice(DeviceExtension& dev, bool unconfigure) {
    // The list is swapped out under the lock and walked without it, because stopping a stream can
    // wait for its transfers to come back. A later close then finds its handle missing from the
    // list and skips the teardown done here.
    std::vector<Fs*> handles;
    {
        std::lock_guard lock(dev.handles_lock);
        handles.swap(dev.handles);
    }
    // The handles stay open; their states live on until their close.
    for (Fs* fs : handles) {
        stop_streams(dev, *fs);
        free_all_buffers(*fs);
        fs->device = nullptr;
    }
    // Comes after the loop because StopOptimizedStream still needs host_controller to give the
    // controller its old schedule back.
    detach_host_controller(dev);
    {
        std::lock_guard lock(dev.pipe_lock);
        dev.pipes = {};
        dev.interface_info.reset();
    }
    if (!dev.interface_link.empty())
        set_device_interface_state(dev.interface_link, false);
    // Surprise removal passes false, so no request is sent to hardware that is already gone.
    if (unconfigure && dev.usb) {
        usb::InterfaceInfo none;
        dev.usb->select_configuration(nullptr, 0, 0, &none);
    }
    dev.started = false;
}

NTSTATUS AddDeviceCallback(DriverObject& driver, DeviceObject& physical) {
    auto ext = std::make_shared<DeviceExtension>();
    auto device = create_device(driver, ext);
    if (!device)
        return STATUS_INSUFFICIENT_RESOURCES;
    // From here the device object and the extension own each other, so the failure path below has
    // to reset self or neither would be freed.
    ext->self = device;
    ext->physical = &physical;
    const NTSTATUS s =
        register_device_interface(physical, *parse_guid(kInterfaceClass), &ext->interface_link);
    if (!nt_success(s)) {
        delete_device(*device);
        ext->self.reset();
        return s;
    }
    ext->lower = attach_device(*device, physical);
    device->direct_io = true;
    device->power_pageable = true;
    device->initializing = false;
    ext->trace_start = query_interrupt_time();
    return STATUS_SUCCESS;
}

NTSTATUS CreateCallback(DeviceObject& device, Irp& irp) {
    DeviceExtension* dev = extension_of(device);
    if (!dev || dev->signature != kDeviceSignature)
        return STATUS_DEVICE_REMOVED;
    // Compared with case.
    if (irp.file->file_name != kFileName)
        return STATUS_NO_SUCH_FILE;
    // Held over both the size check and the push, so that two opens at once cannot both take the
    // last free place.
    std::lock_guard lock(dev->handles_lock);
    if (dev->handles.size() >= kMaxHandles) {
        debug_output("HALVUSB: CreateCallback: Too many files open\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The list gets a plain pointer, while ownership passes to the file's context until
    // CloseCallback takes it back.
    auto fs = std::make_unique<Fs>();
    fs->device = dev;
    dev->handles.push_back(fs.get());
    irp.file->context = fs.release();
    return STATUS_SUCCESS;
}

NTSTATUS CloseCallback(DeviceObject& device, Irp& irp) {
    DeviceExtension* dev = extension_of(device);
    // Owning the state from the first step means that every return below frees it, the early ones
    // included.
    std::unique_ptr<Fs> fs(static_cast<Fs*>(irp.file->context));
    irp.file->context = nullptr;
    if (!fs || !dev)
        return STATUS_DEVICE_REMOVED;
    remove_wait_object(*dev, fs->frame_semaphore);
    // False when StopDevice has already emptied the list; the streams are then stopped and the
    // buffers freed, and neither is done again.
    bool listed;
    {
        std::lock_guard lock(dev->handles_lock);
        listed = std::erase(dev->handles, fs.get()) > 0;
    }
    // A state closed after the device went is freed here all the same.
    if (dev->signature != kDeviceSignature)
        return STATUS_DEVICE_REMOVED;
    if (listed) {
        stop_streams(*dev, *fs);
        free_all_buffers(*fs);
    }
    bool last;
    {
        std::lock_guard lock(dev->handles_lock);
        last = dev->handles.empty();
    }
    // Sent when the list is empty after this close and the device is still started. Its result is
    // not looked at, so a failed request does not fail the close.
    if (last && dev->started) {
        const SetupPacket write28{0x41, 0x70, 0, 28, 0};
        uint32_t returned = 0;
        VendorRequest(*dev, write28, nullptr, 0, &returned);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CleanupCallback(DeviceObject&, Irp&) {
    return STATUS_SUCCESS;
}

// Moves no data and ends in an error in every case: STATUS_NOT_SUPPORTED when the matching pipe
// exists and points the right way, STATUS_INVALID_PORT_HANDLE when it is missing or points the
// other way. A read needs an input pipe, a write an output pipe.
NTSTATUS ReadWriteCallback(DeviceObject& device, Irp& irp) {
    DeviceExtension* dev = extension_of(device);
    if (!dev || !nt_success(dev->io_count.acquire()))
        return STATUS_DELETE_PENDING;
    const Pipes pipes = dev->pipes_copy();
    NTSTATUS s = STATUS_NOT_SUPPORTED; // no data path of this driver
    if (irp.major == Major::Read && (!pipes.input || !pipes.input->is_in()))
        s = STATUS_INVALID_PORT_HANDLE;
    if (irp.major == Major::Write && (!pipes.output || pipes.output->is_in()))
        s = STATUS_INVALID_PORT_HANDLE;
    dev->io_count.release();
    return s;
}

NTSTATUS SystemControlCallback(DeviceObject& device, Irp& irp) {
    DeviceExtension* dev = extension_of(device);
    if (!dev || !nt_success(dev->io_count.acquire()))
        return STATUS_DELETE_PENDING;
    // The I/O count is held across the call so that the request stays counted while the lower
    // driver works on it.
    const NTSTATUS s = pass_down(*dev, irp);
    dev->io_count.release();
    return s;
}

NTSTATUS OnRemoveDevice(DeviceExtension& dev, Irp& irp) {
    dev.removed = true;
    // State 0 means that no start has gone through or that a surprise removal has already run
    // StopDevice.
    if (dev.pnp_state != 0)
        StopDevice(dev, true);
    pass_down(dev, irp);
    // A close that comes after this fails the signature check, so it frees its own state and
    // leaves the device alone.
    dev.signature = 0;
    dev.remove_lock.release_and_wait();
    // The extension lets go of its device object, which owns the extension in turn: kept, the
    // two would hold each other for the life of the process. The stack being removed keeps the
    // object until this request returns.
    if (const std::shared_ptr<DeviceObject> self = std::move(dev.self)) {
        detach_device(*self);
        delete_device(*self);
    }
    dev.pnp_state = 0;
    dev.usb = nullptr;
    return STATUS_SUCCESS;
}

NTSTATUS ProcessPlugAndPlayIrpCallback(DeviceObject& device, Irp& irp) {
    DeviceExtension* dev = extension_of(device);
    if (!dev)
        return STATUS_DELETE_PENDING;
    const NTSTATUS taken = dev->io_count.acquire();
    if (!nt_success(taken))
        return taken;
    NTSTATUS s = STATUS_SUCCESS;
    switch (irp.minor) {
    case pnp::kStart:
        // The lower stack has to be started first, since StartDevice sends its configuration
        // request through it.
        s = pass_down(*dev, irp);
        if (nt_success(s))
            s = StartDevice(*dev);
        if (nt_success(s)) {
            set_device_power_state(device, 1);
            dev->device_power = 1;
            dev->pnp_state = 2;
            // A start opens the device again after a stop or a query that did not go through.
            dev->stop_pending = false;
            dev->remove_pending = false;
        }
        break;
    case pnp::kQueryRemove:
        dev->remove_pending = true;
        s = pass_down(*dev, irp);
        break;
    case pnp::kRemove:
        s = OnRemoveDevice(*dev, irp);
        return s; // the I/O count is not given back after a removal
    case pnp::kCancelRemove:
        dev->remove_pending = false;
        s = pass_down(*dev, irp);
        break;
    case pnp::kStop:
        // Runs before the request goes down, the reverse of a start, so that the streams end while
        // the lower stack still works. pnp_state stays 2, which lets PowerCallback go on serving
        // requests while the device is stopped.
        if (dev->pnp_state == 2)
            StopDevice(*dev, true);
        s = pass_down(*dev, irp);
        break;
    case pnp::kQueryStop:
        dev->stop_pending = true;
        s = pass_down(*dev, irp);
        break;
    case pnp::kCancelStop:
        dev->stop_pending = false;
        s = pass_down(*dev, irp);
        break;
    case pnp::kQueryCapabilities:
        if (irp.capabilities)
            irp.capabilities->silent_install = true;
        s = pass_down(*dev, irp);
        // The flag is set again because a lower driver may have rewritten the record on the way.
        // The copy kept here supplies the table that PowerCallback uses to turn a system state
        // into a device state.
        if (nt_success(s) && irp.capabilities) {
            irp.capabilities->surprise_removal_ok = true;
            irp.capabilities->silent_install = true;
            dev->capabilities = *irp.capabilities;
        }
        break;
    case pnp::kSurpriseRemoval:
        // Set to 0 before the teardown, so that PowerCallback refuses new requests and the removal
        // that follows does not stop the device a second time.
        dev->pnp_state = 0;
        dev->removed = true;
        StopDevice(*dev, false);
        s = pass_down(*dev, irp);
        break;
    default:
        s = pass_down(*dev, irp);
        break;
    }
    dev->io_count.release();
    return s;
}

// States are numbered one above their names, as in WDM: 1 is S0 or D0, and 4 is S3 or D3. A system
// request is turned into a device request, and that one comes back through the device branch,
// where device_power is updated.
NTSTATUS PowerCallback(DeviceObject& device, Irp& irp) {
    DeviceExtension* dev = extension_of(device);
    if (!dev || dev->pnp_state == 0)
        return STATUS_DELETE_PENDING;
    if (irp.minor == power::kQueryPower && irp.power_type == power::Type::System) {
        // These are S1 to S5, so the driver votes against sleep, hibernation and shutdown alike; a
        // query for the working state goes down.
        if (irp.power_state >= 2 && irp.power_state <= 6)
            return STATUS_NOT_SUPPORTED;
        return pass_down(*dev, irp);
    }
    if (irp.minor == power::kSetPower && irp.power_type == power::Type::System) {
        const NTSTATUS s = pass_down(*dev, irp);
        if (!nt_success(s))
            return s;
        dev->system_power = irp.power_state;
        // The table is indexed by system state. A state beyond its end gives 4, and an entry of 0
        // means unspecified, which becomes D0 for the working state and D3 otherwise: system state
        // 3 with an entry of 0 asks for device state 4.
        uint32_t state = irp.power_state < dev->capabilities.device_state.size()
                             ? dev->capabilities.device_state[irp.power_state]
                             : 4;
        if (state == 0)
            state = irp.power_state == 1 ? 1 : 4;
        return request_device_power(*dev->physical, state);
    }
    if (irp.minor == power::kSetPower && irp.power_type == power::Type::Device) {
        debug_output("HandleDeviceSetPower - begins\n");
        debug_printf("Set request for device power state D%X\nCurrent device power state D%X\n",
                     irp.power_state - 1, dev->device_power - 1);
        const NTSTATUS s = pass_down(*dev, irp);
        if (nt_success(s)) {
            // A smaller number means more power, so going from 4 to 1 takes the first branch.
            if (irp.power_state < dev->device_power)
                debug_output("Adding power to the device\n");
            else if (irp.power_state > dev->device_power)
                debug_output("Removing power from the device\n");
            else if (irp.power_state == 1)
                debug_output("A SetD0 request\n");
            // Recorded after the lower driver has agreed, so a refused request leaves the old
            // state in place.
            dev->device_power = irp.power_state;
            set_device_power_state(device, irp.power_state);
        }
        return s;
    }
    return pass_down(*dev, irp);
}

} // namespace

// Matches by pointer and does nothing when the semaphore was never put in the list.
void remove_wait_object(DeviceExtension& dev, const std::shared_ptr<Semaphore>& semaphore) {
    std::lock_guard lock(dev.wait_list_lock);
    std::erase(dev.wait_list, semaphore);
}

std::string trace_log_path() {
    const std::string fallback = platform::wdm::state_file_path("halvusb.log");
    // A setting that cannot be read must not stop a dump, so any standard exception falls back to
    // the default path.
    try {
        return platform::SettingsStore::user("halvusb").get_text("Trace", "LogFile", fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

void start_trace(DeviceExtension& dev) {
    std::lock_guard lock(dev.trace_lock);
    dev.trace_position = 0;
    dev.trace_wrapped = false;
    dev.trace_start = query_interrupt_time();
    dev.trace_enabled = true;
}

NTSTATUS dump_trace(DeviceExtension& dev) {
    {
        std::lock_guard lock(dev.trace_lock);
        dev.trace_enabled = false;
    }
    // The trace has no storage, so the file is written empty.
    TraceFile file(trace_log_path());
    // Tested first but returned last, so that tracing starts again whether or not the file could
    // be opened. The lock was given up earlier because start_trace takes it itself.
    const bool ok = file.is_open();
    start_trace(dev);
    return ok ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER_1;
}

NTSTATUS DriverEntry(DriverObject& driver) {
    // Has to exist before a device starts, since attach_host_controller does nothing without the
    // table.
    create_host_controller_table();
    driver.add_device = AddDeviceCallback;
    driver.unload = [](DriverObject&) { destroy_host_controller_table(); };
    driver.set(Major::Create, CreateCallback);
    driver.set(Major::Close, CloseCallback);
    driver.set(Major::Cleanup, CleanupCallback);
    driver.set(Major::Read, ReadWriteCallback);
    driver.set(Major::Write, ReadWriteCallback);
    driver.set(Major::DeviceControl, OnDeviceIoControl);
    driver.set(Major::SystemControl, SystemControlCallback);
    driver.set(Major::Pnp, ProcessPlugAndPlayIrpCallback);
    driver.set(Major::Power, PowerCallback);
    return STATUS_SUCCESS;
}

void install() {
    install_driver("halvusb", DriverEntry, {"USB\\VID_058B&PID_0242", "USB\\VID_04B4&PID_8613"});
}

} // namespace halvusb
