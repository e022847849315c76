// Device registry of the host: drivers, device stacks, interfaces, links and open handles, with
// the user-side calls that reach them.
#include "platform/wdm/host.h"
#include "platform/wdm/user.h"

#include "platform/debuglog.h"
#include "platform/dynload.h"
#include "platform/selecting_variables.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::wdm {

// Carries user calls to driver dispatch routines through one registry under a single mutex.
// Plugging in a device picks an installed driver by hardware id, lets it attach its own device
// object as the node's top, and sends the start request. A driver's registered and enabled
// interface gives the link that open_device resolves to that top device; ioctl and close_handle
// then build a request and dispatch it on the caller's thread. The registry mutex is released
// before such a dispatch, because drivers call back into functions here that take it.
class DeviceNode {
public:
    std::shared_ptr<BusDevice> bus;
    std::shared_ptr<DeviceObject> physical;
    std::shared_ptr<DeviceObject> top;
    std::mutex pnp; // PnP and power of one device are serialised
};

namespace {

struct InstalledDriver {
    std::unique_ptr<DriverObject> object;
    DriverEntry entry = nullptr;
    std::vector<std::string> hardware_ids;
    bool loaded = false;
};

struct InterfaceRecord {
    Guid interface_class;
    std::string link;
    DeviceObject* physical = nullptr;
    bool enabled = false;
};

// The close request reaches the driver only after every request on the handle has completed.
struct HandleRecord {
    // This reference keeps the device object alive for the open handle even after unplug has
    // dropped the node's own.
    std::shared_ptr<DeviceObject> device;
    std::unique_ptr<FileObject> file;
    std::mutex m;
    std::condition_variable idle;
    int in_flight = 0;
};

struct InFlight {
    HandleRecord& r;
    explicit InFlight(HandleRecord& record) : r(record) {
        std::lock_guard lock(r.m);
        ++r.in_flight;
    }
    ~InFlight() {
        std::lock_guard lock(r.m);
        if (--r.in_flight == 0)
            r.idle.notify_all();
    }
};

// Errors return no data; success, informational and warning statuses do.
bool returns_data(NTSTATUS s) {
    // The top two bits are the severity, and 3 means error. STATUS_BUFFER_OVERFLOW (0x80000005)
    // gives 2, so its partial data still reaches the caller although nt_success calls it a
    // failure; STATUS_INVALID_PARAMETER (0xC000000D) gives 3 and returns nothing.
    return (static_cast<uint32_t>(s) >> 30) != 3;
}

struct Registry {
    std::mutex m;
    std::vector<InstalledDriver> drivers;
    std::vector<std::shared_ptr<DeviceNode>> nodes;
    std::vector<InterfaceRecord> interfaces;
    std::map<std::string, std::string> links; // lower-case link -> target
    std::map<Handle, std::shared_ptr<HandleRecord>> handles;
    // Weak entries let attach_device turn a plain device reference back into a shared owner
    // without the registry itself keeping the device alive.
    std::map<const DeviceObject*, std::weak_ptr<DeviceObject>> created;
    Handle next_handle = 0x100;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void*& simulated_machine() {
    static void* machine = nullptr;
    return machine;
}

thread_local uint32_t t_last_error = 0;
thread_local NTSTATUS t_last_status = STATUS_SUCCESS;
thread_local int t_priority_boost = 0;

void fail(NTSTATUS s) {
    t_last_status = s;
    t_last_error = win32_error(s);
}

NTSTATUS dispatch(DeviceObject& device, Irp& irp) {
    DispatchRoutine routine =
        device.driver ? device.driver->dispatch[static_cast<size_t>(irp.major)] : nullptr;
    if (!routine) {
        // A driver without routines for these three can still be opened and closed; other requests
        // it has no routine for are refused.
        if (irp.major == Major::Create || irp.major == Major::Close || irp.major == Major::Cleanup)
            return STATUS_SUCCESS;
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    return routine(device, irp);
}

std::shared_ptr<DeviceNode> node_of_physical(Registry& r, const DeviceObject* physical) {
    for (const auto& n : r.nodes)
        if (n->physical.get() == physical)
            return n;
    return nullptr;
}

// VZ_USB2_SIMULATED=n: the simulated machine with n boards is loaded before the first look at
// the devices, so that every program sees them without making them itself.
void boot_simulated_boards() {
    static std::once_flag once;
    // The outcome of the first call stands for the whole process: after a failed load or a count
    // of 0, later calls do not try again.
    std::call_once(once, [] {
        const SimulatedBoardsRequest asked = simulated_boards_requested();
        if (!asked.problem.empty())
            std::fprintf(stderr, "%s; no simulated boards\n", asked.problem.c_str());
        if (asked.count == 0)
            return;
        auto* module = dynload::load_library("usb2sim.so");
        if (!module) {
            debug_printf("wdm: no simulated boards: %s\n", dynload::last_error().c_str());
            return;
        }
        using Boot = void* (*)(uint32_t);
        if (auto boot = dynload::get_function<Boot>(module, "vz_usb2sim_boot"))
            simulated_machine() = boot(asked.count);
        else
            debug_printf("wdm: no simulated boards: %s\n", dynload::last_error().c_str());
    });
}

} // namespace

SimulatedBoardsRequest simulated_boards_requested() {
    platform::Selection asked = platform::read_selecting_variable("VZ_USB2_SIMULATED");
    return {asked.value.value_or(0), std::move(asked.problem)};
}

void* simulated_machine_booted() {
    boot_simulated_boards();
    return simulated_machine();
}

void install_driver(std::string_view name, DriverEntry entry, std::vector<std::string> ids) {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    // A second install under the same name is ignored, so the first entry routine and its hardware
    // ids stay in force.
    for (const auto& d : r.drivers)
        if (d.object->name == name)
            return;
    InstalledDriver d;
    d.object = std::make_unique<DriverObject>();
    d.object->name = std::string(name);
    d.entry = entry;
    for (auto& id : ids)
        d.hardware_ids.push_back(lower(id));
    r.drivers.push_back(std::move(d));
}

std::shared_ptr<DeviceNode> plug_in(std::shared_ptr<BusDevice> device) {
    Registry& r = registry();
    DriverObject* driver = nullptr;
    auto node = std::make_shared<DeviceNode>();
    node->bus = device;
    node->physical = std::make_shared<DeviceObject>();
    // A plain pointer is enough here, because the node holds the shared owner of the bus device
    // next to it.
    node->physical->bus = device.get();
    node->physical->initializing = false;
    {
        std::lock_guard lock(r.m);
        const std::string id = lower(device->hardware_id());
        for (auto& d : r.drivers) {
            if (std::find(d.hardware_ids.begin(), d.hardware_ids.end(), id) == d.hardware_ids.end())
                continue;
            // The entry routine runs at the first matching device and is not repeated after it
            // succeeds; a failure leaves loaded false, so the next plug-in tries again. It runs
            // with the registry mutex held and must not call functions here that take it, such as
            // create_device or create_symbolic_link.
            if (!d.loaded) {
                if (!nt_success(d.entry(*d.object)))
                    return nullptr;
                d.loaded = true;
            }
            driver = d.object.get();
            break;
        }
        if (!driver)
            return nullptr;
        // The node has to be listed before add_device runs, because attach_device finds it by its
        // physical device and returns null otherwise.
        r.nodes.push_back(node);
    }
    // Held from add_device through the start request, so a removal or power request sent from
    // another thread waits until the start has been handled.
    std::lock_guard pnp(node->pnp);
    if (!driver->add_device || !nt_success(driver->add_device(*driver, *node->physical))) {
        std::lock_guard lock(r.m);
        std::erase(r.nodes, node);
        return nullptr;
    }
    Irp start;
    start.major = Major::Pnp;
    start.minor = pnp::kStart;
    if (node->top)
        dispatch(*node->top, start);
    return node;
}

NTSTATUS send_pnp(DeviceNode& node, uint8_t minor, DeviceCapabilities* caps) {
    std::lock_guard pnp(node.pnp);
    // The copy keeps the top device alive for the whole dispatch without holding the registry
    // mutex. The pnp mutex stays held, so the driver's handler must not call send_pnp or
    // send_power for the same node, which would block on itself.
    std::shared_ptr<DeviceObject> top;
    {
        std::lock_guard lock(registry().m);
        top = node.top;
    }
    if (!top)
        return STATUS_DELETE_PENDING;
    Irp irp;
    irp.major = Major::Pnp;
    irp.minor = minor;
    DeviceCapabilities local;
    // A caller that passes no capabilities gets a scratch structure, so the driver can fill the
    // field without testing it for null.
    irp.capabilities = caps ? caps : &local;
    return dispatch(*top, irp);
}

NTSTATUS send_power(DeviceNode& node, uint8_t minor, power::Type type, uint32_t state) {
    std::lock_guard pnp(node.pnp);
    std::shared_ptr<DeviceObject> top;
    {
        std::lock_guard lock(registry().m);
        top = node.top;
    }
    if (!top)
        return STATUS_DELETE_PENDING;
    Irp irp;
    irp.major = Major::Power;
    irp.minor = minor;
    irp.power_type = type;
    irp.power_state = state;
    return dispatch(*top, irp);
}

void unplug(const std::shared_ptr<DeviceNode>& node, bool surprise) {
    if (!node)
        return;
    if (surprise)
        send_pnp(*node, pnp::kSurpriseRemoval);
    // Removal is sent while the interface records still exist, so the driver can still disable its
    // interface by link while handling it. Afterwards the records go, and later opens of those
    // links fail.
    send_pnp(*node, pnp::kRemove);
    Registry& r = registry();
    std::lock_guard lock(r.m);
    std::erase_if(r.interfaces,
                  [&](const InterfaceRecord& i) { return i.physical == node->physical.get(); });
    // From here send_pnp and send_power on this node answer STATUS_DELETE_PENDING.
    node->top.reset();
    std::erase(r.nodes, node);
}

std::shared_ptr<DeviceObject> top_device(DeviceNode& node) {
    std::lock_guard lock(registry().m);
    return node.top;
}

// The caller receives the owning pointer and must keep it until attach_device has made the node an
// owner too, since the registry's entry is weak. Expired entries are swept on each creation, so
// the table does not grow with devices long gone.
std::shared_ptr<DeviceObject> create_device(DriverObject& driver, std::shared_ptr<void> extension) {
    auto device = std::make_shared<DeviceObject>();
    device->driver = &driver;
    device->extension = std::move(extension);
    std::lock_guard lock(registry().m);
    std::erase_if(registry().created, [](const auto& e) { return e.second.expired(); });
    registry().created[device.get()] = device;
    return device;
}

// Sets a flag and frees nothing: the object lives until the last shared owner, such as an open
// handle, lets go.
void delete_device(DeviceObject& device) {
    device.deleted = true;
}

DeviceObject* attach_device(DeviceObject& device, DeviceObject& physical) {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    auto node = node_of_physical(r, &physical);
    if (!node)
        return nullptr;
    // The new device goes above the current top, or directly above the physical device when it is
    // the first. The returned pointer is the one a driver passes to call_lower.
    DeviceObject* below = node->top ? node->top.get() : node->physical.get();
    device.attached = below;
    // The node keeps the device alive as the top of its stack.
    auto it = r.created.find(&device);
    if (it != r.created.end())
        node->top = it->second.lock();
    return below;
}

void detach_device(DeviceObject& device) {
    device.attached = nullptr;
}

// The bus is tried first because the physical device at the bottom has a bus but no driver. A
// device with neither accepts the request as a success.
NTSTATUS call_lower(DeviceObject& lower, Irp& irp) {
    if (lower.bus)
        return lower.bus->handle(irp);
    if (lower.driver)
        return dispatch(lower, irp);
    return STATUS_SUCCESS;
}

usb::Stack* usb_stack(DeviceObject& lower) {
    DeviceObject* d = &lower;
    // Walks down the attached chain to the first device with a bus, so the search may start at any
    // level; a chain that ends without one yields null.
    while (d && !d->bus)
        d = d->attached;
    return d ? d->bus->usb() : nullptr;
}

NTSTATUS register_device_interface(DeviceObject& physical, const Guid& cls, std::string* link) {
    if (!physical.bus)
        return STATUS_INVALID_PARAMETER;
    const std::string name = "\\\\?\\" + physical.bus->instance_path() + "#" + guid_text(cls);
    Registry& r = registry();
    std::lock_guard lock(r.m);
    auto it = std::find_if(r.interfaces.begin(), r.interfaces.end(),
                           [&](const InterfaceRecord& i) { return lower(i.link) == lower(name); });
    // A new interface starts disabled and stays out of interface_paths and open_device until its
    // state is set. Registering the same one again keeps the existing record and its enabled
    // state.
    if (it == r.interfaces.end())
        r.interfaces.push_back({cls, name, &physical, false});
    if (link)
        *link = name;
    return STATUS_SUCCESS;
}

NTSTATUS set_device_interface_state(const std::string& link, bool enable) {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    for (auto& i : r.interfaces)
        if (i.link == link) {
            i.enabled = enable;
            return STATUS_SUCCESS;
        }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

void set_device_power_state(DeviceObject&, uint32_t) {}

// Does not take the node's pnp mutex, so a driver can call it while handling a PnP or power
// request for the same device, where send_power would block.
NTSTATUS request_device_power(DeviceObject& physical, uint32_t device_state) {
    std::shared_ptr<DeviceObject> top;
    {
        Registry& r = registry();
        std::lock_guard lock(r.m);
        auto node = node_of_physical(r, &physical);
        if (!node || !node->top)
            return STATUS_DELETE_PENDING;
        top = node->top;
    }
    Irp irp;
    irp.major = Major::Power;
    irp.minor = power::kSetPower;
    irp.power_type = power::Type::Device;
    irp.power_state = device_state;
    return dispatch(*top, irp);
}

void create_symbolic_link(std::string_view link, std::string_view target) {
    std::lock_guard lock(registry().m);
    registry().links[lower(link)] = std::string(target);
}

void delete_symbolic_link(std::string_view link) {
    std::lock_guard lock(registry().m);
    registry().links.erase(lower(link));
}

int last_priority_boost() {
    return t_priority_boost;
}

std::vector<std::string> interface_paths(const Guid& cls) {
    boot_simulated_boards();
    std::lock_guard lock(registry().m);
    std::vector<std::string> out;
    for (const auto& i : registry().interfaces)
        if (i.enabled && i.interface_class == cls)
            out.push_back(i.link);
    return out;
}

Handle open_device(std::string_view name) {
    boot_simulated_boards();
    Registry& r = registry();
    std::shared_ptr<DeviceObject> device;
    std::string rest;
    {
        std::lock_guard lock(r.m);
        std::string wanted = lower(name);
        // A link stands for its target: replace the longest link that begins the name.
        size_t best = 0;
        std::string target;
        for (const auto& [link, to] : r.links)
            if (wanted.compare(0, link.size(), link) == 0 && link.size() > best) {
                best = link.size();
                target = to;
            }
        // With a link \\.\x to target T, the name \\.\x\STDUSB becomes T\STDUSB. Matching uses the
        // lower-case copy, but the remainder is cut from the original, so its letter case reaches
        // the driver unchanged.
        std::string full = best ? target + std::string(name.substr(best)) : std::string(name);
        wanted = lower(full);
        const InterfaceRecord* hit = nullptr;
        for (const auto& i : r.interfaces) {
            const std::string l = lower(i.link);
            // The match must end at the end of the name or at a backslash; otherwise a link ending
            // in 1 would also match a longer path ending in 10.
            if (i.enabled && wanted.compare(0, l.size(), l) == 0 &&
                (wanted.size() == l.size() || wanted[l.size()] == '\\'))
                hit = &i;
        }
        if (hit) {
            auto node = node_of_physical(r, hit->physical);
            if (node && node->top)
                device = node->top;
            // What follows the interface link, such as \STDUSB, becomes the file name the driver
            // sees; it is empty when the bare path was opened.
            rest = full.substr(hit->link.size());
        }
    }
    if (!device) {
        fail(STATUS_OBJECT_NAME_NOT_FOUND);
        return kInvalidHandle;
    }
    auto record = std::make_shared<HandleRecord>();
    record->device = device;
    record->file = std::make_unique<FileObject>();
    record->file->file_name = rest;
    Irp irp;
    irp.major = Major::Create;
    irp.file = record->file.get();
    const NTSTATUS s = dispatch(*device, irp);
    // The handle is published only after the driver accepts the create request. A refused open
    // therefore leaves no table entry, and no cleanup or close request follows it.
    if (!nt_success(s)) {
        fail(s);
        return kInvalidHandle;
    }
    std::lock_guard lock(r.m);
    const Handle h = r.next_handle;
    r.next_handle += 4;
    r.handles[h] = std::move(record);
    return h;
}

IoStatus ioctl(Handle handle, uint32_t code, const void* in, uint32_t in_length, void* out,
               uint32_t out_length, uint32_t* returned) {
    if (returned)
        *returned = 0;
    std::shared_ptr<HandleRecord> record;
    {
        std::lock_guard lock(registry().m);
        auto it = registry().handles.find(handle);
        if (it != registry().handles.end())
            record = it->second;
    }
    IoStatus result;
    if (!record) {
        result.status = STATUS_INVALID_HANDLE;
        result.win32 = win32_error(result.status);
        fail(result.status);
        return result;
    }
    // This holds a plain reference to the record, so it must be declared after the shared pointer
    // in order to be destroyed first.
    InFlight in_flight(*record);
    Irp irp;
    irp.major = Major::DeviceControl;
    irp.file = record->file.get();
    irp.code = code;
    irp.in_length = in ? in_length : 0;
    irp.out_length = out ? out_length : 0;
    // The low two bits of the code choose how buffers travel: 0 copies input and output through
    // one system buffer, 3 passes both caller pointers untouched, and 1 and 2 copy the input but
    // give the driver the output buffer directly.
    const uint32_t method = code & 3;
    if (method == 0) {
        // One buffer serves both directions, so it takes the larger size: 8 bytes in and 64 out
        // give 64 bytes, the first 8 filled from the input and the rest zero. Output the driver
        // writes there replaces the input.
        irp.system_buffer.assign(std::max(irp.in_length, irp.out_length), 0);
        if (irp.in_length)
            std::memcpy(irp.system_buffer.data(), in, irp.in_length);
    } else if (method == 3) {
        irp.type3_input = static_cast<const uint8_t*>(in);
        irp.mdl_address = static_cast<uint8_t*>(out);
    } else {
        irp.system_buffer.assign(irp.in_length, 0);
        if (irp.in_length)
            std::memcpy(irp.system_buffer.data(), in, irp.in_length);
        irp.mdl_address = irp.out_length ? static_cast<uint8_t*>(out) : nullptr;
    }
    result.status = dispatch(*record->device, irp);
    result.win32 = win32_error(result.status);
    t_priority_boost = irp.priority_boost;
    // Caps the driver's count at the caller's buffer: 100 reported for a 64-byte buffer copies and
    // returns 64.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(irp.information, irp.out_length));
    if (method == 0 && n && returns_data(result.status))
        std::memcpy(out, irp.system_buffer.data(), n);
    if (returned && returns_data(result.status))
        *returned = n;
    if (!result.ok())
        fail(result.status);
    return result;
}

NTSTATUS close_handle(Handle handle) {
    std::shared_ptr<HandleRecord> record;
    {
        std::lock_guard lock(registry().m);
        auto it = registry().handles.find(handle);
        if (it == registry().handles.end()) {
            fail(STATUS_INVALID_HANDLE);
            return STATUS_INVALID_HANDLE;
        }
        record = it->second;
        // Once the entry is gone, a later ioctl or a second close on this handle gets
        // STATUS_INVALID_HANDLE, while the local shared pointer keeps the record usable for the
        // steps below.
        registry().handles.erase(it);
    }
    Irp cleanup;
    cleanup.major = Major::Cleanup;
    cleanup.file = record->file.get();
    // Cleanup goes out before the wait, which gives the driver the chance to finish requests it is
    // still holding; waiting first could block forever on them.
    dispatch(*record->device, cleanup);
    {
        std::unique_lock lock(record->m);
        record->idle.wait(lock, [&] { return record->in_flight == 0; });
    }
    Irp close;
    close.major = Major::Close;
    close.file = record->file.get();
    const NTSTATUS s = dispatch(*record->device, close);
    // The handle is already gone at this point, so a failed close is reported but cannot be
    // retried.
    if (!nt_success(s))
        fail(s);
    return s;
}

uint32_t last_error() {
    return t_last_error;
}

NTSTATUS last_status() {
    return t_last_status;
}

} // namespace platform::wdm
