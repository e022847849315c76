// The simulated MultiCam driver: one process-wide state of boards, channels and surfaces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "platform/multicam.h"
#include "platform/multicam_sim.h"

namespace multicam {
namespace {

using platform::grabbers::FramePacer;
using platform::grabbers::FrameTarget;
using Value = std::variant<int64_t, std::string>;

// Largest window side SetChannelInt accepts, and also the default sensor size, so with the
// defaults no accepted window is cut.
constexpr int32_t kMaxImageSize = 16384;

// One image buffer. The pixels sit behind a pointer, so moving the record into the surface map
// leaves their address unchanged. The pitch is in bytes and includes the row padding.
struct SurfaceRecord {
    std::unique_ptr<uint8_t[]> memory;
    int64_t pitch = 0;
};

// Everything known about one channel. The channel map and last_channel share ownership, while the
// pacer's thread holds only a raw pointer, so the pacer must be gone before the record is. Apart
// from the pacer's own work, the fields are used under the mutex in State.
struct ChannelRecord {
    McHandle handle = 0;
    int32_t board = -1;
    int32_t state = state::Idle;
    int32_t width = 640;
    int32_t height = 480;
    int32_t color_format = ColorFormatY8;
    int32_t surface_count = 16;
    // Last accepted value by parameter id. For a window size this is the value asked for; the
    // value in effect is in width or height.
    std::map<uint32_t, Value> params;
    // Log of accepted sets in call order, with integers written as decimal text. Refused sets
    // leave no entry.
    std::vector<std::pair<uint32_t, std::string>> sets;
    McCallback callback = nullptr;
    void* context = nullptr;
    std::vector<McHandle> ring; // the surfaces in use, in filling order
    // Pitch and height the ring was allocated for, which PrepareRing compares with the current
    // geometry.
    int64_t ring_pitch = 0;
    int32_t ring_height = 0;
    // Position in the ring of the next surface to fill; an index, not a handle.
    size_t next_surface = 0;
    // Declared last so that it goes first: its thread is joined before the rest is freed.
    std::unique_ptr<FramePacer> pacer;
};

// The driver's whole state, guarded by one mutex that is not recursive, so the helpers below
// expect their caller to hold it and do not lock it themselves. Colour format, image size and
// surface count are defaults that McCreate copies into a new channel; board count and sensor size
// are looked up at the time of each call.
struct State {
    std::mutex mutex;
    int open_count = 0;
    int board_count = 2;
    int32_t color_format = ColorFormatY8;
    int32_t width = 640;
    int32_t height = 480;
    int32_t surface_count = 16;
    int32_t sensor_width = kMaxImageSize;
    int32_t sensor_height = kMaxImageSize;
    std::map<uint32_t, Value> configuration;
    std::map<McHandle, std::shared_ptr<ChannelRecord>> channels;
    // Surfaces live as long as their channel: frames may show them until then.
    std::map<McHandle, std::pair<McHandle, SurfaceRecord>> surfaces;
    // Channel handles start just above MC_CHANNEL and surface handles above MC_CONFIGURATION, so a
    // lookup by handle alone tells the kinds apart. Handles are counted up and not given out again
    // after deletion.
    McHandle next_channel = 0x00010001;
    McHandle next_surface = 0x40000001;
    std::shared_ptr<ChannelRecord> last_channel; // kept after deletion for inspection
};

State& S() {
    static State* state = new State; // outlives every static that may still close the driver
    return *state;
}

// The control is kept apart from State and is used without its mutex, for example when checking
// for failures and when filling a frame. Like State, it is not destroyed at exit.
platform::grabbers::SimBoardControl& C() {
    static auto* control = new platform::grabbers::SimBoardControl;
    return *control;
}

// Looks for a failure set for the function as a whole, then for the function with this parameter.
// Setting ChannelState, for example, tries "McSetParamInt" and then "McSetParamInt:0x3c000".
// Callers ask before they lock or change anything, so an injected failure leaves the driver's
// state as it was.
std::optional<McStatus> Injected(const char* call, std::optional<uint32_t> id = std::nullopt) {
    if (auto code = C().takeFailure(call))
        return *code;
    if (id) {
        char name[64];
        std::snprintf(name, sizeof name, "%s:0x%x", call, *id);
        if (auto code = C().takeFailure(name))
            return *code;
    }
    return std::nullopt;
}

// Bytes of one sample, not of one pixel: RGB24 has one byte per sample and three samples per
// pixel.
int BytesPerSample(int32_t format) {
    return (format == ColorFormatY10 || format == ColorFormatY16) ? 2 : 1;
}
int SamplesPerPixel(int32_t format) {
    return format == ColorFormatRGB24 ? 3 : 1;
}
// The three grey formats have their own width; RGB24 is answered by the default branch.
int32_t DataWidthOf(int32_t format) {
    switch (format) {
    case ColorFormatY8:
        return DataWidth8;
    case ColorFormatY10:
        return DataWidth10;
    case ColorFormatY16:
        return DataWidth16;
    default:
        return DataWidthColor24;
    }
}

// Returns null for an unknown handle. The shared pointer keeps the record alive even after the
// caller has erased it from the map, which McDelete relies on.
std::shared_ptr<ChannelRecord> FindChannel(McHandle h) {
    auto it = S().channels.find(h);
    return it == S().channels.end() ? nullptr : it->second;
}

// Allocates a ring for the channel's current geometry unless the last one still fits. Old
// surfaces stay allocated (and valid) until the channel goes.
void PrepareRing(ChannelRecord& ch) {
    // Rounds the row length up to a multiple of 64 bytes. An RGB24 row of 100 pixels has 300
    // bytes: (300 + 63) / 64 is 5, giving a pitch of 320.
    const int64_t pitch = (static_cast<int64_t>(ch.width) * BytesPerSample(ch.color_format) *
                               SamplesPerPixel(ch.color_format) +
                           63) /
                          64 * 64;
    // The pitch is compared, not the width: Y8 images 600 and 640 pixels wide both have a pitch of
    // 640 and can share a ring. A kept ring also keeps next_surface, so a restarted channel goes
    // on where it stopped.
    if (!ch.ring.empty() && ch.ring_pitch == pitch && ch.ring_height == ch.height &&
        static_cast<int32_t>(ch.ring.size()) == ch.surface_count)
        return;
    ch.ring.clear();
    for (int32_t i = 0; i < ch.surface_count; ++i) {
        SurfaceRecord s;
        s.pitch = pitch;
        // The array starts zeroed. A 640 x 480 Y8 surface takes 640 * 480 = 307200 bytes.
        s.memory = std::make_unique<uint8_t[]>(static_cast<size_t>(pitch) * ch.height);
        const McHandle h = S().next_surface++;
        S().surfaces.emplace(h, std::make_pair(ch.handle, std::move(s)));
        ch.ring.push_back(h);
    }
    ch.ring_pitch = pitch;
    ch.ring_height = ch.height;
    // An index left from a longer ring could lie past the end of this one, say position 12 after
    // going from 16 surfaces to 4.
    ch.next_surface = 0;
}

// Runs on the channel's thread for every frame the simulated camera sends.
void DeliverSurface(ChannelRecord* ch, uint64_t number) {
    McCallback callback = nullptr;
    void* context = nullptr;
    McHandle surface = 0;
    FrameTarget target;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // A frame that arrives after the channel has left Active is dropped without touching a
        // surface.
        if (ch->state != state::Active || ch->ring.empty())
            return;
        surface = ch->ring[ch->next_surface];
        // The ring goes round without asking whether a reader is done: with 16 surfaces, index 15
        // is followed by 0, and a surface is written again 16 frames later.
        ch->next_surface = (ch->next_surface + 1) % ch->ring.size();
        // The memory stays valid after the lock is released, because deletion and the last close
        // join this thread before they erase surfaces.
        SurfaceRecord& s = S().surfaces.at(surface).second;
        target = FrameTarget{s.memory.get(),
                             ch->width,
                             ch->height,
                             s.pitch,
                             BytesPerSample(ch->color_format),
                             SamplesPerPixel(ch->color_format)};
        // The signal number is added to the parameter id, so this looks up 0x60001. A signal that
        // was not enabled, or was set as text, counts as off.
        auto enable = ch->params.find(param::SignalEnable + SignalSurfaceFilled);
        if (enable != ch->params.end() && std::holds_alternative<int64_t>(enable->second) &&
            std::get<int64_t>(enable->second) == SignalEnableOn) {
            callback = ch->callback;
            context = ch->context;
        }
    }
    // The surface is filled even when no callback is due; the enable parameter controls only the
    // notification.
    C().frameSource()->fill(target, number);
    if (callback != nullptr) {
        // The info lives on this stack, so a callback must copy what it wants to keep.
        McSignalInfo info{context, ch->handle, SignalSurfaceFilled, surface};
        callback(&info);
    }
}

// Moves a channel between states with the mutex held. Only Active produces frames; entering it
// needs a camera file, and the other three states just stop the pacer if it was running.
McStatus SetChannelState(ChannelRecord& ch, int32_t value) {
    if (value != state::Idle && value != state::Active && value != state::Ready &&
        value != state::Orphan)
        return MC_INVALID_VALUE;
    if (value == state::Active) {
        if (!ch.params.count(param::CamFile))
            return MC_NO_CAMERA_FILE;
        // Setting Active on an active channel succeeds without starting the pacer a second time.
        // On a real start the caller's lock keeps the first frame waiting until ring and state are
        // both in place.
        if (ch.state != state::Active) {
            PrepareRing(ch);
            ch.state = value;
            ch.pacer->start();
        }
        return MC_OK;
    }
    // The pacer is stopped but kept, so a later Active can start it again.
    if (ch.state == state::Active)
        ch.pacer->stop();
    ch.state = value;
    return MC_OK;
}

// Checks and applies one integer parameter. A case that breaks goes on to the common store in
// params and sets; a case that returns skips it. Ids without a case are stored unchecked, which is
// how the SignalEnable ids with their added signal number get in.
McStatus SetChannelInt(ChannelRecord& ch, uint32_t id, int32_t value) {
    switch (id) {
    case param::DriverIndex:
        // With two boards, indexes 0 and 1 pass and 2 gives MC_NO_BOARD_FOUND.
        if (value < 0 || value >= S().board_count)
            return MC_NO_BOARD_FOUND;
        ch.board = value;
        break;
    case param::ChannelState:
        // The state lives in ch.state, so it is logged in sets but not copied to params, where it
        // would go stale.
        if (const McStatus status = SetChannelState(ch, value); status != MC_OK)
            return status;
        ch.sets.emplace_back(id, std::to_string(value));
        return MC_OK;
    case param::WindowX:
    case param::WindowY:
        if (value < 1 || value > kMaxImageSize)
            return MC_INVALID_VALUE;
        // The ring was allocated for the old size, and DeliverSurface reads the size for each
        // frame; a larger window on a running channel would write past the surface.
        if (ch.state == state::Active)
            return MC_BUSY;
        // Values in range are cut, not refused: with a sensor 1024 wide, asking for 2000 succeeds
        // and ImageSizeX then reads 1024.
        if (id == param::WindowX)
            ch.width = std::min(value, S().sensor_width);
        else
            ch.height = std::min(value, S().sensor_height);
        break;
    case param::SurfaceCount:
        if (value < 1 || value > 256)
            return MC_INVALID_VALUE;
        if (ch.state == state::Active)
            return MC_BUSY;
        ch.surface_count = value;
        break;
    case param::ImageSizeX:
    case param::ImageSizeY:
    case param::ColorFormat:
    case param::DataWidth:
        return MC_BAD_PARAMETER; // read only
    default:
        break;
    }
    ch.params[id] = int64_t{value};
    ch.sets.emplace_back(id, std::to_string(value));
    return MC_OK;
}

// Answers from the live fields first, so a cut window reads back as cut. Other ids come from
// params; one that was not set, or was set as text, gives no value.
std::optional<int64_t> GetChannelInt(const ChannelRecord& ch, uint32_t id) {
    switch (id) {
    case param::ChannelState:
        return ch.state;
    case param::ImageSizeX:
    case param::WindowX:
        return ch.width;
    case param::ImageSizeY:
    case param::WindowY:
        return ch.height;
    case param::ColorFormat:
        return ch.color_format;
    case param::DataWidth:
        return DataWidthOf(ch.color_format);
    case param::SurfaceCount:
        return ch.surface_count;
    case param::DriverIndex:
        return ch.board;
    default:
        break;
    }
    auto it = ch.params.find(id);
    if (it == ch.params.end() || !std::holds_alternative<int64_t>(it->second))
        return std::nullopt;
    return std::get<int64_t>(it->second);
}

// Shared by both integer getters. It resolves the handle as configuration, channel or surface, in
// that order. The status is MC_OK exactly when a value is returned; a known handle with an
// unanswerable id gives MC_BAD_PARAMETER.
std::optional<int64_t> GetInt(McHandle h, uint32_t id, McStatus& status) {
    status = MC_OK;
    if (S().open_count == 0) {
        status = MC_NOT_OPEN;
        return std::nullopt;
    }
    if (h == MC_CONFIGURATION) {
        // Computed from the state, since McSetParamInt refuses to store a board count.
        if (id == param::BoardCount)
            return S().board_count;
        auto it = S().configuration.find(id);
        if (it != S().configuration.end() && std::holds_alternative<int64_t>(it->second))
            return std::get<int64_t>(it->second);
    } else if (auto ch = FindChannel(h)) {
        if (auto v = GetChannelInt(*ch, id))
            return v;
    } else if (auto it = S().surfaces.find(h); it != S().surfaces.end()) {
        if (id == param::SurfacePitch)
            return it->second.second.pitch;
    } else {
        status = MC_INVALID_HANDLE;
        return std::nullopt;
    }
    status = MC_BAD_PARAMETER;
    return std::nullopt;
}

} // namespace

extern "C" {

McStatus McOpenDriver(const char*) {
    if (auto code = Injected("McOpenDriver"))
        return *code;
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().open_count;
    return MC_OK;
}

// Undoes one open. Only the close that brings the count to zero tears down: channels leave the map
// and stop under the lock, their threads are joined without it, and the surfaces go last.
// Configuration values are kept for the next open.
McStatus McCloseDriver(void) {
    std::vector<std::shared_ptr<ChannelRecord>> orphans;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (S().open_count == 0)
            return MC_NOT_OPEN;
        if (--S().open_count > 0)
            return MC_OK;
        // The last close ends every channel still open.
        for (auto& [h, ch] : S().channels)
            orphans.push_back(ch);
        S().channels.clear();
        for (auto& ch : orphans) {
            ch->state = state::Idle;
            ch->pacer->stop();
        }
    }
    // A channel's thread may be waiting for the mutex in DeliverSurface, so joining it with the
    // lock held would deadlock.
    for (auto& ch : orphans)
        ch->pacer.reset(); // joins the channels' threads without the lock
    std::lock_guard<std::mutex> lock(S().mutex);
    // Safe to free only after the joins, since a frame may have been in the middle of filling one
    // of these surfaces.
    S().surfaces.clear();
    return MC_OK;
}

McStatus McCreate(McHandle model, McHandle* instance) {
    if (auto code = Injected("McCreate"))
        return *code;
    if (model != MC_CHANNEL || instance == nullptr)
        return MC_BAD_PARAMETER;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().open_count == 0)
        return MC_NOT_OPEN;
    // The defaults are copied now, so later changes to them do not reach this channel.
    auto ch = std::make_shared<ChannelRecord>();
    ch->handle = S().next_channel++;
    ch->width = S().width;
    ch->height = S().height;
    ch->color_format = S().color_format;
    ch->surface_count = S().surface_count;
    // A shared pointer in the lambda would make the record own itself through its pacer and keep
    // it from being freed.
    ChannelRecord* raw = ch.get();
    ch->pacer = std::make_unique<FramePacer>(C(), "multicam-ch",
                                             [raw](uint64_t n) { DeliverSurface(raw, n); });
    S().channels.emplace(ch->handle, ch);
    S().last_channel = ch;
    *instance = ch->handle;
    return MC_OK;
}

// Takes the channel out in three steps: erased and stopped under the lock, so new calls get
// MC_INVALID_HANDLE; joined without the lock; and then its surfaces erased.
McStatus McDelete(McHandle instance) {
    if (auto code = Injected("McDelete"))
        return *code;
    std::shared_ptr<ChannelRecord> ch;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        ch = FindChannel(instance);
        if (!ch)
            return MC_INVALID_HANDLE;
        S().channels.erase(instance);
        ch->state = state::Idle;
        ch->pacer->stop();
    }
    ch->pacer.reset(); // waits for a callback in progress
    std::lock_guard<std::mutex> lock(S().mutex);
    // Goes by owner, which also catches surfaces of earlier rings that the channel no longer
    // lists.
    for (auto it = S().surfaces.begin(); it != S().surfaces.end();)
        it = it->second.first == instance ? S().surfaces.erase(it) : std::next(it);
    return MC_OK;
}

McStatus McSetParamInt(McHandle instance, uint32_t id, int32_t value) {
    if (auto code = Injected("McSetParamInt", id))
        return *code;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().open_count == 0)
        return MC_NOT_OPEN;
    if (instance == MC_CONFIGURATION) {
        if (id == param::BoardCount)
            return MC_BAD_PARAMETER;
        S().configuration[id] = int64_t{value};
        return MC_OK;
    }
    auto ch = FindChannel(instance);
    if (!ch)
        return MC_INVALID_HANDLE;
    return SetChannelInt(*ch, id, value);
}

// Stores a text parameter. Null is refused for every id, an empty text only for the camera file
// and connector of a channel, and the camera file cannot change while the channel is active.
McStatus McSetParamStr(McHandle instance, uint32_t id, const char* value) {
    if (auto code = Injected("McSetParamStr", id))
        return *code;
    if (value == nullptr)
        return MC_INVALID_VALUE;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().open_count == 0)
        return MC_NOT_OPEN;
    if (instance == MC_CONFIGURATION) {
        S().configuration[id] = std::string(value);
        return MC_OK;
    }
    auto ch = FindChannel(instance);
    if (!ch)
        return MC_INVALID_HANDLE;
    if ((id == param::CamFile || id == param::Connector) && *value == '\0')
        return MC_INVALID_VALUE;
    if (id == param::CamFile && ch->state == state::Active)
        return MC_BUSY;
    ch->params[id] = std::string(value);
    ch->sets.emplace_back(id, value);
    return MC_OK;
}

McStatus McGetParamInt(McHandle instance, uint32_t id, int32_t* value) {
    if (auto code = Injected("McGetParamInt", id))
        return *code;
    std::lock_guard<std::mutex> lock(S().mutex);
    McStatus status;
    auto v = GetInt(instance, id, status);
    // A null value pointer is allowed; the caller then learns only whether the parameter can be
    // read.
    if (v && value != nullptr)
        *value = static_cast<int32_t>(*v);
    return status;
}

McStatus McGetParamInt64(McHandle instance, uint32_t id, int64_t* value) {
    if (auto code = Injected("McGetParamInt64", id))
        return *code;
    std::lock_guard<std::mutex> lock(S().mutex);
    McStatus status;
    auto v = GetInt(instance, id, status);
    if (v && value != nullptr)
        *value = *v;
    return status;
}

// Works on surface handles only. The address stays valid until the channel is deleted or the
// driver is closed for the last time.
McStatus McGetParamPtr(McHandle instance, uint32_t id, void** value) {
    if (auto code = Injected("McGetParamPtr", id))
        return *code;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().surfaces.find(instance);
    if (it == S().surfaces.end())
        return MC_INVALID_HANDLE;
    if (id != param::SurfaceAddr)
        return MC_BAD_PARAMETER;
    if (value != nullptr)
        *value = it->second.second.memory.get();
    return MC_OK;
}

McStatus McGetParamStr(McHandle instance, uint32_t id, char* value, uint32_t size) {
    std::lock_guard<std::mutex> lock(S().mutex);
    const std::map<uint32_t, Value>* params = nullptr;
    if (instance == MC_CONFIGURATION)
        params = &S().configuration;
    else if (auto ch = FindChannel(instance))
        params = &ch->params;
    else
        return MC_INVALID_HANDLE;
    auto it = params->find(id);
    if (it == params->end() || !std::holds_alternative<std::string>(it->second))
        return MC_BAD_PARAMETER;
    const std::string& text = std::get<std::string>(it->second);
    // The size must leave room for the terminator: "abc" needs 4, and 3 is refused without a
    // partial copy.
    if (value == nullptr || size <= text.size())
        return MC_INVALID_VALUE;
    std::memcpy(value, text.c_str(), text.size() + 1);
    return MC_OK;
}

// A second registration replaces the first, and null switches callbacks off. The signal must also
// be enabled before DeliverSurface calls anything.
McStatus McRegisterCallback(McHandle instance, McCallback callback, void* context) {
    if (auto code = Injected("McRegisterCallback"))
        return *code;
    std::lock_guard<std::mutex> lock(S().mutex);
    auto ch = FindChannel(instance);
    if (!ch)
        return MC_INVALID_HANDLE;
    ch->callback = callback;
    ch->context = context;
    return MC_OK;
}

} // extern "C"

namespace sim {

platform::grabbers::SimBoardControl& Control() {
    return C();
}

// Restores the control and the defaults for new channels. The board count, the configuration and
// existing channels are left alone, so a test that changes the board count has to set it back.
void Reset() {
    C().reset();
    std::lock_guard<std::mutex> lock(S().mutex);
    S().color_format = ColorFormatY8;
    S().width = 640;
    S().height = 480;
    S().surface_count = 16;
    S().sensor_width = kMaxImageSize;
    S().sensor_height = kMaxImageSize;
}

void SetBoardCount(int count) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().board_count = count;
}

void SetColorFormat(int32_t format) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().color_format = format;
}

void SetImageSize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().width = width;
    S().height = height;
}

void SetSurfaceCount(int32_t count) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().surface_count = count;
}

// Applies to the next WindowX or WindowY set on a channel; sizes already in effect are not cut
// again.
void SetSensorSize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().sensor_width = width;
    S().sensor_height = height;
}

int OpenCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().open_count;
}

// Counts live channels; a deleted one kept for inspection is not included.
int ChannelCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().channels.size());
}

namespace {
// Call with the mutex held. Null until the first McCreate.
std::shared_ptr<ChannelRecord> LastChannel() {
    return S().last_channel;
}
} // namespace

// Still answers after the channel is deleted, when ChannelState reads Idle.
std::optional<int64_t> LastChannelInt(uint32_t id) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto ch = LastChannel();
    return ch ? GetChannelInt(*ch, id) : std::nullopt;
}

std::optional<std::string> LastChannelText(uint32_t id) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto ch = LastChannel();
    if (!ch)
        return std::nullopt;
    auto it = ch->params.find(id);
    if (it == ch->params.end() || !std::holds_alternative<std::string>(it->second))
        return std::nullopt;
    return std::get<std::string>(it->second);
}

// Returns a copy, so the caller can read it while the channel goes on logging.
std::vector<std::pair<uint32_t, std::string>> LastChannelSets() {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto ch = LastChannel();
    return ch ? ch->sets : std::vector<std::pair<uint32_t, std::string>>{};
}

std::optional<std::string> ConfigurationText(uint32_t id) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().configuration.find(id);
    if (it == S().configuration.end() || !std::holds_alternative<std::string>(it->second))
        return std::nullopt;
    return std::get<std::string>(it->second);
}

// Handles only grow, so the map order is the order of allocation, older rings first: 16 surfaces
// followed by a new ring of 4 gives 20 addresses. Once the channel is deleted the list is empty.
std::vector<const void*> LastChannelSurfaces() {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<const void*> out;
    auto ch = LastChannel();
    if (!ch)
        return out;
    for (const auto& [h, s] : S().surfaces)
        if (s.first == ch->handle)
            out.push_back(s.second.memory.get());
    return out;
}

} // namespace sim
} // namespace multicam
