// The device object: connection by address or identity, its features and the layer's link
// parameters, registers, stream destination, event sinks, and link loss with recovery.
#include "addresses.h"
#include "device_impl.h"
#include "genicam_parameters.h"
#include "parameter_array.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/gige/gvcp.h"
#include "platform/threadname.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>

namespace gige = platform::gige;
using vazi::detail::DeviceLink;
using vazi::detail::from_status;
using vazi::detail::LocalParameters;

// Opens GigE Vision and USB3 Vision devices, keeps the connection in a shared DeviceLink, and
// gives access to features, registers and events through it. Connect opens the core device,
// records its addresses in the link, and calls attach(), which publishes the core, opens the event
// channel for GigE and starts a worker thread. A lost connection is reported through a LossNotice
// to post_loss(), which wakes the worker; that tells the sinks and, if recovery is enabled, tries
// to reopen the device. detach() undoes this, stopping the worker first so that it cannot reopen
// what is being closed.
PvDeviceEventSink::~PvDeviceEventSink() = default;
// The empty bodies let a sink override just the notifications it wants.
void PvDeviceEventSink::OnLinkDisconnected(PvDevice*) {}
void PvDeviceEventSink::OnLinkReconnected(PvDevice*) {}
void PvDeviceEventSink::OnEvent(PvDevice*, std::uint16_t, std::uint16_t, std::uint64_t,
                                std::uint64_t, const void*, std::uint32_t) {}
void PvDeviceEventSink::OnEventGenICam(PvDevice*, std::uint16_t, std::uint64_t, std::uint64_t,
                                       PvGenParameterList*) {}

namespace {

constexpr std::uint32_t kMacHighRegister = 0x0008;
constexpr std::uint32_t kMacLowRegister = 0x000C;
constexpr std::uint32_t kStreamPortRegister = 0x0D00;
constexpr std::uint32_t kStreamPacketSizeRegister = 0x0D04;
constexpr std::uint32_t kStreamAddressRegister = 0x0D18;
constexpr std::uint32_t kHeartbeatTimeoutRegister = 0x0938;
// Distance between the registers of neighbouring stream channels: channel 2 has its port register
// at 0x0D00 + 2 * 0x40 = 0x0D80.
constexpr std::uint32_t kStreamChannelStride = 0x40;
// How long a recovery attempt listens for the device at another address.
constexpr std::uint32_t kRediscoveryMs = 200;

// Where a GigE Vision device's description is: "Local:<file name>;<address>;<length>" (hexadecimal
// address and length) in the first URL register.
constexpr std::uint32_t kFirstUrlRegister = 0x0200;
constexpr std::uint32_t kUrlBytes = 512;
// A description larger than this is refused whatever the register claims.
constexpr std::uint64_t kMaxDescriptionBytes = 16u << 20;

struct DescriptionUrl {
    std::string file;
    std::uint64_t address = 0, length = 0;
};

// "Local:cam.zip;1A000;2F00" gives the file cam.zip, address 0x1A000 (106496) and length 0x2F00
// (12032). Text that does not fit this form gives nullopt.
std::optional<DescriptionUrl> parse_local_url(const std::string& url) {
    constexpr const char* kLocal = "local:";
    // The prefix is compared in lower case, so "Local:" and "LOCAL:" both match.
    if (url.size() < 6 || vazi::detail::lower(url.substr(0, 6)) != kLocal)
        return std::nullopt;
    // Without a first semicolon, first + 1 wraps to 0 and the second search is meaningless, but
    // the check of `first` below refuses the text anyway.
    const auto first = url.find(';', 6), second = url.find(';', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return std::nullopt;
    DescriptionUrl u;
    u.file = url.substr(6, first - 6);
    try {
        std::size_t used = 0;
        const std::string address = url.substr(first + 1, second - first - 1);
        const std::string length = url.substr(second + 1);
        u.address = std::stoull(address, &used, 16);
        // stoull stops at the first character that is no hexadecimal digit, so the count must
        // reach the end: "2F00xyz" is refused instead of being read as 2F00.
        if (used != address.size())
            return std::nullopt;
        u.length = std::stoull(length, &used, 16);
        if (used != length.size())
            return std::nullopt;
    } catch (const std::exception&) {
        // stoull throws for an empty field and for a number beyond 64 bits.
        return std::nullopt;
    }
    // The name must be a plain file name without directories, as GetDefaultGenICamXMLFilename
    // hands it on to callers.
    if (u.file.empty() || u.file.find_first_of("/\\") != std::string::npos)
        return std::nullopt;
    return u;
}

// Nullopt can mean a failed read or a register that names no local file; `status` lets the caller
// tell them apart, being ok in the second case.
std::optional<DescriptionUrl> read_local_url(const DeviceLink& link, gige::Device& d,
                                             gige::Status* status = nullptr) {
    std::string url(kUrlBytes, '\0');
    const gige::Status s = link.noted(d, d.read_memory(kFirstUrlRegister, kUrlBytes, url.data()));
    if (status != nullptr)
        *status = s;
    if (s != gige::status::ok)
        return std::nullopt;
    // The register is padded to its full size, so the text is cut at the first zero byte; if there
    // is none, the string's own terminator ends the search after 512 bytes.
    url.resize(std::strlen(url.c_str()));
    return parse_local_url(url);
}

// The callbacks hold the link weakly and so do not keep it alive; once it is gone the readers
// return 0 or an empty string.
std::shared_ptr<LocalParameters> communication_parameters(std::weak_ptr<DeviceLink> weak) {
    auto p = std::make_shared<LocalParameters>();
    // The device's heartbeat time-out, which the core measures its silence by; a change goes to
    // the connected device at once.
    p->add_integer("DefaultHeartbeatTimeout", 3000, 500, 65535000,
                   [weak](std::int64_t ms) {
                       // The camera drops its controller after its own time-out: both hold
                       // the same one.
                       if (auto link = weak.lock())
                           if (auto core = link->current(); core && core->is_gige()) {
                               // Without a connected core the new value is just kept, and
                               // PvDeviceGEV::Connect applies it later.
                               core->set_heartbeat_timeout(static_cast<std::uint32_t>(ms));
                               core->write_register(kHeartbeatTimeoutRegister,
                                                    static_cast<std::uint32_t>(ms));
                           }
                       return PvResult();
                   })
        .add_integer("HeartbeatInterval", 1000, 100, 65535000)
        .add_integer("AnswerTimeout", 1000, 10, 60000)
        .add_integer("CommandRetryCount", 3, 0, 100)
        .add_boolean("LinkRecoveryEnabled", false)
        .add_integer("LinkRecoveryAttempts", 10, 1, 1000)
        .add_integer("LinkRecoveryInterval", 1000, 10, 600000)
        .add_boolean("AutoNegotiation", true)
        .add_integer("DefaultPacketSize", 1476, 576, 16000)
        .add_integer_reader("IPAddress",
                            [weak] {
                                auto link = weak.lock();
                                return link != nullptr ? std::int64_t{ntohl(link->camera_ip)} : 0;
                            })
        .add_string_reader("DeviceGUID", [weak] {
            auto link = weak.lock();
            return link != nullptr ? link->usb_id : std::string();
        });
    p->tooltip("LinkRecoveryEnabled", "Reopen the device when its link was lost");
    return p;
}

// The MAC address a GigE Vision device reports in its bootstrap registers.
std::string read_mac(gige::Device& device) {
    // The high register holds the first two bytes in its lower half, the low register the other
    // four. High 0x00000011 and low 0x22334455 give the bytes 00 11 22 33 44 55. If either read
    // fails the text is empty.
    std::uint32_t high = 0, low = 0;
    if (device.read_register(kMacHighRegister, high) != gige::status::ok ||
        device.read_register(kMacLowRegister, low) != gige::status::ok)
        return {};
    const std::array<std::uint8_t, 6> mac = {
        static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high),
        static_cast<std::uint8_t>(low >> 24), static_cast<std::uint8_t>(low >> 16),
        static_cast<std::uint8_t>(low >> 8),  static_cast<std::uint8_t>(low)};
    return vazi::detail::mac_text(mac);
}

} // namespace

namespace {
// Hands a loss on to the device object while it lives, from whichever thread found it.
std::function<void()> loss_reporter(std::weak_ptr<vazi::detail::LossNotice> weak) {
    // The callback may outlive the device object, so it holds the notice weakly instead of
    // pointing at the object.
    return [weak] {
        if (auto n = weak.lock()) {
            // Held during post_loss(), so the destructor, which takes the same mutex to clear the
            // owner, waits for a report in progress.
            std::lock_guard lock(n->mutex);
            if (n->owner != nullptr)
                n->owner->post_loss();
        }
    };
}
} // namespace

// comm is built from link, so link has to be declared before it in the class: members are
// initialised in the order of their declaration.
PvDevice::Impl::Impl(PvDevice& device, PvDeviceType kind)
    : self(device), type(kind), link(std::make_shared<DeviceLink>()),
      comm(communication_parameters(link)), notice(std::make_shared<vazi::detail::LossNotice>()) {
    link->gige = kind == PvDeviceTypeGEV;
    // Losses noticed by requests through the link and those noticed by the core end up in the same
    // post_loss().
    link->report_loss = loss_reporter(notice);
    parameters = vazi::detail::make_array(std::make_shared<vazi::detail::GenicamParameters>(link));
    comm_array = vazi::detail::make_array(comm);
    // Until this is set, a report finds no owner and is dropped.
    notice->owner = this;
}

// The owner is cleared before anything is taken down; from then on a late report does nothing.
PvDevice::Impl::~Impl() {
    {
        std::lock_guard lock(notice->mutex);
        notice->owner = nullptr;
    }
    detach();
}

// Used for a first connection and, from the worker thread, after a recovery. The addresses in the
// link must be set beforehand, as the event channel is opened with them.
void PvDevice::Impl::attach(std::shared_ptr<gige::Device> core) {
    // Installed before the core is published, so that a loss right after connecting is not missed.
    core->set_control_lost_handler(loss_reporter(notice));
    {
        // Core and flag change under one lock, so whoever holds the mutex sees both or neither.
        std::unique_lock lock(link->mutex);
        link->core = std::move(core);
        link->connected = true;
    }
    vazi::detail::register_link(link);
    if (link->gige) {
        // `core` was moved into the link above, so the device is fetched from there.
        std::shared_ptr<gige::Device> device = link->current();
        std::lock_guard lock(events_mutex);
        // The old channel is closed before a new one opens, which matters on recovery, when one
        // may still be there.
        events.reset();
        if (device)
            events = vazi::detail::MessageChannel::open(
                *device, link->camera_ip, link->host_ip,
                [this](const vazi::detail::DeviceEvent& e) { deliver_event(e); });
    }
    std::lock_guard lock(worker_mutex);
    // After a recovery this runs on the worker itself, which is still joinable, so no second
    // thread is started. A new thread begins with both flags cleared.
    if (!worker.joinable()) {
        stop = false;
        loss_pending = false;
        worker = std::thread([this] { run(); });
    }
}

// Can be called repeatedly, as by Disconnect and then the destructor: with no worker, channel or
// core left, the steps have nothing to do.
void PvDevice::Impl::detach() {
    {
        std::lock_guard lock(worker_mutex);
        stop = true;
    }
    // Wakes the worker from its wait for a loss and also from the pause between recovery attempts.
    worker_cv.notify_all();
    // A thread cannot join itself, so the worker's own call takes the other path.
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach(); // a sink disconnects from inside its notification
        else
            worker.join();
    }
    {
        std::lock_guard lock(events_mutex);
        // The channel's callback uses this object, so it is closed before the object can go away.
        events.reset();
    }
    vazi::detail::unregister_link(link.get());
    std::shared_ptr<gige::Device> old;
    {
        std::unique_lock lock(link->mutex);
        link->connected = false;
        // Moved out under the lock but released at the end of the function, so the core is not
        // destroyed here while the link's mutex is held.
        old = std::move(link->core);
    }
    if (old)
        old->set_control_lost_handler({});
}

// Each sink gets the event twice, once as raw bytes and once as a parameter list. The list exists
// only for an event with data; otherwise sinks receive a null list.
void PvDevice::Impl::deliver_event(const vazi::detail::DeviceEvent& e) {
    std::unique_ptr<PvGenParameterArray> list;
    if (e.has_data) {
        auto p = std::make_shared<LocalParameters>();
        // The register reader below captures its own copy, so it does not depend on the event's
        // lifetime.
        const std::vector<std::uint8_t> data = e.data;
        // Makes a reader that returns a fixed number, as the values of an event do not change.
        const auto value = [](std::int64_t v) { return [v] { return v; }; };
        p->add_integer_reader("EventID", value(e.id))
            .add_integer_reader("EventChannel", value(e.channel))
            .add_integer_reader("EventBlockID", value(e.block_id))
            .add_integer_reader("EventTimestamp", value(static_cast<std::int64_t>(e.timestamp)))
            .add_integer_reader("EventDataLength", value(static_cast<std::int64_t>(data.size())))
            .add_register("EventData", [data] { return data; });
        list = vazi::detail::make_array(p);
    }
    // Held during the calls, so UnregisterEventSink from another thread returns only after a
    // delivery in progress has ended.
    std::lock_guard lock(sinks_mutex);
    for (PvDeviceEventSink* sink : sinks) {
        // Bytes and list belong to this delivery; a sink that needs them later must copy them.
        sink->OnEvent(&self, e.id, e.channel, e.block_id, e.timestamp,
                      e.data.empty() ? nullptr : e.data.data(),
                      static_cast<std::uint32_t>(e.data.size()));
        sink->OnEventGenICam(&self, e.id, e.channel, e.timestamp, list.get());
    }
}

// Only sets a flag, since it runs on whichever thread found the loss, and that thread must not be
// held up by notifications or reconnecting. Several reports before the worker wakes count as one.
void PvDevice::Impl::post_loss() {
    {
        std::lock_guard lock(worker_mutex);
        // Once detach() has begun, a loss is of no interest.
        if (stop)
            return;
        loss_pending = true;
    }
    worker_cv.notify_all();
}

void PvDevice::Impl::run() {
    platform::set_current_thread_name("vazi-link");
    std::unique_lock lock(worker_mutex);
    for (;;) {
        // The condition is checked before sleeping, so a loss posted before the worker got here is
        // not missed.
        worker_cv.wait(lock, [&] { return stop || loss_pending; });
        if (stop)
            return;
        // Cleared before the handling, so a loss reported meanwhile leads to another round.
        loss_pending = false;
        // handle_loss() takes this mutex itself, in stopping(), in its pause and in attach().
        lock.unlock();
        handle_loss();
        lock.lock();
    }
}

// Takes worker_mutex, so it must not be called with that mutex held.
bool PvDevice::Impl::stopping() {
    std::lock_guard lock(worker_mutex);
    return stop;
}

void PvDevice::Impl::notify(bool reconnected) {
    std::lock_guard lock(sinks_mutex);
    // The loop runs over a copy, so a change to the list during a notification does not upset it.
    const auto copy = sinks;
    for (PvDeviceEventSink* sink : copy) {
        try {
            if (reconnected)
                sink->OnLinkReconnected(&self);
            else
                sink->OnLinkDisconnected(&self);
        } catch (...) {
            // A sink's failure is its own business.
        }
    }
}

// Runs on the worker thread. If recovery is disabled or its attempts are used up, the link stays
// down until someone connects again.
void PvDevice::Impl::handle_loss() {
    // The exchange lets the first report through; a second one for the same loss finds the flag
    // already false.
    if (!link->connected.exchange(false))
        return; // already down
    notify(false);
    // Asked after the notification because a sink may have disconnected the device from inside it.
    if (stopping() || comm->integer("LinkRecoveryEnabled") == 0)
        return;
    // Both are read once, so changes made during a recovery apply to the next one.
    const std::int64_t attempts = comm->integer("LinkRecoveryAttempts");
    const std::int64_t interval = comm->integer("LinkRecoveryInterval");
    // The pause comes before each attempt, including the first, which gives the device time to
    // restart. With the default of 10 attempts there are at most 10 pauses. A stop ends the pause
    // at once.
    for (std::int64_t i = 0; i < attempts; ++i) {
        {
            std::unique_lock lock(worker_mutex);
            if (platform::clock::wait_for(lock, worker_cv, static_cast<std::uint64_t>(interval),
                                          [&] { return stop; }))
                return;
        }
        // The sinks hear of the reconnection after attach() has finished, so they can use the
        // device from their notification.
        if (!stopping() && reopen()) {
            notify(true);
            return;
        }
    }
}

std::shared_ptr<gige::Device> PvDevice::Impl::open_again() {
    gige::Status s = gige::status::ok;
    // A USB device is reopened by its identifier and has no address to search for.
    if (!link->gige)
        return std::shared_ptr<gige::Device>(gige::Device::open_usb3(link->usb_id, s));
    std::shared_ptr<gige::Device> device(
        gige::Device::open_gige(link->camera_ip, link->host_ip, s));
    // The MAC address is compared because another camera may have been given the old address
    // meanwhile.
    if (device != nullptr && read_mac(*device) == link->mac_text)
        return device;
    // Lets go of a wrong device before the search begins.
    device.reset();
    // Not at its address (any more): look for it by MAC.
    std::vector<gige::gvcp::DiscoveredDevice> found;
    gige::gvcp::discover(found, kRediscoveryMs);
    for (const auto& d : found)
        if (vazi::detail::mac_text(d.mac) == link->mac_text) {
            // The device has moved, perhaps to another interface, so the host address is taken
            // from the discovery answer as well.
            device = gige::Device::open_gige(d.ip, d.host.ip, s);
            if (device != nullptr) {
                // The addresses are replaced only after the open succeeded; otherwise the next
                // attempt starts from the old ones.
                std::unique_lock lock(link->mutex);
                link->camera_ip = d.ip;
                link->host_ip = d.host.ip;
                link->ip_text = vazi::detail::ip_text(d.ip);
            }
            break;
        }
    return device;
}

// Runs once for each recovery attempt; on false the link is left without a core and the caller may
// try again.
bool PvDevice::Impl::reopen() {
    std::shared_ptr<gige::Device> old;
    {
        std::unique_lock lock(link->mutex);
        old = std::move(link->core);
    }
    if (old) {
        // Closing the old core must not be reported as a new loss.
        old->set_control_lost_handler({});
        old.reset(); // gives control back, so that the new connection may take it
    }
    auto device = open_again();
    if (device == nullptr)
        return false;
    attach(std::move(device));
    return true;
}

PvDevice::PvDevice(PvDeviceType type) : impl_(std::make_unique<Impl>(*this, type)) {}

PvDevice::~PvDevice() = default;

// The caller owns the returned device and gives it back with Free. On failure the object is
// destroyed here, null is returned, and `result`, if given, holds the reason.
PvDevice* PvDevice::CreateAndConnect(const PvDeviceInfo* info, PvResult* result) {
    PvResult r;
    std::unique_ptr<PvDevice> device;
    // A type other than USB3 Vision goes to PvDeviceGEV, whose Connect refuses what is not GigE
    // Vision.
    if (info == nullptr)
        r = PvResult(PvResult::Code::INVALID_PARAMETER, "no device information");
    else if (info->GetType() == PvDeviceTypeU3V)
        device = std::make_unique<PvDeviceU3V>();
    else
        device = std::make_unique<PvDeviceGEV>();
    if (device)
        r = device->Connect(info);
    if (result != nullptr)
        *result = r;
    return r.IsOK() ? device.release() : nullptr;
}

// Searches by discovery first, then tries the text as an IPv4 address.
PvDevice* PvDevice::CreateAndConnect(const PvString& connection_id, PvResult* result) {
    PvSystem system;
    const PvDeviceInfo* info = nullptr;
    PvResult r = system.FindDevice(connection_id, &info);
    if (r.IsOK())
        return CreateAndConnect(info, result);
    // A device that does not answer discovery may still be reachable at its address.
    if (const auto ip = vazi::detail::parse_ip(connection_id.str())) {
        // The MAC text stays empty in this made-up description, so PvDeviceGEV::Connect reads it
        // from the device.
        vazi::detail::DeviceInfoData data;
        data.ip = *ip;
        data.ipText = connection_id.str();
        data.hostIp = vazi::detail::host_for(*ip);
        PvDeviceInfoGEV direct(data);
        return CreateAndConnect(&direct, result);
    }
    if (result != nullptr)
        *result = PvResult(PvResult::Code::NOT_FOUND, "no device " + connection_id.str());
    return nullptr;
}

// Destroys the device, which also disconnects it; null does nothing.
void PvDevice::Free(PvDevice* device) {
    std::unique_ptr<PvDevice> owned(device);
}

// Finds the device by discovery alone, without the direct attempt at an address that
// CreateAndConnect makes.
PvResult PvDevice::Connect(const PvString& connection_id) {
    PvSystem system;
    const PvDeviceInfo* info = nullptr;
    PvResult r = system.FindDevice(connection_id, &info);
    return r.IsOK() ? Connect(info) : r;
}

// Succeeds also when nothing is connected. Called from inside a link notification, it does not
// wait for the worker thread.
PvResult PvDevice::Disconnect() {
    impl_->detach();
    return {};
}

bool PvDevice::IsConnected() const {
    return impl_->link->connected;
}

PvDeviceType PvDevice::GetType() const {
    return impl_->type;
}

// The array belongs to the device and is made in its constructor, so it exists before a connection
// does.
PvGenParameterArray* PvDevice::GetParameters() {
    return impl_->parameters.get();
}

PvGenParameterArray* PvDevice::GetCommunicationParameters() {
    return impl_->comm_array.get();
}

// Registering a sink twice has no further effect. The sink stays the caller's and must be
// unregistered before it is destroyed.
PvResult PvDevice::RegisterEventSink(PvDeviceEventSink* sink) {
    if (sink == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    std::lock_guard lock(impl_->sinks_mutex);
    for (auto* s : impl_->sinks)
        if (s == sink)
            return {};
    impl_->sinks.push_back(sink);
    return {};
}

PvResult PvDevice::UnregisterEventSink(PvDeviceEventSink* sink) {
    std::lock_guard lock(impl_->sinks_mutex);
    auto& s = impl_->sinks;
    for (auto it = s.begin(); it != s.end(); ++it)
        if (*it == sink) {
            s.erase(it);
            return {};
        }
    return PvResult::Code::NOT_FOUND;
}

// 0 stands for a size that could not be read.
std::int64_t PvDevice::GetPayloadSize() {
    std::int64_t size = 0;
    return impl_->parameters->GetIntegerValue("PayloadSize", size).IsOK() ? size : 0;
}

PvResult PvDevice::GetDefaultGenICamXMLFilename(PvString& name) {
    if (impl_->type != PvDeviceTypeGEV)
        return {PvResult::Code::NOT_SUPPORTED, "only GigE Vision devices name their description"};
    return impl_->link->with_core([&](gige::Device& d) {
        gige::Status s = gige::status::ok;
        const auto url = read_local_url(*impl_->link, d, &s);
        // Three causes of a missing URL are told apart, the lost connection first, since it also
        // explains a failed read. `name` changes only on success.
        if (!url && d.control_lost())
            return PvResult(PvResult::Code::NOT_CONNECTED, "the device did not answer");
        if (!url && s == gige::status::timeout)
            return PvResult(PvResult::Code::TIMEOUT, "the device did not answer");
        if (!url)
            return PvResult(PvResult::Code::NOT_FOUND, "the device names no local description");
        name = url->file;
        return PvResult();
    });
}

PvResult PvDevice::DumpGenICamXML(const PvString& file) {
    std::string bytes;
    PvResult r = impl_->link->with_core([&](gige::Device& d) {
        // The description as the device stores it (XML or ZIP), else the core's XML text.
        if (const auto url = d.is_gige() ? read_local_url(*impl_->link, d) : std::nullopt) {
            // The length comes from the device and decides how much memory is taken, so 0 and
            // anything above 16,777,216 bytes is refused. The limit also makes the narrowing to 32
            // bits below exact.
            if (url->length == 0 || url->length > kMaxDescriptionBytes)
                return PvResult(PvResult::Code::INVALID_DATA,
                                "the device claims a description of " +
                                    std::to_string(url->length) + " bytes");
            bytes.resize(static_cast<std::size_t>(url->length));
            // If this read fails, the description the core holds is used instead.
            if (impl_->link->noted(d, d.read_memory(url->address,
                                                    static_cast<std::uint32_t>(url->length),
                                                    bytes.data())) == gige::status::ok)
                return PvResult();
            bytes.clear();
        }
        bytes = d.genicam_xml();
        return bytes.empty() ? PvResult(PvResult::Code::NOT_FOUND, "the device has no description")
                             : PvResult();
    });
    if (!r.IsOK())
        return r;
    try {
        // Reached only with a complete description in memory, so a device failure does not touch
        // the file.
        platform::write_file_atomically(file.str(), bytes);
    } catch (const std::exception& e) {
        return {PvResult::Code::CANNOT_WRITE_FILE, e.what()};
    }
    return {};
}

PvDeviceGEV::PvDeviceGEV() : PvDevice(PvDeviceTypeGEV) {}
PvDeviceGEV::~PvDeviceGEV() = default;

// Connecting again to the same camera, recognised by address or MAC, succeeds without doing
// anything; a different one has to wait for a Disconnect.
PvResult PvDeviceGEV::Connect(const PvDeviceInfo* info) {
    if (info == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device information"};
    if (info->GetType() != PvDeviceTypeGEV)
        return {PvResult::Code::WRONG_TYPE, "not a GigE Vision device"};
    const auto& d = info->data();
    DeviceLink& link = *impl_->link;
    if (link.connected) {
        if (link.ip_text == d.ipText || (!d.macText.empty() && link.mac_text == d.macText))
            return {};
        return {PvResult::Code::ALREADY_CONNECTED, "connected to " + link.ip_text};
    }
    // Without a host address in the description, the local address is looked up from the camera's.
    const std::uint32_t host = d.hostIp != 0 ? d.hostIp : vazi::detail::host_for(d.ip);
    gige::Status s = gige::status::ok;
    std::string refusal;
    std::shared_ptr<gige::Device> core(gige::Device::open_gige(d.ip, host, s, refusal));
    if (core == nullptr) {
        PvResult r = from_status(s, "connecting to " + d.ipText);
        // The reason the core gave is appended, while the result code stays that of the status.
        if (!refusal.empty())
            r = PvResult(r.GetCode(), r.GetDescription().str() + ": " + refusal);
        return r;
    }
    {
        // Set before attach(), which opens the event channel with these addresses. The MAC is what
        // open_again() recognises the camera by after a loss.
        std::unique_lock lock(link.mutex);
        link.camera_ip = d.ip;
        link.host_ip = host;
        link.ip_text = d.ipText;
        link.mac_text = !d.macText.empty() ? d.macText : read_mac(*core);
    }
    core->set_heartbeat_timeout(
        static_cast<std::uint32_t>(impl_->comm->integer("DefaultHeartbeatTimeout")));
    impl_->attach(std::move(core));
    // The camera's own time-out is set through its features, which need the attached link. The
    // result is ignored, so a camera that refuses the value stays connected.
    GetParameters()->SetIntegerValue("GevHeartbeatTimeout",
                                     impl_->comm->integer("DefaultHeartbeatTimeout"));
    return {};
}

// Asks for the largest packet size between 576 and 9000 that gets through. If none is found, a
// non-zero fallback is set instead, and 0 makes the failure the result.
PvResult PvDeviceGEV::NegotiatePacketSize(std::uint32_t channel, std::uint32_t fallback) {
    if (channel != 0)
        return {PvResult::Code::NOT_SUPPORTED, "only stream channel 0"};
    return impl_->link->with_core([&](gige::Device& d) {
        std::uint32_t size = 0;
        auto s = d.find_max_packet_size(9000, 576, size);
        if (s != gige::status::ok) {
            if (fallback == 0)
                return from_status(s, "negotiating the packet size");
            size = fallback;
        }
        return from_status(impl_->link->noted(d, d.set_packet_size(size)),
                           "setting the packet size");
    });
}

PvResult PvDeviceGEV::SetPacketSize(std::uint32_t size, std::uint32_t channel) {
    // The upper bound also keeps the size within the 16 bits it has in the register below.
    if (size < 576 || size > 16000)
        return {PvResult::Code::INVALID_PARAMETER, std::to_string(size) + " is no packet size"};
    if (channel == 0)
        return impl_->link->request("setting the packet size",
                                    [&](gige::Device& d) { return d.set_packet_size(size); });
    return impl_->link->request("setting the packet size of channel " + std::to_string(channel),
                                [&](gige::Device& d) {
                                    // Channel n's GevSCPSPacketSize: the low 16 bits of its packet
                                    // size register.
                                    const std::uint32_t address =
                                        kStreamPacketSizeRegister + channel * kStreamChannelStride;
                                    std::uint32_t value = 0;
                                    auto s = d.read_register(address, value);
                                    // The upper half of the register holds other settings and is
                                    // kept: with 0x400005DC read and a size of 1476 (0x05C4),
                                    // 0x400005C4 is written. Hence the read first.
                                    if (s == gige::status::ok)
                                        s = d.write_register(address, (value & 0xFFFF0000u) | size);
                                    return s;
                                });
}

PvResult PvDeviceGEV::SetStreamDestination(const PvString& ip, std::uint16_t port,
                                           std::uint32_t channel) {
    const auto address = vazi::detail::parse_ip(ip.str());
    if (!address)
        return {PvResult::Code::INVALID_PARAMETER, "\"" + ip.str() + "\" is no IPv4 address"};
    return impl_->link->request("setting the stream destination", [&](gige::Device& d) {
        const std::uint32_t offset = channel * kStreamChannelStride;
        // The address goes in before the port, because a port other than 0 opens the channel and
        // packets would otherwise go to the old address. Channel 1 uses registers 0x0D58 and
        // 0x0D40. The register takes the address as a host-order number.
        auto s = d.write_register(kStreamAddressRegister + offset, ntohl(*address));
        if (s == gige::status::ok)
            s = d.write_register(kStreamPortRegister + offset, port);
        return s;
    });
}

PvResult PvDeviceGEV::ResetStreamDestination(std::uint32_t channel) {
    return impl_->link->request("resetting the stream destination", [&](gige::Device& d) {
        const std::uint32_t offset = channel * kStreamChannelStride;
        // The reverse order: a port of 0 closes the channel before its address is cleared. If this
        // write fails, the address is left as it was.
        auto s = d.write_register(kStreamPortRegister + offset, 0);
        if (s == gige::status::ok)
            s = d.write_register(kStreamAddressRegister + offset, 0);
        return s;
    });
}

// The address is signed in this interface and unsigned in the core; the cast keeps its bits.
PvResult PvDeviceGEV::ReadRegister(std::int64_t address, std::uint32_t& value) {
    return impl_->link->request("reading a register", [&](gige::Device& d) {
        return d.read_register(static_cast<std::uint64_t>(address), value);
    });
}

PvResult PvDeviceGEV::WriteRegister(std::int64_t address, std::uint32_t value) {
    return impl_->link->request("writing a register", [&](gige::Device& d) {
        return d.write_register(static_cast<std::uint64_t>(address), value);
    });
}

PvResult PvDeviceGEV::ReadMemory(std::int64_t address, std::uint8_t* destination,
                                 std::int64_t size) {
    // The core takes a 32-bit size, so a larger one is refused instead of being cut short.
    if (destination == nullptr || size < 0 || size > 0xFFFFFFFF)
        return PvResult::Code::INVALID_PARAMETER;
    return impl_->link->request("reading memory", [&](gige::Device& d) {
        return d.read_memory(static_cast<std::uint64_t>(address), static_cast<std::uint32_t>(size),
                             destination);
    });
}

// Has the same limits as ReadMemory; the source must stay valid until the call returns.
PvResult PvDeviceGEV::WriteMemory(std::int64_t address, const std::uint8_t* source,
                                  std::int64_t size) {
    if (source == nullptr || size < 0 || size > 0xFFFFFFFF)
        return PvResult::Code::INVALID_PARAMETER;
    return impl_->link->request("writing memory", [&](gige::Device& d) {
        return d.write_memory(static_cast<std::uint64_t>(address), static_cast<std::uint32_t>(size),
                              source);
    });
}

// Copied under the lock, because a recovery may replace the address when the camera comes back at
// another one.
PvString PvDeviceGEV::GetIPAddress() const {
    std::shared_lock lock(impl_->link->mutex);
    return impl_->link->ip_text;
}

// Stays available after a loss or a disconnect, as neither clears it.
PvString PvDeviceGEV::GetMACAddress() const {
    std::shared_lock lock(impl_->link->mutex);
    return impl_->link->mac_text;
}

PvDeviceU3V::PvDeviceU3V() : PvDevice(PvDeviceTypeU3V) {}
PvDeviceU3V::~PvDeviceU3V() = default;

// Follows the GigE Vision version, with the identifier in place of addresses.
PvResult PvDeviceU3V::Connect(const PvDeviceInfo* info) {
    if (info == nullptr)
        return {PvResult::Code::INVALID_PARAMETER, "no device information"};
    if (info->GetType() != PvDeviceTypeU3V)
        return {PvResult::Code::WRONG_TYPE, "not a USB3 Vision device"};
    DeviceLink& link = *impl_->link;
    const std::string& id = info->data().guid;
    // The same identifier counts as success, another one as an error naming the device now
    // connected.
    if (link.connected)
        return link.usb_id == id
                   ? PvResult()
                   : PvResult(PvResult::Code::ALREADY_CONNECTED, "connected to " + link.usb_id);
    gige::Status s = gige::status::ok;
    std::shared_ptr<gige::Device> core(gige::Device::open_usb3(id, s));
    if (core == nullptr)
        return from_status(s, "connecting to " + id);
    {
        std::unique_lock lock(link.mutex);
        // Recovery reopens the device by this identifier, so it is stored before attach() can
        // start the worker.
        link.usb_id = id;
    }
    impl_->attach(std::move(core));
    return {};
}
