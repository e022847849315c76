// The per-port device records of this plug-in and the register cache they own.
#include "camera/framework.h"
#include "camera/status_codes.h"

#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace camera {
namespace {

// A record with the storage of its cache arrays; the record's pointers point into it.
struct OwnedRecord {
    DeviceRecord record{};
    std::unique_ptr<uint8_t[]> values;
    std::unique_ptr<uint8_t[]> states;
};

// An empty slot means the port has no record. Each record is allocated on its own, so its address
// holds until it is released.
std::array<std::unique_ptr<OwnedRecord>, kMaxPorts> g_device_list;

OwnedRecord* owned(int port) {
    if (port < 0 || port >= kMaxPorts)
        return nullptr;
    return g_device_list[static_cast<size_t>(port)].get();
}

// The cache entry of `address`, or -1 when the block does not lie wholly inside the cache.
int64_t cache_index(uint32_t address, uint32_t length) {
    // Widened to 64 bits so that address plus length cannot wrap past the bounds check below.
    uint64_t a = address;
    // Folds the window onto the low entries: 4 bytes at 0xC010 use entries 0x10 to 0x13. A block
    // that starts at 0xC000 or ends beyond 0xC7FF is not folded and must fit at its own address.
    if (cache_layout.window_c000 && a >= 0xC001 && a + length - 1 <= 0xC7FF)
        a -= 0xC000;
    if (length == 0 || a + length > cache_layout.entries)
        return -1;
    return static_cast<int64_t>(a);
}

} // namespace

DeviceRecord* device_record(int port) {
    OwnedRecord* o = owned(port);
    return o ? &o->record : nullptr;
}

// Returns null for a port out of range, a port that already has a record, or failed allocation; an
// existing record is never replaced. The cache pointers stay null until initCache, and until then
// the cache functions store nothing and report a miss.
DeviceRecord* create_device_record(int port) {
    if (port < 0 || port >= kMaxPorts || g_device_list[static_cast<size_t>(port)])
        return nullptr;
    auto o = std::unique_ptr<OwnedRecord>(new (std::nothrow) OwnedRecord);
    if (!o)
        return nullptr;
    o->record.feedback = progress_dummy;
    g_device_list[static_cast<size_t>(port)] = std::move(o);
    return &g_device_list[static_cast<size_t>(port)]->record;
}

// Frees the cache arrays along with the record, so pointers obtained from device_record or
// create_device_record are dead afterwards.
void release_device_record(int port) {
    if (port >= 0 && port < kMaxPorts)
        g_device_list[static_cast<size_t>(port)].reset();
}

} // namespace camera

using camera::cache_layout;

int progress_dummy(int) {
    return 0;
}

// The end time is fixed once and the clock read again after each sleep, so a sleep that returns
// early does not shorten the wait. A negative time counts as 0.
void vzWait_ms(int ms) {
    const uint64_t end = platform::clock::now_ms() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    for (uint64_t now = platform::clock::now_ms(); now < end; now = platform::clock::now_ms())
        platform::clock::sleep_ms(end - now);
}

void vzWait() {
    vzWait_ms(1000);
}

// Needs the port's record to exist. Calling it again discards all cached values and states. Either
// both arrays are set or, when memory runs out, neither.
int initCache(int port) {
    camera::OwnedRecord* o = camera::owned(port);
    if (!o)
        return camera::status::kNoMemory;
    const uint32_t n = cache_layout.entries;
    o->values.reset(new (std::nothrow) uint8_t[n]());
    o->states.reset(new (std::nothrow) uint8_t[n]);
    if (!o->values || !o->states) {
        o->values.reset();
        o->states.reset();
        o->record.cache_values = o->record.cache_states = nullptr;
        return camera::status::kNoMemory;
    }
    // With every entry at kCacheNever, setRegisterCache keeps no transferred value. Entries meant
    // to be cached must first be given another state.
    std::fill_n(o->states.get(), n, camera::kCacheNever);
    o->record.cache_values = o->values.get();
    o->record.cache_states = o->states.get();
    return 0;
}

// Null bytes change the states alone and leave the values as they are. A block not wholly inside
// the cache is ignored without an error.
void setRegisterCache(int port, uint32_t address, const uint8_t* bytes, uint32_t length,
                      uint8_t state) {
    DeviceRecord* r = camera::device_record(port);
    const int64_t at = camera::cache_index(address, length);
    if (!r || !r->cache_states || at < 0)
        return;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t e = static_cast<size_t>(at) + i;
        // A transferred value never turns a volatile entry into a cached one.
        if (state == camera::kCacheValid && r->cache_states[e] == camera::kCacheNever)
            continue;
        if (bytes)
            r->cache_values[e] = bytes[i];
        r->cache_states[e] = state;
    }
}

// All or nothing: a single entry that is not valid makes the whole block a miss, and out is then
// left untouched.
int getRegisterCache(int port, uint32_t address, uint8_t* out, uint32_t length) {
    DeviceRecord* r = camera::device_record(port);
    const int64_t at = camera::cache_index(address, length);
    if (!r || !r->cache_states || at < 0)
        return -1;
    for (uint32_t i = 0; i < length; ++i)
        if (r->cache_states[static_cast<size_t>(at) + i] != camera::kCacheValid)
            return -1;
    std::copy_n(r->cache_values + at, length, out);
    return 0;
}

// Returns 0 only if every entry is valid and equal to the given bytes, which lets cached_write
// skip the line. One differing byte sends the whole block.
int checkCache(int port, uint32_t address, const uint8_t* bytes, uint32_t length) {
    DeviceRecord* r = camera::device_record(port);
    const int64_t at = camera::cache_index(address, length);
    if (!r || !r->cache_states || at < 0)
        return -1;
    for (uint32_t i = 0; i < length; ++i) {
        const size_t e = static_cast<size_t>(at) + i;
        if (r->cache_states[e] != camera::kCacheValid || r->cache_values[e] != bytes[i])
            return -1;
    }
    return 0;
}
