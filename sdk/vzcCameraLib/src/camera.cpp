// Discovery, connection and every camera operation of the flat library, dispatched by the
// record's protocol to the GigE Vision or the USB3 Vision path.
#include "file_io.h"
#include "internal.h"

#include "platform/clock.h"
#include "platform/gige/gvcp.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

using namespace platform::gige::sphinx;
namespace gige = platform::gige;

namespace vzc {

// One of four conditions is enough to refuse a write: the feature is unavailable, its access is 0
// or 0x524F, or locked is exactly 1. admit() asks this for the setters whose rule has the
// read-only flag of the record's path.
bool is_read_only(const vz_feature_parameters_t& p) {
    return p.available == 0 || p.access == 0x524F || p.access == 0 || p.locked == 1;
}

// The transport's record and the public one are separate types, so the values go over field by
// field and a field added to one needs a line here. Without with_extra, out.extra keeps what the
// caller had in it; read_params sets the flag for GigE Vision and clears it for USB3 Vision.
void copy_parameters(const gige::FeatureParameters& in, vz_feature_parameters_t& out,
                     bool with_extra) {
    out.type = in.type;
    out.intMin = in.intMin;
    out.intMax = in.intMax;
    out.onValue = in.onValue;
    out.offValue = in.offValue;
    out.access = in.access;
    out.representation = in.representation;
    out.increment = in.increment;
    out.commandValue = in.commandValue;
    out.length = in.length;
    out.enumCount = in.enumCount;
    out.visibility = in.visibility;
    out.floatMin = in.floatMin;
    out.floatMax = in.floatMax;
    out.floatIncrement = in.floatIncrement;
    out.implemented = in.implemented;
    out.available = in.available;
    out.locked = in.locked;
    out.isSigned = in.isSigned;
    out.address = in.address;
    out.displayNotation = in.displayNotation;
    out.displayPrecision = in.displayPrecision;
    out.invalidatorCount = in.invalidatorCount;
    if (with_extra)
        out.extra = in.registerLength;
}

// Releases the list that vzGetFeatureList built. The successor is read before its node is freed,
// and the record ends with a null head and a count of 0, so a second call finds nothing to free.
void free_feature_chain(vzcamera_t* camera) {
    vzfeature_node_t* node = camera->features;
    while (node != nullptr) {
        vzfeature_node_t* next = node->next;
        std::free(node);
        node = next;
    }
    camera->features = nullptr;
    camera->featureCount = 0;
}

// Reads six pairs of hex digits at offsets 0, 3, 6 up to 15. The characters between the pairs are
// not looked at, so colons and dashes both pass, and text after the 17th character is ignored. On
// a bad digit the earlier bytes of mac are already written, so the caller must not use mac after
// false.
bool parse_mac(const char* text, uint8_t mac[6]) {
    if (text == nullptr || std::strlen(text) < 17)
        return false;
    for (int i = 0; i < 6; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            const int c = std::toupper(static_cast<unsigned char>(text[3 * i + k]));
            if (!std::isxdigit(c))
                return false;
            // For the pair "1A" the first digit gives 1 and the second 1 * 16 + 10 = 26. toupper
            // has already run, so letters need the one branch from 'A'.
            value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
        }
        mac[i] = static_cast<uint8_t>(value);
    }
    return true;
}

namespace {
// Each discovered block's serial as the camera sent it: a 16-character serial does not fit the
// block's terminated field.
std::mutex g_serials_mutex;
// The key is the address of the block, not its contents, so a copy of a block is not found here.
// remember_serial and forget_serial change the list and full_serial reads it, each under
// g_serials_mutex.
std::vector<std::pair<const vzgev_info_t*, std::string>> g_serials;
} // namespace

// Stores the serial for a block that vzDiscovery has just filled. An older entry for the same
// address goes first, since full_serial returns the first match and would otherwise give the
// serial of a camera listed earlier.
void remember_serial(const vzgev_info_t* block, const char* serial) {
    std::lock_guard lock(g_serials_mutex);
    // A block the caller released without vzFreeDiscovery may come back at the same address.
    std::erase_if(g_serials, [&](const auto& e) { return e.first == block; });
    // The text is copied into a std::string here, so serial must be non-null and end with a
    // terminator.
    g_serials.emplace_back(block, serial);
}

// The address is compared and not followed. vzFreeDiscovery calls this before it frees the block,
// so no entry is left behind for an address that malloc may hand out again.
void forget_serial(const vzgev_info_t* block) {
    std::lock_guard lock(g_serials_mutex);
    std::erase_if(g_serials, [&](const auto& e) { return e.first == block; });
}

// A block that was not remembered, such as a copy the caller made, answers with its own field,
// which may hold a shortened serial. strnlen keeps that read inside the field even when it has no
// terminator.
std::string full_serial(const vzgev_info_t* block) {
    std::lock_guard lock(g_serials_mutex);
    for (const auto& e : g_serials)
        if (e.first == block)
            return e.second;
    return std::string(block->serial, strnlen(block->serial, sizeof block->serial));
}

uint32_t parse_ip(const char* text) {
    in_addr a{};
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1)
        return 0xFFFFFFFFu;
    return a.s_addr;
}

} // namespace vzc

using namespace vzc;

namespace {

// ---- library state ------------------------------------------------------------------------

std::mutex g_state_mutex; // guards the discovery tables and the USB3 Vision slots
// gev_connect takes the camera and host addresses from this table and not from the caller's entry.
// A caller's entry therefore connects when its MAC and IP address are found together in here.
GEV_DISCOVERY_TABLE g_gev_table{};

// The device list that vzDiscovery stores and u3v_connect searches by device identifier. The first
// count entries are the ones searched.
struct U3vDeviceTable {
    uint8_t count = 0;
    U3V_DEVICE_ENTRY entries[kSlots]{};
} g_u3v_table;

// One USB3 Vision connection with the handles it opened. A null handle means that this step was
// not reached or is already closed, which is how u3v_disconnect can undo a connect that stopped
// half way. inUse is set once the device is open and the caller's record is filled.
struct u3v_slot_t {
    U3V_DEVICE_ENTRY entry;
    U3V_HANDLE device, control, event, stream;
    XML_HANDLE xml;
    uint8_t inUse;
};
// Indexed from 0 by the record's slot, unlike the GigE Vision slots, which count from 1. The
// register callbacks below have their index compiled in, so a connection has to stay at its index
// for as long as it lives.
u3v_slot_t g_u3v_slots[kSlots]{};
uint8_t g_u3v_current = 0;

// The caller's buffer must hold 20 bytes, the size of the address fields in vzgev_info_t; the
// longest dotted address needs 16 with its terminator. A value in host byte order has to go
// through htonl first.
void format_ip(uint32_t network_order, char* out) {
    in_addr a{};
    a.s_addr = network_order;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    std::snprintf(out, 20, "%s", text);
}

// Writes the form that parse_mac reads back, which gev_connect needs to find the camera again from
// the caller's entry. The whole text takes 18 bytes with its terminator.
void format_mac(const uint8_t* m, char* out, size_t size) {
    std::snprintf(out, size, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

// The source may fill all its src_size bytes without a terminator; the result has one in every
// case and is cut to N - 1 characters. A 16-character serial going into a field of 16 keeps 15,
// which is why remember_serial holds the whole text separately.
template <size_t N>
void copy_field(char (&dst)[N], const char* src, size_t src_size) {
    const size_t n = std::min(strnlen(src, src_size), N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// ---- message callbacks --------------------------------------------------------------------

vzmessage_callback_t g_callbacks[kSlots]{};

// Stands in for a slot without a callback of its own. The flush brings the message out at once
// even when stdout is buffered, as it is when it leads to a file.
bool print_message(int, const char* text) {
    std::printf("%s\n", text != nullptr ? text : "");
    std::fflush(stdout);
    return true;
}

// The transport's callback carries no connection, so each slot gets its own instance with the
// index compiled in. Slot is the index from 0 into g_callbacks, one less than the transport's slot
// number. The pointer is looked up at each message, so after a disconnect has cleared it the text
// goes to stdout.
template <unsigned Slot>
bool forward_message(int level, const char* text) {
    vzmessage_callback_t cb = g_callbacks[Slot];
    return cb != nullptr ? cb(level, text) != 0 : print_message(level, text);
}

// Expands the index sequence into an array whose entry i is forward_message<i>; for the indices 0,
// 1, 2 it yields the three instances in that order.
template <unsigned... I>
constexpr std::array<GEV_MESSAGE_CALLBACK, sizeof...(I)>
make_forwarders(std::integer_sequence<unsigned, I...>) {
    return {&forward_message<I>...};
}
// kForwarders[k] reads g_callbacks[k], so gev_connect must use the same k for both.
constexpr auto kForwarders = make_forwarders(std::make_integer_sequence<unsigned, kSlots>{});

// ---- USB3 Vision register callbacks: one pair per slot, so that every connection keeps its
// own feature access ---------------------------------------------------------------------------

template <unsigned Slot>
gige::Status u3v_read(uint64_t address, uint16_t length, void* buffer) {
    // The control handle is looked up at each access, so it must be open in this slot before the
    // feature description first reads a register.
    return U3V_ReadMem(g_u3v_slots[Slot].control, address, length, buffer);
}
template <unsigned Slot>
gige::Status u3v_write(uint64_t address, uint16_t length, void* buffer) {
    return U3V_WriteMem(g_u3v_slots[Slot].control, address, length, buffer);
}
template <unsigned... I>
constexpr std::array<XML_READ_MEMORY, sizeof...(I)>
make_readers(std::integer_sequence<unsigned, I...>) {
    return {&u3v_read<I>...};
}
template <unsigned... I>
constexpr std::array<XML_WRITE_MEMORY, sizeof...(I)>
make_writers(std::integer_sequence<unsigned, I...>) {
    return {&u3v_write<I>...};
}
// Entry k reaches the camera through g_u3v_slots[k]. Handing a description the pair of another
// index would read and write another camera's registers.
constexpr auto kReaders = make_readers(std::make_integer_sequence<unsigned, kSlots>{});
constexpr auto kWriters = make_writers(std::make_integer_sequence<unsigned, kSlots>{});

// Messages of the USB3 Vision device and description layers are dropped. The record's
// messageCallback is reached through kForwarders, which gev_connect hands to the GigE Vision
// transport.
void discard_log(int, const char*) {}
bool ignore_event(void*, uint32_t) {
    return false;
}

// ---- record helpers -------------------------------------------------------------------------

void clear_record(vzcamera_t* camera) {
    // The blocks and the list must be freed before the memset, which would lose their pointers.
    // They have to be null or come from malloc, so a caller must zero its record before the first
    // connect.
    std::free(camera->gevInfo);
    std::free(camera->u3vInfo);
    free_feature_chain(camera);
    // The callback belongs to the caller and not to the connection. Carrying it over lets a caller
    // set it once, before vzConnect, and keep it through disconnects and new connects.
    const vzmessage_callback_t callback = camera->messageCallback;
    std::memset(camera, 0, sizeof *camera);
    camera->messageCallback = callback;
}

// Copies an image header of either transport into the caller's image record; a header without
// paddingY (USB3 Vision) leaves 0 there.
template <typename Header>
void copy_header(const Header& h, vzimage_t* image) {
    // image->data is left alone: in vzGetImageBuffer it is the caller's own buffer, and
    // vzGetImageRingBuffer sets it after this call.
    image->frameId = h.frameId;
    image->timestamp = h.timestamp;
    image->pixelType = h.pixelType;
    image->width = h.width;
    image->height = h.height;
    image->offsetX = h.offsetX;
    image->offsetY = h.offsetY;
    image->paddingX = h.paddingX;
    if constexpr (requires { h.paddingY; })
        image->paddingY = h.paddingY;
    else
        image->paddingY = 0;
    image->missingPackets = h.missingPackets;
}

// The result of a call that returns the transport's status as it is: a lost camera still says
// so with a group.
uint32_t bare(gige::Status s) {
    // 0 stays 0 and a time-out of 0xC008 stays as it is, while the loss status 0xC00E comes out as
    // 0x8078C00E.
    return s == gige::status::heartbeat_read_error ? code::control_lost_group | s : s;
}

// The GigE Vision transport counts its slots from 1, so the tables of this library are reached
// with slot - 1 and a slot of 0 means no connection.
uint8_t gev_slot(const vzcamera_t* c) {
    return c->slot;
}

// The range is tested before the table is read, because the slot comes from a record the caller
// can change. Here 0 is a proper slot, unlike on the GigE Vision path.
bool u3v_slot_valid(const vzcamera_t* c) {
    return c->slot < kSlots && g_u3v_slots[c->slot].inUse != 0;
}

// Retries a GigE Vision call every 200 ms while it answers busy or time-out. A time-out goes on
// until the camera answers or the transport finds it lost (silent for its heartbeat time-out),
// which then answers the loss at once; a camera that keeps answering busy is given one heartbeat
// time-out, and two are the bound of all when a time-out comes without the loss.
template <typename Fn>
gige::Status retry(uint8_t slot, Fn fn) {
    // The default counts where GEV_GetRetryBound leaves the value alone; its status is not looked
    // at.
    uint32_t bound_ms = kDefaultHeartbeatMs;
    GEV_GetRetryBound(slot, &bound_ms);
    const platform::clock::Deadline busy_deadline(bound_ms);
    // Widened to 64 bits so that doubling a large bound cannot wrap. With a bound of 3000 ms a
    // busy camera is asked for up to 3000 ms and an unanswering one for up to 6000 ms, both
    // counted from before the first call.
    const platform::clock::Deadline deadline(2 * static_cast<uint64_t>(bound_ms));
    gige::Status s = fn();
    // Each status is held to its own deadline, and a status other than these two ends the loop at
    // once, success included. The deadlines are looked at between calls and do not cut a call
    // short, so the total can exceed them by the length of one call and one pause.
    while ((s == gige::status::timeout && !deadline.expired()) ||
           (s == gige::status::busy && !busy_deadline.expired())) {
        platform::clock::sleep_ms(200);
        s = fn();
    }
    return s;
}

// ---- GigE Vision path -----------------------------------------------------------------------

uint32_t gev_connect(const vzcamera_info_t& entry, vzcamera_t* camera) {
    // The record is emptied before anything can fail, so a refused connect leaves it without a
    // protocol and without old pointers. The callback survives this and is installed further down.
    clear_record(camera);
    if (entry.gev == nullptr)
        return code::camera_not_found;
    // From here on slot k is held, and each failing path below has to release it, or it would stay
    // taken.
    const int k = gev_slots::reserve();
    if (k < 0)
        return code::no_available_slots;
    // Index 0 becomes transport slot 1. Below, k goes to gev_slots, g_callbacks and kForwarders,
    // and slot to the GEV_ calls.
    const uint8_t slot = static_cast<uint8_t>(k + 1);

    uint8_t mac[6];
    const bool mac_ok = parse_mac(entry.gev->mac, mac);
    const uint32_t ip = parse_ip(entry.gev->ip);
    const GEV_DISCOVERY_ENTRY* found = nullptr;
    {
        std::lock_guard lock(g_state_mutex);
        // MAC and IP address must both agree with the table. A camera that has taken another
        // address since the caller's entry was made is not found, and a MAC text that did not
        // parse matches nothing.
        for (const auto& e : g_gev_table.entries)
            if (mac_ok && std::memcmp(e.mac, mac, 6) == 0 && e.ip == ip) {
                found = &e;
                break;
            }
        // Copied out while the lock is held, because found points into the table that a discovery
        // refills. After the lock the pointer is compared with null and not followed.
        if (found != nullptr) {
            gev_slot_t record{};
            record.cameraIp = found->ip;
            record.streamPort = 0;
            record.hostIp = found->hostIp;
            record.hostMask = found->hostMask;
            copy_field(record.interfaceName, found->interfaceName, sizeof found->interfaceName);
            gev_slots::fill(k, record);
        }
    }
    if (found == nullptr) {
        gev_slots::release(k);
        return code::camera_not_found;
    }
    const gev_slot_t record = gev_slots::get(k);
    GEV_CAMERA_ADDRESS address{};
    address.cameraIp = record.cameraIp;
    address.streamPort = record.streamPort;
    address.hostIp = record.hostIp;
    address.hostMask = record.hostMask;
    std::memcpy(address.interfaceName, record.interfaceName, sizeof address.interfaceName);
    // Installed before the camera is opened, because messages can already come while it opens,
    // such as the one about another application holding control.
    g_callbacks[k] = camera->messageCallback;
    // Undoes a connect that failed after the slot was filled. The transport's camera is closed
    // before the slot is released, so that the slot cannot be reserved again while it is still
    // open. The group tells the caller which step failed, and the status tells why.
    auto abandon = [&](uint32_t group, gige::Status s) {
        GEV_CloseCamera(slot);
        gev_slots::release(k);
        return group | s;
    };
    gige::Status s = GEV_OpenCamera(slot, &address, kForwarders[k], nullptr, 2);
    if (s != 0)
        return abandon(0x80610000u, s);
    s = GEV_InitXml(slot);
    if (s != 0)
        return abandon(0x80630000u, s);
    // The record gets its own copy of the information, so the caller may call vzFreeDiscovery
    // while the camera is connected.
    auto* info = static_cast<vzgev_info_t*>(std::malloc(sizeof(vzgev_info_t)));
    if (info == nullptr)
        return abandon(0x80610000u, gige::status::cannot_alloc_memory);
    std::memcpy(info, entry.gev, sizeof *info);
    // The record is filled after the last step that can fail, so it never shows a protocol or a
    // slot for a connection that was given up.
    camera->slot = slot;
    camera->protocol = VZ_PROTOCOL_GEV;
    camera->gevInfo = info;
    camera->connected = 1;
    return 0;
}

uint32_t gev_disconnect(vzcamera_t* camera) {
    // Read first, because clear_record sets the record's slot to 0 while the slot is still needed
    // below.
    const uint8_t slot = gev_slot(camera);
    GEV_CloseFilterDriver(slot);
    GEV_CloseStreamChannel(slot);
    // The result of this close is the one reported; those of the filter driver and the stream are
    // dropped. The record is cleared and the slot released even when it fails, so a lost camera
    // does not keep a slot.
    const gige::Status s = GEV_CloseCamera(slot);
    clear_record(camera);
    // A slot of 0 would reach index -1 of the callback table, so the range is tested before the
    // tables are touched.
    if (slot >= 1 && slot <= kSlots) {
        g_callbacks[slot - 1] = nullptr;
        gev_slots::release(slot - 1);
    }
    return s != 0 ? 0x80670000u | s : 0;
}

uint32_t gev_open_stream(vzcamera_t* camera) {
    const uint8_t slot = gev_slot(camera);
    // The host address and port come from the slot that gev_connect filled, so the camera must be
    // connected first.
    const gev_slot_t record = gev_slots::get(slot - 1);
    const gige::Status s =
        GEV_OpenStreamChannel(slot, record.hostIp, static_cast<uint16_t>(record.streamPort), 0);
    // A channel that failed to open is closed again, so that nothing of it is left when the caller
    // tries once more.
    if (s != 0) {
        GEV_CloseStreamChannel(slot);
        return 0x80640000u | s;
    }
    return 0;
}

// ---- USB3 Vision path -----------------------------------------------------------------------

uint32_t u3v_disconnect(vzcamera_t* camera) {
    // Works at any stage of a connection: u3v_connect calls it for its own failures, and the null
    // checks skip what was not opened yet.
    if (camera->slot < kSlots) {
        u3v_slot_t& s = g_u3v_slots[camera->slot];
        // The description goes first because its register callbacks read through the control
        // handle. The stream and the event channel were opened from the device and control
        // handles, so they are closed before those two.
        if (s.xml != nullptr)
            XML_Close(s.xml);
        if (s.stream != nullptr)
            U3V_CloseStream(s.stream);
        if (s.event != nullptr)
            U3V_CloseEvent(s.event);
        if (s.control != nullptr)
            U3V_CloseControl(s.control);
        if (s.device != nullptr)
            U3V_CloseDevice(s.device);
        // Clears inUse along with the handles, which makes the slot free for the next connect.
        std::memset(&s, 0, sizeof s);
    }
    clear_record(camera);
    return 0;
}

uint32_t u3v_connect(const vzcamera_info_t& entry, vzcamera_t* camera) {
    if (entry.u3v == nullptr)
        return code::camera_not_found;
    unsigned k = 0;
    // Held from the search for a free slot until inUse is set, so that two connects cannot take
    // the same slot and the device table cannot change during the search.
    std::unique_lock lock(g_state_mutex);
    while (k < kSlots && g_u3v_slots[k].inUse != 0)
        ++k;
    if (k == kSlots)
        return code::no_available_slots;
    const U3V_DEVICE_ENTRY* found = nullptr;
    // The device identifier alone decides, and the comparison stops at the end of the caller's
    // field when that has no terminator.
    for (unsigned i = 0; i < g_u3v_table.count; ++i)
        if (strncmp(g_u3v_table.entries[i].deviceId, entry.u3v->deviceId,
                    sizeof entry.u3v->deviceId) == 0) {
            found = &g_u3v_table.entries[i];
            break;
        }
    if (found == nullptr)
        return code::camera_not_found;
    u3v_slot_t& slot = g_u3v_slots[k];
    // No handle of an earlier connection may stay behind, or u3v_disconnect would close it after a
    // failure further down.
    std::memset(&slot, 0, sizeof slot);
    slot.entry = *found;
    // The identifier is passed on as a plain C string, so it must end inside its field even when
    // the device filled all of it.
    slot.entry.deviceId[sizeof slot.entry.deviceId - 1] = '\0';
    gige::Status s = U3V_OpenDevice(slot.entry.deviceId, &slot.device, discard_log, 7);
    if (s != 0) {
        std::memset(&slot, 0, sizeof slot);
        return 0x90010000u | s;
    }
    // Until the record is filled below, a failure has to undo the slot by hand, since
    // u3v_disconnect finds the slot through the record.
    auto* info = static_cast<vzu3v_info_t*>(std::calloc(1, sizeof(vzu3v_info_t)));
    if (info == nullptr) {
        U3V_CloseDevice(slot.device);
        std::memset(&slot, 0, sizeof slot);
        return 0x90010000u | gige::status::cannot_alloc_memory;
    }
    std::memcpy(info, entry.u3v, sizeof *info);
    // Cleared this late so that a refusal earlier in this function leaves the record as it was
    // given, unlike gev_connect, which clears it first.
    clear_record(camera);
    camera->slot = static_cast<uint8_t>(k);
    camera->protocol = VZ_PROTOCOL_U3V;
    camera->u3vInfo = info;
    camera->connected = 1;
    // The slot is now claimed and the record points to it, so the lock can go and u3v_disconnect
    // is enough to undo each failure below.
    slot.inUse = 1;
    lock.unlock();

    s = U3V_OpenControl(slot.device, &slot.control);
    if (s != 0) {
        u3v_disconnect(camera);
        return 0x90020000u | s;
    }
    // The result is not looked at: a camera whose event channel does not open is still connected.
    // u3v_disconnect closes the channel when its handle is set.
    U3V_OpenEvent(slot.device, slot.control, &slot.event, ignore_event, 1000);
    uint8_t* xml = nullptr;
    uint32_t size = 0;
    s = U3V_ReadXml(slot.control, &xml, &size, 0);
    if (s != 0) {
        u3v_disconnect(camera);
        return 0x90030000u | s;
    }
    s = XML_Init(&slot.xml, discard_log, 7, xml, size);
    // Given back before the result is examined, so that neither outcome of XML_Init leaks the
    // description text.
    U3V_FreeXml(xml);
    if (s != 0) {
        // Whatever a failed XML_Init left in the handle must not reach XML_Close, which
        // u3v_disconnect calls for a handle that is not null.
        slot.xml = nullptr;
        u3v_disconnect(camera);
        return 0x90040000u | s;
    }
    g_u3v_current = static_cast<uint8_t>(k);
    // The description reads registers through the control handle of slot k, so this follows the
    // opening of that handle and uses the pair with the same index.
    XML_SetMemoryFunctions(slot.xml, kReaders[k], kWriters[k]);
    return 0;
}

// Disconnects after a failed operation: the record keeps its protocol with no slot, so that what
// is asked of it next says that it is no longer connected.
template <typename Disconnect>
void close_after_failure(vzcamera_t* camera, Disconnect disconnect) {
    // Saved because the disconnect clears the whole record. The disconnect's own result is
    // dropped, and the caller goes on to report the failure that led here.
    const uint32_t protocol = camera->protocol;
    disconnect(camera);
    camera->protocol = protocol;
    camera->slot = kClosedSlot;
}

// Does no check of its own: the caller must have passed check() or u3v_slot_valid, or the index
// may lie outside the table.
XML_HANDLE xml_of(const vzcamera_t* c) {
    return g_u3v_slots[c->slot].xml;
}

// A failed step of USB3 Vision acquisition start or stop: the record is disconnected.
uint32_t u3v_failed(vzcamera_t* camera, uint32_t group, gige::Status s) {
    close_after_failure(camera, u3v_disconnect);
    return group | s;
}

// Runs a command feature of the description with the value its parameter record gives.
gige::Status u3v_execute(XML_HANDLE xml, const char* name) {
    XML_FEATURE_PARAMETER p;
    const gige::Status s = XML_GetFeatureParameter(xml, name, &p);
    return s != 0 ? s : XML_SetFeatureCommand(xml, name, p.commandValue);
}

} // namespace

// ---- discovery and connection ---------------------------------------------------------------

uint32_t vzFreeDiscovery(vzdiscovery_t* discovery) {
    if (discovery == nullptr)
        return code::wrong_parameters;
    // The two counts come from the caller's record, and the cap keeps a damaged one inside the
    // array: 200 and 100 add up to 300 and are cut to 40.
    const unsigned n =
        std::min<unsigned>(discovery->gevCount + discovery->u3vCount, VZ_DISCOVERY_MAX);
    for (unsigned i = 0; i < n; ++i) {
        vzcamera_info_t& e = discovery->cameras[i];
        // The protocol says which of the two pointers is held. The pointers are set to null and
        // the counts to 0, so freeing the same record twice does nothing the second time.
        if (e.protocol == VZ_PROTOCOL_GEV) {
            forget_serial(e.gev);
            std::free(e.gev);
            e.gev = nullptr;
        } else if (e.protocol == VZ_PROTOCOL_U3V) {
            std::free(e.u3v);
            e.u3v = nullptr;
        }
    }
    discovery->gevCount = 0;
    discovery->u3vCount = 0;
    return 0;
}

uint32_t vzDiscovery(vzdiscovery_t* discovery, uint32_t flag) {
    if (discovery == nullptr)
        return code::wrong_parameters;
    // The counts are reset without freeing what the record listed before, so a caller that uses a
    // record again must call vzFreeDiscovery first or its blocks are lost.
    discovery->gevCount = 0;
    discovery->u3vCount = 0;
    // Held for the whole discovery, so that a connect in another thread waits and does not search
    // a table that is half filled.
    std::lock_guard lock(g_state_mutex);
    const gige::Status s = GEV_Discover(&g_gev_table, 0, 200, flag);
    unsigned n = 0;
    bool cut = s == 0 && g_gev_table.cut != 0;
    if (s == 0 && g_gev_table.count != 0) {
        const auto adapters = gige::gvcp::host_interfaces();
        for (unsigned i = 0; i < g_gev_table.count && i < kDiscoveryEntries; ++i) {
            // The transport's table can hold more cameras than the record. Reaching the limit with
            // one still to come is what marks the listing as cut; exactly 40 cameras are not a
            // cut.
            if (n == VZ_DISCOVERY_MAX) {
                cut = true;
                break;
            }
            const GEV_DISCOVERY_ENTRY& t = g_gev_table.entries[i];
            auto* g = static_cast<vzgev_info_t*>(std::calloc(1, sizeof(vzgev_info_t)));
            if (g == nullptr)
                break;
            copy_field(g->model, t.model, sizeof t.model);
            copy_field(g->version, t.version, sizeof t.version);
            copy_field(g->manufacturer, t.manufacturer, sizeof t.manufacturer);
            copy_field(g->serial, t.serial, sizeof t.serial);
            copy_field(g->userName, t.userName, sizeof t.userName);
            g->unavailable = t.unavailable;
            format_mac(t.mac, g->mac, sizeof g->mac);
            format_ip(t.ip, g->ip);
            format_ip(t.hostIp, g->hostIp);
            format_ip(t.hostMask, g->hostMask);
            // The table holds the mask and the gateway in host byte order, unlike the three
            // addresses above, so they are swapped before format_ip.
            format_ip(htonl(t.subnetMask), g->subnetMask);
            format_ip(htonl(t.gateway), g->gateway);
            copy_field(g->interfaceName, t.interfaceName, sizeof t.interfaceName);
            // The adapter is found by comparing its address with the host address as text. When
            // none agrees, the two adapter fields stay empty, because the block came from calloc.
            for (const auto& a : adapters) {
                char ip[20];
                format_ip(a.ip, ip);
                if (std::strcmp(ip, g->hostIp) == 0) {
                    format_mac(a.mac.data(), g->adapterMac, sizeof g->adapterMac);
                    std::snprintf(g->adapterDescription, sizeof g->adapterDescription, "%s",
                                  a.name.c_str());
                }
            }
            // The transport's own serial text is kept under the address of the new block, since
            // g->serial may have been shortened by copy_field.
            remember_serial(g, g_gev_table.serials[i]);
            vzcamera_info_t& e = discovery->cameras[n++];
            e.protocol = VZ_PROTOCOL_GEV;
            e.gev = g;
            e.u3v = nullptr;
        }
        discovery->gevCount = static_cast<uint8_t>(n);
    }
    // USB3 Vision devices join the record after the GigE Vision ones.
    uint32_t count = 0;
    // A failed enumeration is not reported; the GigE Vision cameras already listed stand and
    // u3vCount stays 0.
    if (U3V_EnumerateDevices(g_u3v_table.entries, kSlots, &count) == 0) {
        g_u3v_table.count = static_cast<uint8_t>(count);
        unsigned u = 0;
        // With 38 GigE Vision cameras and 4 USB3 Vision devices the sum of 42 exceeds 40: two
        // devices are listed and the result says that the list was cut.
        if (count > kSlots || n + count > VZ_DISCOVERY_MAX)
            cut = true;
        for (unsigned i = 0; i < count && n < VZ_DISCOVERY_MAX; ++i) {
            auto* info = static_cast<vzu3v_info_t*>(std::calloc(1, sizeof(vzu3v_info_t)));
            if (info == nullptr)
                break;
            // The public block begins with the layout of the transport's entry, so one copy fills
            // it and the bytes behind the entry stay 0 from calloc. A change to either structure
            // must keep that common layout.
            std::memcpy(info, &g_u3v_table.entries[i], sizeof(U3V_DEVICE_ENTRY));
            vzcamera_info_t& e = discovery->cameras[n++];
            e.protocol = VZ_PROTOCOL_U3V;
            e.gev = nullptr;
            e.u3v = info;
            ++u;
        }
        discovery->u3vCount = static_cast<uint8_t>(u);
    }
    // An empty record answers that no camera was found, also when GEV_Discover itself failed; its
    // status is not passed on.
    if (discovery->gevCount + discovery->u3vCount == 0)
        return code::no_cameras_found;
    return cut ? code::discovery_cut : 0;
}

uint32_t vzForceIP(const char* mac, const char* ip, const char* mask, const char* gateway) {
    if (mac == nullptr || ip == nullptr || mask == nullptr || gateway == nullptr)
        return code::wrong_parameters;
    uint8_t bytes[6];
    if (!parse_mac(mac, bytes))
        return code::wrong_parameters;
    // An unreadable address would otherwise go out as 255.255.255.255 and reconfigure the
    // camera with it.
    in_addr checked{};
    for (const char* text : {ip, mask, gateway})
        if (inet_pton(AF_INET, text, &checked) != 1)
            return code::wrong_parameters;
    const gige::Status s =
        GEV_ForceIP(ntohl(parse_ip(ip)), ntohl(parse_ip(mask)), ntohl(parse_ip(gateway)), bytes);
    return s != 0 ? 0x80680000u | s : 0;
}

// The entry is passed by value, but its pointers lead into the discovery record, which must not be
// freed before this returns. The camera record is read before it is written, so it must be zeroed
// or come from an earlier connect.
uint32_t vzConnect(vzcamera_info_t entry, vzcamera_t* camera) {
    if (camera == nullptr)
        return code::wrong_parameters;
    // A record that still holds a connection gives it up first: clearing it alone would keep
    // the camera's control and the slot taken until the process ends.
    if (camera->protocol == VZ_PROTOCOL_GEV && camera->slot >= 1 && camera->slot <= kSlots)
        gev_disconnect(camera);
    else if (camera->protocol == VZ_PROTOCOL_U3V && u3v_slot_valid(camera))
        u3v_disconnect(camera);
    switch (entry.protocol) {
    case VZ_PROTOCOL_GEV:
        return gev_connect(entry, camera);
    case VZ_PROTOCOL_U3V:
        return u3v_connect(entry, camera);
    default:
        return code::camera_type_not_supported;
    }
}

uint32_t vzDisconnect(vzcamera_t* camera) {
    if (camera == nullptr)
        return code::wrong_parameters;
    // Already let go by the failure; it stays so until a connect.
    if (closed_by_failure(camera))
        return code::camera_not_connected;
    switch (camera->protocol) {
    case VZ_PROTOCOL_GEV:
        return gev_disconnect(camera);
    case VZ_PROTOCOL_U3V:
        return u3v_disconnect(camera);
    default:
        return code::camera_type_not_supported;
    }
}

// ---- transport settings ---------------------------------------------------------------------

// After the null checks of an operation on a record: a record that a failure disconnected is
// not connected.
#define VZ_OPEN()                                                                                  \
    if (closed_by_failure(camera))                                                                 \
        return code::camera_not_connected;
// Both macros can return from the function that uses them and expect its parameter to be called
// camera. They must stand before the first use of the record's slot.
#define VZ_RECORD()                                                                                \
    if (camera == nullptr)                                                                         \
        return code::wrong_parameters;                                                             \
    VZ_OPEN();
// Follows a null check, since it reads the record at once. The argument is the answer for a USB3
// Vision record, because the calls differ in the code they give there; a record with neither
// protocol gets the type error.
#define VZ_GEV_ONLY(u3v_result)                                                                    \
    VZ_OPEN();                                                                                     \
    if (camera->protocol == VZ_PROTOCOL_U3V)                                                       \
        return u3v_result;                                                                         \
    if (camera->protocol != VZ_PROTOCOL_GEV)                                                       \
        return code::camera_type_not_supported;

uint32_t vzInitFilterDriver(vzcamera_t* camera) {
    VZ_RECORD();
    VZ_GEV_ONLY(code::camera_type_not_supported);
    const gige::Status s = GEV_InitFilterDriver(camera->slot);
    if (s != 0)
        return s;
    // The two state bytes are not handed out. The query is made for its status, which becomes the
    // result of the call.
    uint8_t a = 0, b = 0;
    return GEV_GetFilterDriverState(camera->slot, &a, &b);
}

uint32_t vzOpenStreamChannel(vzcamera_t* camera) {
    VZ_RECORD();
    if (camera->protocol == VZ_PROTOCOL_GEV)
        return gev_open_stream(camera);
    if (camera->protocol != VZ_PROTOCOL_U3V || !u3v_slot_valid(camera))
        return code::camera_type_not_supported;
    u3v_slot_t& slot = g_u3v_slots[camera->slot];
    // A stream that is already open counts as success and is not opened a second time.
    if (slot.stream != nullptr)
        return 0;
    const gige::Status s = U3V_OpenStream(slot.device, slot.control, &slot.stream, 1000);
    if (s != 0) {
        // The handle is set to null after a failed open. Otherwise the next call would take the
        // stream for open and answer 0.
        U3V_CloseStream(slot.stream);
        slot.stream = nullptr;
        return 0x90050000u | s;
    }
    return 0;
}

uint32_t vzCloseStreamChannel(vzcamera_t* camera) {
    VZ_RECORD();
    if (camera->protocol == VZ_PROTOCOL_GEV)
        return bare(GEV_CloseStreamChannel(camera->slot));
    if (camera->protocol != VZ_PROTOCOL_U3V || !u3v_slot_valid(camera))
        return code::camera_type_not_supported;
    u3v_slot_t& slot = g_u3v_slots[camera->slot];
    if (slot.stream == nullptr)
        return 0;
    const gige::Status s = U3V_CloseStream(slot.stream);
    // Cleared whatever the close answered, so that u3v_disconnect does not close the same handle
    // again and vzOpenStreamChannel opens a new one.
    slot.stream = nullptr;
    return s;
}

uint32_t vzSetHeartbeatRate(vzcamera_t* camera, uint32_t value) {
    VZ_RECORD();
    VZ_GEV_ONLY(code::not_gev_camera);
    const gige::Status s = GEV_SetHeartbeatRate(camera->slot, value);
    return s != 0 ? 0x80620000u | s : 0;
}

uint32_t vzGetHeartbeatRate(vzcamera_t* camera, uint32_t* value) {
    if (camera == nullptr || value == nullptr)
        return code::wrong_parameters;
    VZ_GEV_ONLY(code::camera_type_not_supported);
    return bare(GEV_GetHeartbeatRate(camera->slot, value));
}

uint32_t vzSetPacketResend(vzcamera_t* camera, uint32_t value) {
    VZ_RECORD();
    VZ_GEV_ONLY(code::camera_type_not_supported);
    const gige::Status s = GEV_SetPacketResend(camera->slot, value);
    if (s != 0) {
        close_after_failure(camera, gev_disconnect);
        return 0x80650000u | s;
    }
    return 0;
}

uint32_t vzFindMaxPacketSize(vzcamera_t* camera, uint16_t a, uint16_t b, uint16_t c) {
    VZ_RECORD();
    VZ_GEV_ONLY(code::camera_type_not_supported);
    // The value a is both the starting size and the fallback. When the search fails, a is written
    // to the camera, so the caller hears of a failed write but not of a failed search.
    uint16_t size = a;
    if (GEV_FindMaxPacketSize(camera->slot, &size, a, b, c) != 0)
        size = a;
    return bare(GEV_SetFeatureInteger(camera->slot, "GevSCPSPacketSize", size));
}

uint32_t vzGetChannelParameter(vzcamera_t* camera, vzcamera_channel_t* out) {
    if (camera == nullptr || out == nullptr)
        return code::wrong_parameters;
    VZ_GEV_ONLY(code::not_gev_camera);
    GEV_CHANNEL_PARAMETER p{};
    const gige::Status s = GEV_GetChannelParameter(camera->slot, &p);
    if (s != 0) {
        // Closes the transport's camera but leaves the record and its slot as they are, so the
        // caller still has to call vzDisconnect to free them.
        GEV_CloseCamera(camera->slot);
        return 0x80720000u | s;
    }
    // The public and the transport's structure are declared separately and copied as bytes, here
    // and in vzSetChannelParameter. A change to one that alters its size stops the build here.
    static_assert(sizeof p == sizeof *out);
    std::memcpy(out, &p, sizeof p);
    return 0;
}

uint32_t vzSetChannelParameter(vzcamera_t* camera, const vzcamera_channel_t* in) {
    if (camera == nullptr || in == nullptr)
        return code::wrong_parameters;
    VZ_GEV_ONLY(code::not_gev_camera);
    GEV_CHANNEL_PARAMETER p;
    std::memcpy(&p, in, sizeof p);
    const gige::Status s = GEV_SetChannelParameter(camera->slot, &p);
    if (s != 0) {
        GEV_CloseCamera(camera->slot);
        return 0x80720000u | s;
    }
    return 0;
}

uint32_t vzGetFPS(vzcamera_t* camera, double* fps) {
    if (camera == nullptr || fps == nullptr)
        return code::wrong_parameters;
    VZ_GEV_ONLY(code::camera_type_not_supported);
    return bare(GEV_GetFPS(camera->slot, fps));
}

// ---- acquisition ----------------------------------------------------------------------------

uint32_t vzGrab(vzcamera_t* camera, uint32_t value) {
    VZ_RECORD();
    if (camera->protocol == VZ_PROTOCOL_GEV) {
        const uint32_t reset = 1;
        gige::Status s = GEV_WriteRegister(camera->slot, 0x0944, 1, &reset);
        // Acquisition is started only when the register write succeeded. A failure of either step
        // disconnects the camera and gives the same group.
        if (s == 0)
            s = GEV_StartAcquisition(camera->slot, value);
        if (s != 0) {
            close_after_failure(camera, gev_disconnect);
            return 0x806D0000u | s;
        }
        return 0;
    }
    if (camera->protocol != VZ_PROTOCOL_U3V || !u3v_slot_valid(camera))
        return code::camera_type_not_supported;
    u3v_slot_t& slot = g_u3v_slots[camera->slot];
    // The stream must have been opened with vzOpenStreamChannel. The order matters: buffer count
    // and transfer size are set before the host side starts, and the host side runs before the
    // camera is told to send, so that the first images find a receiver. A failing step disconnects
    // the camera.
    gige::Status s = U3V_SetBufferCount(slot.stream, 32);
    if (s != 0)
        return u3v_failed(camera, 0x90080000u, s);
    s = U3V_SetTransferSize(slot.stream, 0x10000);
    if (s != 0)
        return u3v_failed(camera, 0x90090000u, s);
    s = U3V_AcquisitionStart(slot.stream, value);
    if (s != 0)
        return u3v_failed(camera, 0x90100000u, s);
    // Set before the start command and taken back by vzFreeze after the stop command, so the lock
    // covers the whole acquisition.
    s = XML_SetFeatureInteger(slot.xml, "TLParamsLocked", 1);
    if (s != 0)
        return u3v_failed(camera, 0x90110000u, s);
    s = u3v_execute(slot.xml, "AcquisitionStart");
    // Shares its group with the failed start of the host side above, so the two cannot be told
    // apart by the group alone.
    if (s != 0)
        return u3v_failed(camera, 0x90100000u, s);
    return 0;
}

uint32_t vzFreeze(vzcamera_t* camera) {
    VZ_RECORD();
    if (camera->protocol == VZ_PROTOCOL_GEV) {
        // A failed stop keeps a GigE Vision camera connected, whereas on USB3 Vision each failing
        // step below disconnects it.
        const gige::Status s = GEV_StopAcquisition(camera->slot);
        return s != 0 ? 0x80730000u | s : 0;
    }
    if (camera->protocol != VZ_PROTOCOL_U3V || !u3v_slot_valid(camera))
        return code::camera_type_not_supported;
    u3v_slot_t& slot = g_u3v_slots[camera->slot];
    uint32_t delivered = 0, dropped = 0;
    // The two counters are required by the call and then dropped. The host side stops first, the
    // camera gets its stop command 200 ms later, and the parameter lock is lifted last.
    gige::Status s = U3V_AcquisitionStop(slot.stream, &delivered, &dropped);
    if (s != 0)
        return u3v_failed(camera, 0x90130000u, s);
    platform::clock::sleep_ms(200);
    s = u3v_execute(slot.xml, "AcquisitionStop");
    if (s != 0)
        return u3v_failed(camera, 0x90130000u, s);
    s = XML_SetFeatureInteger(slot.xml, "TLParamsLocked", 0);
    if (s != 0)
        return u3v_failed(camera, 0x90140000u, s);
    return 0;
}

uint32_t vzGetImageBuffer(vzcamera_t* camera, vzimage_t* image) {
    if (camera == nullptr || image == nullptr || image->data == nullptr)
        return code::wrong_parameters;
    VZ_OPEN();
    if (camera->protocol == VZ_PROTOCOL_GEV) {
        // The header starts with the caller's values, so a field that the transport does not set
        // comes back unchanged. The initialisers go by position and must follow the field order of
        // GEV_IMAGE_HEADER.
        GEV_IMAGE_HEADER h{image->frameId,  image->timestamp,     image->pixelType, image->width,
                           image->height,   image->offsetX,       image->offsetY,   image->paddingX,
                           image->paddingY, image->missingPackets};
        const gige::Status s = GEV_GetImage(camera->slot, &h, image->data);
        // Copied before the status is examined, so that the caller sees the header, with its count
        // of missing packets, also after a failed image.
        copy_header(h, image);
        switch (s) {
        case 0:
            return 0;
        case gige::status::timeout:
            return 0x81010000u | s;
        case gige::status::grab_error:
            // A broken image gets one of two groups: 0x81030000 when packets are missing and
            // 0x81040000 when none are counted as missing.
            return (h.missingPackets != 0 ? 0x81030000u : 0x81040000u) | s;
        case gige::status::header_mismatch:
            return 0x81050000u | s;
        default:
            return 0x81000000u | s;
        }
    }
    if (camera->protocol != VZ_PROTOCOL_U3V || !u3v_slot_valid(camera))
        return code::camera_type_not_supported;
    U3V_IMAGE_HEADER h{};
    const gige::Status s = U3V_GetImage(g_u3v_slots[camera->slot].stream, image->data, 1000, &h);
    // Unlike on the GigE Vision path, the caller's image record stays untouched after a failure.
    if (s != 0)
        return 0x90120000u | s;
    copy_header(h, image);
    return 0;
}

uint32_t vzSetRingBuffer(vzcamera_t* camera, uint32_t count, uint8_t** buffers) {
    if (camera == nullptr || buffers == nullptr)
        return code::wrong_parameters;
    VZ_GEV_ONLY(code::camera_type_not_supported);
    return GEV_SetRingBuffer(camera->slot, count, buffers);
}

uint32_t vzGetImageRingBuffer(vzcamera_t* camera, vzimage_t* image, uint8_t* index,
                              uint8_t** buffers) {
    if (camera == nullptr || image == nullptr || index == nullptr || buffers == nullptr)
        return code::wrong_parameters;
    VZ_GEV_ONLY(code::camera_type_not_supported);
    GEV_IMAGE_HEADER h{};
    const gige::Status s = GEV_GetRingImage(camera->slot, &h, index, buffers);
    if (s != 0)
        return 0x81000000u | s;
    copy_header(h, image);
    // No pixels are copied: the record points at the caller's own ring buffer, and the contents
    // last until that buffer is filled again.
    image->data = buffers[*index];
    return 0;
}

uint32_t vzQueueRingBuffer(vzcamera_t* camera, uint32_t value) {
    VZ_RECORD();
    VZ_GEV_ONLY(code::camera_type_not_supported);
    return GEV_QueueRingBuffer(camera->slot, value);
}

uint32_t vzReleaseRingBuffer(vzcamera_t* camera) {
    VZ_RECORD();
    VZ_GEV_ONLY(code::camera_type_not_supported);
    return GEV_ReleaseRingBuffer(camera->slot);
}

// ---- camera description file ----------------------------------------------------------------

uint32_t vzGetXMLFile(vzcamera_t* camera, const char* path) {
    if (camera == nullptr || path == nullptr)
        return code::wrong_parameters;
    VZ_OPEN();
    std::vector<uint8_t> buffer;
    if (camera->protocol == VZ_PROTOCOL_GEV) {
        uint32_t size = 0;
        gige::Status s = GEV_GetXmlSize(camera->slot, &size);
        // An empty description counts as a read error, since it would otherwise replace the
        // caller's file with an empty one.
        if (s == 0 && size == 0)
            s = gige::status::xml_read_error;
        if (s != 0)
            return 0x80750000u | s;
        buffer.resize(size);
        s = GEV_ReadXml(camera->slot, buffer.data());
        if (s != 0)
            return 0x80750000u | s;
    } else if (camera->protocol == VZ_PROTOCOL_U3V && u3v_slot_valid(camera)) {
        uint8_t* xml = nullptr;
        uint32_t size = 0;
        const gige::Status s = U3V_ReadXml(g_u3v_slots[camera->slot].control, &xml, &size, 1);
        if (s != 0)
            return 0x90150000u | s;
        // The text belongs to the transport, so it is copied and given back before the file is
        // written, and a failed save cannot leak it.
        buffer.assign(xml, xml + size);
        U3V_FreeXml(xml);
    } else {
        return code::camera_type_not_supported;
    }
    // Whole or not at all: an earlier description stays as it was when this one cannot be
    // stored.
    return files::save(
        path, std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()),
        code::open_file_failed);
}

// ---- features -------------------------------------------------------------------------------

namespace {

// Text buffers the transports fill for enumeration values, entries and invalidators.
constexpr uint32_t kTextBuffer = 128;

// The parameter record as the path gives it: normalised for GigE Vision.
gige::Status read_params(vzcamera_t* camera, const char* name, vz_feature_parameters_t& out) {
    gige::FeatureParameters p;
    gige::Status s;
    if (camera->protocol == VZ_PROTOCOL_GEV) {
        s = GEV_GetFeatureParameter(camera->slot, name, &p);
        if (s == 0) {
            copy_parameters(p, out, true);
            // A range given upside down would make vzSetCameraFeatureInt refuse every value. With
            // a minimum of 0 and a maximum of -1 the maximum becomes 2147483647, and the float
            // range is opened the same way.
            if (out.intMin > out.intMax)
                out.intMax = 0x7FFFFFFF;
            if (out.floatMin > out.floatMax)
                out.floatMax = 999999999.0;
        }
    } else {
        s = XML_GetFeatureParameter(xml_of(camera), name, &p);
        // USB3 Vision limits are passed on as they are, and out.extra is not written on this path.
        if (s == 0)
            copy_parameters(p, out, false);
    }
    return s;
}

// After check() has passed, false means USB3 Vision, and the callers rely on that when they go on
// to xml_of.
bool is_gev(const vzcamera_t* c) {
    return c->protocol == VZ_PROTOCOL_GEV;
}

// Null checks and protocol check shared by the feature exports.
uint32_t check(vzcamera_t* camera) {
    // Must pass before a feature call uses the slot, since xml_of and the transport calls take it
    // without a test.
    if (closed_by_failure(camera))
        return code::camera_not_connected;
    if (camera->protocol == VZ_PROTOCOL_GEV)
        return 0;
    if (camera->protocol == VZ_PROTOCOL_U3V && u3v_slot_valid(camera))
        return 0;
    return code::camera_type_not_supported;
}

} // namespace

// Returns from the function that uses it and expects parameters called camera and name. The
// argument is the function's own null test, or false when it has no further pointer to check.
#define VZ_FEATURE_CHECK(...)                                                                      \
    if (camera == nullptr || name == nullptr || __VA_ARGS__)                                       \
        return code::wrong_parameters;                                                             \
    if (const uint32_t bad = check(camera); bad != 0)                                              \
        return bad;

uint32_t vzGetFeatureParams(vzcamera_t* camera, const char* name, vz_feature_parameters_t* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    const gige::Status s = read_params(camera, name, *out);
    return s != 0 ? 0x80370000u | s : 0;
}

uint32_t vzGetFeatureTooltip(vzcamera_t* camera, const char* name, char* buffer, uint32_t size) {
    VZ_FEATURE_CHECK(buffer == nullptr);
    const gige::Status s = is_gev(camera)
                               ? GEV_GetFeatureTooltip(camera->slot, name, buffer, size)
                               : XML_GetFeatureTooltip(xml_of(camera), name, buffer, size);
    return s != 0 ? 0x80380000u | s : 0;
}

// No size is passed in, so out must hold at least the 128 bytes of kTextBuffer that the transport
// is told it may fill.
uint32_t vzGetFeatureInvalidator(vzcamera_t* camera, const char* name, uint8_t index, char* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    if (!is_gev(camera)) {
        const gige::Status s =
            XML_GetFeatureInvalidator(xml_of(camera), name, index, out, kTextBuffer);
        return s != 0 ? 0x90070000u | s : 0;
    }
    // The parameter record is read for its invalidatorCount, so that an index past the end gets
    // its own code. On USB3 Vision the description layer judges the index itself.
    vz_feature_parameters_t p{};
    gige::Status s = read_params(camera, name, p);
    if (s != 0)
        return 0x806A0000u | s;
    if (index >= p.invalidatorCount)
        return code::invalidator_index;
    s = GEV_GetFeatureInvalidator(camera->slot, name, index, out, kTextBuffer);
    return s != 0 ? 0x806A0000u | s : 0;
}

namespace {

// A set of parameter types, bit t standing for type t; kAnyType takes every type.
using TypeSet = uint32_t;
constexpr TypeSet kAnyType = 0xFFFFFFFFu;
// types({2, 5}) sets the bits 2 and 5, which gives 0x24. A type number must be below 32 to fit the
// set.
constexpr TypeSet types(std::initializer_list<uint8_t> list) {
    TypeSet set = 0;
    for (uint8_t t : list)
        set |= TypeSet{1} << t;
    return set;
}
// The test against 32 comes before the shift, because shifting a 32-bit value that far is
// undefined. kAnyType is compared first and so lets larger type numbers through too.
bool accepts(TypeSet set, uint8_t type) {
    return set == kAnyType || (type < 32 && (set >> type & 1u) != 0);
}

// What a typed getter or setter checks before its transport call, and how it reports. The two
// paths differ in the types they take, in which setters refuse read-only features, and in
// whether a failed parameter read on USB3 Vision carries the group (GigE Vision always does).
struct FeatureRule {
    uint32_t group; // of a failed parameter read or transport call
    // Concerns the parameter read alone: a failed transport call carries the group on both paths,
    // through dispatch.
    bool group_on_u3v = false;
    TypeSet gev_types, u3v_types;
    bool read_only_gev = false, read_only_u3v = false; // refuses a read-only feature
    bool retry_gev = false;                            // repeats the GigE Vision call while busy
};

constexpr uint32_t kGet = code::get_feature_failed;
constexpr uint32_t kSet = code::set_feature_failed;
// GigE Vision also lets an enumeration (type 5) be read as an integer, while USB3 Vision takes
// type 2 alone. Integer and float rules are the ones that retry.
constexpr FeatureRule kGetInt{.group = kGet,
                              .group_on_u3v = true,
                              .gev_types = types({2, 5}),
                              .u3v_types = types({2}),
                              .retry_gev = true};
constexpr FeatureRule kGetFloat{
    .group = kGet, .gev_types = types({3}), .u3v_types = types({3}), .retry_gev = true};
constexpr FeatureRule kGetString{
    .group = kGet, .gev_types = types({4, 5}), .u3v_types = types({4})};
constexpr FeatureRule kGetBool{
    .group = kGet, .group_on_u3v = true, .gev_types = types({7}), .u3v_types = types({7})};
constexpr FeatureRule kGetEnum{.group = kGet, .gev_types = types({5}), .u3v_types = types({5})};
// On USB3 Vision this getter leaves the type to the description layer.
constexpr FeatureRule kGetCommand{.group = kGet, .gev_types = types({6}), .u3v_types = kAnyType};
constexpr FeatureRule kSetInt{.group = kSet,
                              .group_on_u3v = true,
                              .gev_types = types({2, 5}),
                              .u3v_types = types({2}),
                              .read_only_gev = true,
                              .read_only_u3v = true,
                              .retry_gev = true};
constexpr FeatureRule kSetFloat{.group = kSet,
                                .group_on_u3v = true,
                                .gev_types = types({3}),
                                .u3v_types = types({3}),
                                .read_only_gev = true,
                                .read_only_u3v = true,
                                .retry_gev = true};
// The string, Boolean and enumeration setters refuse a read-only feature here on GigE Vision; on
// USB3 Vision the request goes on to the description layer.
constexpr FeatureRule kSetString{
    .group = kSet, .gev_types = types({4, 5}), .u3v_types = types({4}), .read_only_gev = true};
constexpr FeatureRule kSetBool{.group = kSet,
                               .group_on_u3v = true,
                               .gev_types = types({7}),
                               .u3v_types = types({7}),
                               .read_only_gev = true};
constexpr FeatureRule kSetEnum{
    .group = kSet, .gev_types = types({5}), .u3v_types = types({5}), .read_only_gev = true};
// Neither path tests a command for being read-only.
constexpr FeatureRule kSetCommand{.group = kSet, .gev_types = types({6}), .u3v_types = types({6})};

// Reads the parameter record and applies the rule's type and read-only checks: 0 when the
// transport call may follow.
uint32_t admit(vzcamera_t* camera, const char* name, const FeatureRule& rule,
               vz_feature_parameters_t& p) {
    const bool gev = is_gev(camera);
    // A retrying call rides through a short silence from its first request on, the parameter
    // record's reads included.
    const gige::Status s = gev && rule.retry_gev
                               ? retry(camera->slot, [&] { return read_params(camera, name, p); })
                               : read_params(camera, name, p);
    if (s != 0)
        return (gev || rule.group_on_u3v) ? rule.group | s : s;
    // The type is judged before the access, so a read-only feature of the wrong type answers
    // invalid_type.
    if (!accepts(gev ? rule.gev_types : rule.u3v_types, p.type))
        return code::invalid_type;
    if ((gev ? rule.read_only_gev : rule.read_only_u3v) && is_read_only(p))
        return code::read_only;
    return 0;
}

// The transport call of the record's path, with the same arguments after the name on both.
template <typename... Args>
uint32_t dispatch(vzcamera_t* camera, const char* name, const FeatureRule& rule,
                  gige::Status (*gev_call)(uint8_t, const char*, Args...),
                  gige::Status (*xml_call)(XML_HANDLE, const char*, Args...), Args... args) {
    gige::Status s;
    if (!is_gev(camera))
        s = xml_call(xml_of(camera), name, args...);
    else if (rule.retry_gev)
        s = retry(camera->slot, [&] { return gev_call(camera->slot, name, args...); });
    else
        s = gev_call(camera->slot, name, args...);
    return s != 0 ? rule.group | s : 0;
}

// A getter or setter that needs no check beyond its rule.
template <typename... Args>
uint32_t feature_call(vzcamera_t* camera, const char* name, const FeatureRule& rule,
                      gige::Status (*gev_call)(uint8_t, const char*, Args...),
                      gige::Status (*xml_call)(XML_HANDLE, const char*, Args...),
                      std::type_identity_t<Args>... args) {
    vz_feature_parameters_t p{};
    // The parameter record is read from the camera's description at each call, so the type and
    // access checks follow the present state.
    if (const uint32_t r = admit(camera, name, rule, p); r != 0)
        return r;
    // The types are named because they come from the two transport functions alone. The arguments
    // take no part in the deduction, so they convert to what those functions expect.
    return dispatch<Args...>(camera, name, rule, gev_call, xml_call, args...);
}

} // namespace

uint32_t vzGetCameraFeatureInt(vzcamera_t* camera, const char* name, int64_t* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    return feature_call(camera, name, kGetInt, GEV_GetFeatureInteger, XML_GetFeatureInteger, out);
}

uint32_t vzGetCameraFeatureFloat(vzcamera_t* camera, const char* name, double* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    return feature_call(camera, name, kGetFloat, GEV_GetFeatureFloat, XML_GetFeatureFloat, out);
}

uint32_t vzGetCameraFeatureString(vzcamera_t* camera, const char* name, char* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    return feature_call(camera, name, kGetString, GEV_GetFeatureString, XML_GetFeatureString, out);
}

uint32_t vzGetCameraFeatureBool(vzcamera_t* camera, const char* name, int32_t* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    return feature_call(camera, name, kGetBool, GEV_GetFeatureBoolean, XML_GetFeatureBoolean, out);
}

// No size is passed in, so out must hold the 128 bytes of kTextBuffer that the transport may fill.
uint32_t vzGetCameraFeatureEnum(vzcamera_t* camera, const char* name, char* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    return feature_call(camera, name, kGetEnum, GEV_GetFeatureEnumeration,
                        XML_GetFeatureEnumeration, out, kTextBuffer);
}

uint32_t vzGetCameraFeatureEnumName(vzcamera_t* camera, const char* name, uint8_t index,
                                    char* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    vz_feature_parameters_t p{};
    if (const uint32_t r = admit(camera, name, kGetEnum, p); r != 0)
        return r;
    if (index >= p.enumCount)
        return code::enum_index;
    if (!is_gev(camera)) {
        // The name goes through a local buffer, so out is untouched after a failure and receives
        // no more than the name and its terminator. The GigE Vision path below writes into out
        // directly and may use all 128 bytes.
        char entry[kTextBuffer];
        const gige::Status s =
            XML_GetFeatureEnumerationName(xml_of(camera), name, index, entry, sizeof entry);
        if (s != 0)
            return code::enum_name_failed | s;
        std::memcpy(out, entry, std::strlen(entry) + 1);
        return 0;
    }
    const gige::Status s =
        GEV_GetFeatureEnumerationName(camera->slot, name, index, out, kTextBuffer);
    if (s != 0) {
        // After a failure out carries the name of the status in place of an entry name, so the
        // caller must look at the result before using the text. The buffers satisfy the 43 and 120
        // bytes that vzGetErrorString asks for.
        char status_name[64], text[128];
        vzGetErrorString(s, status_name, text);
        std::snprintf(out, kTextBuffer, "%s", status_name);
        return code::get_feature_failed | s;
    }
    // An empty name counts as a failure and answers the group without a status.
    return out[0] == '\0' ? code::get_feature_failed : 0;
}

uint32_t vzGetCameraFeatureCommand(vzcamera_t* camera, const char* name, int32_t* out) {
    VZ_FEATURE_CHECK(out == nullptr);
    return feature_call(camera, name, kGetCommand, GEV_GetFeatureCommand, XML_GetFeatureCommand,
                        out);
}

uint32_t vzSetCameraFeatureInt(vzcamera_t* camera, const char* name, int64_t value) {
    VZ_FEATURE_CHECK(false);
    vz_feature_parameters_t p{};
    if (const uint32_t r = admit(camera, name, kSetInt, p); r != 0)
        return r;
    // Taken into a signed 64-bit value, because the remainder of a negative value by an unsigned
    // 32-bit increment must keep its sign. Steps are counted from 0, not from the feature's
    // minimum.
    const int64_t inc = p.increment;
    const bool off_step = inc != 0 && value % inc != 0;
    if (is_gev(camera) && off_step) {
        // GigE Vision: up to the smallest multiple of the increment above the value.
        const int64_t down = value - ((value % inc) + inc) % inc;
        // With an increment of 4, the value 10 goes down to 8 and then up to 12, and -10 goes down
        // to -12 and up to -8. Adding inc before the second remainder is what makes negative
        // values round the right way. A value already on a step does not come here.
        value = down + inc;
    }
    // Tested after the rounding, so with a maximum of 11 and an increment of 4 the value 10
    // becomes 12 and is refused. On USB3 Vision the value is still the caller's, and the limits
    // are judged before the step.
    if (value < p.intMin || value > p.intMax)
        return code::integer_out_of_limits;
    if (!is_gev(camera) && off_step) // USB3 Vision refuses the value instead
        return code::integer_wrong_increment;
    return dispatch<int64_t>(camera, name, kSetInt, GEV_SetFeatureInteger, XML_SetFeatureInteger,
                             value);
}

uint32_t vzSetCameraFeatureFloat(vzcamera_t* camera, const char* name, double value) {
    VZ_FEATURE_CHECK(false);
    vz_feature_parameters_t p{};
    if (const uint32_t r = admit(camera, name, kSetFloat, p); r != 0)
        return r;
    // Both limits are allowed values. The feature's floatIncrement is not applied, so a value
    // between two steps goes to the transport as given.
    if (value < p.floatMin || value > p.floatMax)
        return code::float_out_of_limits;
    return dispatch<double>(camera, name, kSetFloat, GEV_SetFeatureFloat, XML_SetFeatureFloat,
                            value);
}

uint32_t vzSetCameraFeatureString(vzcamera_t* camera, const char* name, const char* text) {
    VZ_FEATURE_CHECK(text == nullptr);
    return feature_call(camera, name, kSetString, GEV_SetFeatureString, XML_SetFeatureString, text);
}

uint32_t vzSetCameraFeatureBool(vzcamera_t* camera, const char* name, uint32_t value) {
    VZ_FEATURE_CHECK(false);
    return feature_call(camera, name, kSetBool, GEV_SetFeatureBoolean, XML_SetFeatureBoolean,
                        value);
}

uint32_t vzSetCameraFeatureEnum(vzcamera_t* camera, const char* name, const char* text) {
    VZ_FEATURE_CHECK(text == nullptr);
    // The length leaves out the terminator. strlen relies on the null check above.
    return feature_call(camera, name, kSetEnum, GEV_SetFeatureEnumeration,
                        XML_SetFeatureEnumeration, text, static_cast<uint32_t>(std::strlen(text)));
}

namespace {
// The loop ends at the end of the shorter text, and the last comparison is true when both end
// there, so "Abc" equals "abc" but not "abcd". The casts are needed because tolower is undefined
// for negative char values.
bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}
} // namespace

uint32_t vzSetCameraFeatureCommand(vzcamera_t* camera, const char* name, uint32_t value) {
    VZ_FEATURE_CHECK(false);
    vz_feature_parameters_t p{};
    if (const uint32_t r = admit(camera, name, kSetCommand, p); r != 0)
        return r;
    if (!is_gev(camera)) {
        const gige::Status s = XML_SetFeatureCommand(xml_of(camera), name, value);
        return s != 0 ? code::set_feature_failed | s : 0;
    }
    const bool start = equals_ignoring_case(name, "AcquisitionStart");
    // On GigE Vision the stream channel is closed before the start command and opened again after
    // it. If the close fails, the command is not sent and the transport's status is returned
    // without a group.
    if (start) {
        const gige::Status s = GEV_CloseStreamChannel(camera->slot);
        if (s != 0)
            return s;
    }
    const gige::Status s = GEV_SetFeatureCommand(camera->slot, name, value);
    // The channel is opened again even when the command failed, so the caller does not lose its
    // stream. A failure to open it wins over the command's own status and is returned without its
    // group: 0x8064C008 becomes 0xC008.
    if (start) {
        const uint32_t reopened = gev_open_stream(camera);
        if (reopened != 0)
            return reopened & 0xFFFFu;
    }
    if (s != 0)
        return code::set_feature_failed | s;
    // Only the flag changes. The slot, the information and the feature list stay held until
    // vzDisconnect, or until vzConnect gives up the old connection.
    if (equals_ignoring_case(name, "DeviceReset"))
        camera->connected = 0;
    return 0;
}

namespace {

// name points into the transport's list and is not copied, so an entry is good for as long as that
// list stands. vzGetFeatureList copies the text into its own nodes.
struct ListEntry {
    const char* name;
    uint8_t isFeature, level;
};

// The transport's feature list in order; a failure gives group | status.
template <typename Handle, typename Node>
uint32_t list_entries(gige::Status (*list)(Handle, Node**, uint32_t*), Handle handle,
                      uint32_t group, std::vector<ListEntry>& entries) {
    // The two transports have different node types with the same member names, hence the template.
    // The nodes stay the transport's and are not freed here, and depth is asked for because the
    // call requires it.
    Node* head = nullptr;
    uint32_t depth = 0;
    const gige::Status s = list(handle, &head, &depth);
    if (s != 0)
        return group | s;
    for (const Node* n = head; n != nullptr; n = n->next)
        entries.push_back({n->name, n->isFeature, n->level});
    return 0;
}

} // namespace

uint32_t vzGetFeatureList(vzcamera_t* camera) {
    VZ_RECORD();
    if (const uint32_t bad = check(camera); bad != 0)
        return bad;
    std::vector<ListEntry> entries;
    const uint32_t listed =
        is_gev(camera) ? list_entries(GEV_GetFeatureList, camera->slot, 0x80690000u, entries)
                       : list_entries(XML_GetFeatureList, xml_of(camera), 0x90060000u, entries);
    if (listed != 0)
        return listed;
    // The old list is freed after the new one was obtained, so a failed listing leaves the
    // caller's earlier list in place. After this line pointers into the old list are no longer
    // valid.
    free_feature_chain(camera);
    // tail points at the link to fill next, first the record's head and then the next field of the
    // last node, so the first node needs no case of its own and the transport's order is kept.
    vzfeature_node_t** tail = &camera->features;
    uint32_t count = 0;
    for (const ListEntry& e : entries) {
        vz_feature_parameters_t p{};
        // An entry whose parameters cannot be read, or that is invisible or not implemented, is
        // left out without failing the call. featureCount can therefore be smaller than the
        // transport's list.
        if (read_params(camera, e.name, p) != 0 || p.visibility == 0 || p.implemented == 0)
            continue;
        auto* node = static_cast<vzfeature_node_t*>(std::calloc(1, sizeof(vzfeature_node_t)));
        if (node == nullptr) {
            std::printf("[ERROR] - GEVGetFeatureList(): malloc error\n");
            // The nodes made so far stay linked and counted, so the record remains consistent and
            // clear_record frees them later.
            camera->featureCount = count;
            return 0xFFFFFFFFu;
        }
        // A name longer than 127 characters is cut to fit the node. calloc has already set next to
        // null, so the list is properly ended after each node.
        std::snprintf(node->name, sizeof node->name, "%s", e.name);
        node->isFeature = e.isFeature;
        node->level = e.level;
        node->visibility = p.visibility;
        *tail = node;
        tail = &node->next;
        ++count;
    }
    camera->featureCount = count;
    return 0;
}
