#pragma once
// The driver side of the host: driver and device objects, requests (IRPs), dispatch, passing a
// request to the lower device, device interfaces and the power manager's few calls.
//
// Requests are dispatched synchronously in the caller's thread; a dispatch routine returns the
// request's final status and sets its information field. Several requests may be dispatched at
// once on different threads.
#include "platform/export.h"
#include "platform/wdm/guid.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/usb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::wdm {

enum class Major : uint8_t {
    Create,
    Close,
    Cleanup,
    Read,
    Write,
    DeviceControl,
    SystemControl,
    Pnp,
    Power,
    Count
};

namespace pnp {
constexpr uint8_t kStart = 0, kQueryRemove = 1, kRemove = 2, kCancelRemove = 3, kStop = 4,
                  kQueryStop = 5, kCancelStop = 6, kQueryCapabilities = 9, kSurpriseRemoval = 0x17;
}
namespace power {
constexpr uint8_t kWaitWake = 0, kPowerSequence = 1, kSetPower = 2, kQueryPower = 3;
enum class Type { System, Device };
// System states: 1 working, 2-4 sleeping, 5 hibernate, 6 shutdown. Device states: 1 (D0) to 4 (D3).
} // namespace power

struct DeviceCapabilities {
    bool surprise_removal_ok = false;
    bool silent_install = false;
    std::array<uint8_t, 7> device_state{}; // per system state 0 to 6
};

struct FileObject {
    std::string file_name;   // the part of the opened name below the device
    void* context = nullptr; // the driver's per-handle state
};

struct Irp {
    Major major = Major::DeviceControl;
    uint8_t minor = 0;
    FileObject* file = nullptr;
    // Device control.
    uint32_t code = 0;
    uint32_t in_length = 0;
    uint32_t out_length = 0;
    std::vector<uint8_t> system_buffer; // buffered method: input, overwritten by the output
    uint8_t* mdl_address = nullptr;     // direct method: the caller's output buffer itself
    const uint8_t* type3_input = nullptr;
    // Read and write.
    uint32_t length = 0;
    // Power.
    power::Type power_type = power::Type::System;
    uint32_t power_state = 0;
    // Query capabilities.
    DeviceCapabilities* capabilities = nullptr;

    NTSTATUS status = STATUS_SUCCESS;
    uint64_t information = 0;
    int priority_boost = 0;
};

class DeviceObject;
struct DriverObject;
using DispatchRoutine = NTSTATUS (*)(DeviceObject& device, Irp& irp);
using AddDeviceRoutine = NTSTATUS (*)(DriverObject& driver, DeviceObject& physical);
using UnloadRoutine = void (*)(DriverObject& driver);
using DriverEntry = NTSTATUS (*)(DriverObject& driver);

struct DriverObject {
    std::string name;
    std::array<DispatchRoutine, static_cast<size_t>(Major::Count)> dispatch{};
    AddDeviceRoutine add_device = nullptr;
    UnloadRoutine unload = nullptr;
    void* context = nullptr;
    void set(Major m, DispatchRoutine r) { dispatch[static_cast<size_t>(m)] = r; }
};

// What a bus offers for each device it reports: the lower end of the device's stack.
class VZ_EXPORT BusDevice {
public:
    virtual ~BusDevice() = default;
    virtual std::string hardware_id() const = 0;   // "USB\VID_058B&PID_0242"
    virtual std::string instance_path() const = 0; // "usb#vid_058b&pid_0242#<serial>"
    virtual usb::Stack* usb() = 0;
    // PnP and power requests the function driver passes down.
    virtual NTSTATUS handle(Irp& irp) = 0;
};

class VZ_EXPORT DeviceObject {
public:
    DriverObject* driver = nullptr;   // null for a bus's physical device object
    std::shared_ptr<void> extension;  // the driver's device extension
    BusDevice* bus = nullptr;         // set on the physical device object
    DeviceObject* attached = nullptr; // the device below, once attached
    bool deleted = false;
    bool direct_io = false;
    bool power_pageable = false;
    bool initializing = true;

    template <class T>
    T* extension_as() const {
        return static_cast<T*>(extension.get());
    }
};

// Creates an unnamed device object of the driver, owning `extension`.
VZ_EXPORT std::shared_ptr<DeviceObject> create_device(DriverObject& driver,
                                                      std::shared_ptr<void> extension);
// Marks it deleted; it stays alive while handles still refer to it.
VZ_EXPORT void delete_device(DeviceObject& device);
// Attaches `device` above `physical`; returns the device now directly below.
VZ_EXPORT DeviceObject* attach_device(DeviceObject& device, DeviceObject& physical);
VZ_EXPORT void detach_device(DeviceObject& device);
// Passes a request to the device below (the bus handles PnP and power of its devices).
VZ_EXPORT NTSTATUS call_lower(DeviceObject& lower, Irp& irp);
// The USB stack of the bus device at the bottom of the stack `lower` belongs to.
VZ_EXPORT usb::Stack* usb_stack(DeviceObject& lower);

// Device interfaces: registered for a physical device, enabled while the device runs.
VZ_EXPORT NTSTATUS register_device_interface(DeviceObject& physical, const Guid& interface_class,
                                             std::string* link);
VZ_EXPORT NTSTATUS set_device_interface_state(const std::string& link, bool enable);

// The power manager: the device's new power state, and a device power request sent to the top
// of the device's own stack (completed before it returns).
VZ_EXPORT void set_device_power_state(DeviceObject& device, uint32_t device_state);
VZ_EXPORT NTSTATUS request_device_power(DeviceObject& physical, uint32_t device_state);

} // namespace platform::wdm
