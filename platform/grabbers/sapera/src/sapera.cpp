// The simulated Sapera frame grabbers: one process-wide state under one lock.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/regular_file.h"
#include "platform/sapera.h"
#include "platform/sapera_sim.h"
#include "platform/threadname.h"

namespace sapera {

using platform::grabbers::FramePacer;
using platform::grabbers::FrameTarget;

namespace {

// Simulates acquisitions, buffer rings and transfers in memory. A created acquisition supplies
// size and format, a buffer object copies them into a ring of slots, and a transfer joins the two:
// its FramePacer drives Transfer, which fills a slot and queues an event, and its own thread in
// RunCallbacks takes events and calls the user. They must be created in that order, since each
// Create checks what it depends on. The lock in G() is released while a frame is filled and while
// a user callback runs, so a callback can use the buffer's methods.
constexpr int kMaxSize = 16384;
constexpr int kMinWidth = 112; // window widths are multiples of 16 from here
// Limit of callbacks waiting per transfer. With 1024 queued, Transfer gives up the new frame
// instead of letting the queue grow.
constexpr size_t kMaxPendingEvents = 1024;

struct Global {
    std::mutex mutex;
    std::vector<sim::Server> servers;
    int format = fmt::Mono8;
    int width = 640;
    int height = 480;
    std::shared_ptr<sim::AcquisitionRecord> last;
    // The live counts follow Create and Destroy, not construction: an object that was never
    // created is not counted.
    int live_acquisitions = 0;
    int live_transfers = 0;
    int reserved = 0;
    std::vector<const void*> last_ring;
    bool auto_empty_set = false;
    // Raw pointers to the created transfers, scanned by WaitCallbacks. Destroy removes each one
    // before its state can be freed.
    std::set<TransferState*> transfers;
    std::condition_variable callbacks_done;
};

Global& G() {
    static Global* g = [] {
        // Allocated once and not freed, so the mutex is still there for objects destroyed during
        // program exit.
        auto* g = new Global;
        g->servers = {{"System", 0}, {"Grabber_1", 1}, {"Grabber_2", 2}};
        return g;
    }();
    return *g;
}

platform::grabbers::SimBoardControl& C() {
    static auto* control = new platform::grabbers::SimBoardControl;
    return *control;
}

// Looks for a failure under the plain call name first, then, when an id is given, under the name
// with the id in hexadecimal. Callers ask before they take the lock in G().
bool Injected(const char* call, int id = -1) {
    if (C().takeFailure(call))
        return true;
    if (id >= 0) {
        char name[96];
        std::snprintf(name, sizeof name, "%s:0x%x", call, static_cast<unsigned>(id));
        if (C().takeFailure(name))
            return true;
    }
    return false;
}

// A FIFO or a folder in the file's place is no configuration (and is never waited on).
bool Readable(const std::string& path) {
    if (path.empty())
        return false;
    std::FILE* file = platform::open_regular_file(path);
    if (file != nullptr)
        std::fclose(file);
    return file != nullptr;
}

} // namespace

struct AcqState {
    int server = -1;
    int resource = 0;
    std::string config_file;
    bool created = false;
    int width = 640;
    int height = 480;
    int format = fmt::Mono8;
    std::map<int, int> params;
    // Shared with G().last, so a test can still read what was set after the acquisition object is
    // gone.
    std::shared_ptr<sim::AcquisitionRecord> record;
};

// Two separate things keep Transfer from refilling a ring slot: full, set when a frame goes in,
// and reserved, which counts GetAddress calls not yet matched by ReleaseAddress.
struct Slot {
    std::unique_ptr<uint8_t[]> memory;
    int reserved = 0;
    bool full = false;
    uint32_t status = 0;
};

struct BufferState {
    int count = 0;
    bool trash = false;
    // Borrowed, not owned: the acquisition has to outlive any Create call on the buffer.
    SapAcquisition* source = nullptr;
    bool created = false;
    int width = 0, height = 0, format = 0, pitch = 0;
    std::vector<Slot> slots;   // the ring, then the trash buffer
    std::vector<Slot> retired; // slots of a destroyed ring that frames still reserve
    // The slot whose callback was started last; GetIndex returns it.
    int current = 0;
    // The ring slot to fill next, from 0 to count - 1. It never points at the trash slot, which
    // sits at index count.
    int cursor = 0;
};

struct Event {
    int index;
    bool trash;
};

// Shared by the frame side, the callback thread and the public methods, under the lock in G(). The
// changed condition is signalled when an event is queued, when a callback has finished and when
// quit is set.
struct TransferState {
    SapAcquisition* source = nullptr;
    SapBuffer* destination = nullptr;
    SapXferCallback callback = nullptr;
    void* context = nullptr;
    bool auto_empty = false;
    bool created = false;
    bool grabbing = false;
    // True from taking an event off the queue until its callback has returned. An empty queue
    // alone does not mean the work is done, so the waiting functions test both.
    bool busy = false;
    bool quit = false;
    std::deque<Event> events;
    std::condition_variable changed;
    std::unique_ptr<FramePacer> pacer;
    std::thread callbacks;
};

// 24-bit mono samples take four bytes, like 32-bit ones, while Rgb888 is packed into three.
// SetParameter uses the 0 result to refuse unknown output formats.
int fmt::BytesPerPixel(int format) {
    switch (format) {
    case Mono8:
    case Int8:
        return 1;
    case Mono16:
    case Int16:
        return 2;
    case Mono24:
    case Int24:
    case Mono32:
    case Int32:
        return 4;
    case Mono64:
    case Int64:
        return 8;
    case Rgb888:
        return 3;
    case Rgb161616:
        return 6;
    default:
        return 0;
    }
}

// SapManager

int SapManager::GetServerCount() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return static_cast<int>(G().servers.size());
}

int SapManager::GetResourceCount(int server_index, int resource_type) {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (server_index < 0 || server_index >= static_cast<int>(G().servers.size()) ||
        resource_type != ResourceAcq)
        return 0;
    return G().servers[static_cast<size_t>(server_index)].acquisition_resources;
}

bool SapManager::GetServerName(int server_index, char* name, int size) {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (server_index < 0 || server_index >= static_cast<int>(G().servers.size()) ||
        name == nullptr || size <= 0)
        return false;
    // snprintf cuts the name to fit and still terminates it: with size 5, "System" becomes "Syst".
    std::snprintf(name, static_cast<size_t>(size), "%s",
                  G().servers[static_cast<size_t>(server_index)].name.c_str());
    return true;
}

// SapLocation

SapLocation::SapLocation(int server_index, int resource_index)
    : server_index_(server_index), resource_index_(resource_index) {}

SapLocation::SapLocation(const char* server_name, int resource_index)
    : server_index_(-1), resource_index_(resource_index) {
    std::lock_guard<std::mutex> lock(G().mutex);
    // A null or unknown name leaves the index at -1, which SapAcquisition::Create refuses later.
    // The loop does not stop at a match, so of two servers with the same name the last one wins.
    for (size_t i = 0; i < G().servers.size(); ++i)
        if (server_name != nullptr && G().servers[i].name == server_name)
            server_index_ = static_cast<int>(i);
}

// SapAcquisition

SapAcquisition::SapAcquisition(SapLocation location) : state_(std::make_shared<AcqState>()) {
    std::lock_guard<std::mutex> lock(G().mutex);
    state_->server = location.GetServerIndex();
    state_->resource = location.GetResourceIndex();
    state_->record = std::make_shared<sim::AcquisitionRecord>();
    // An unknown server is accepted here and leaves the record's server name empty; only Create
    // refuses it. The record becomes the last acquisition at construction, even if Create is never
    // called.
    if (state_->server >= 0 && state_->server < static_cast<int>(G().servers.size()))
        state_->record->server = G().servers[static_cast<size_t>(state_->server)].name;
    state_->record->resource = state_->resource;
    G().last = state_->record;
}

SapAcquisition::SapAcquisition(SapLocation location, const char* config_file, int, void (*)(void*),
                               void*)
    : SapAcquisition(location) {
    // The delegated constructor has already released the lock, so taking this non-recursive mutex
    // again does not deadlock. The path is stored unchecked; Create tests whether it can be read.
    std::lock_guard<std::mutex> lock(G().mutex);
    state_->config_file = config_file != nullptr ? config_file : "";
    state_->record->config_file = state_->config_file;
}

SapAcquisition::~SapAcquisition() {
    // Derived parts are already gone at this point, so an overriding Destroy is not reached from
    // here. After an earlier Destroy this call changes nothing.
    SapAcquisition::Destroy();
}

bool SapAcquisition::LoadConfigFile(const char* path) {
    // A refused path leaves the earlier configuration file in place.
    if (path == nullptr || !Readable(path))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    state_->config_file = path;
    state_->record->config_file = path;
    return true;
}

bool SapAcquisition::Create() {
    if (Injected("SapAcquisition::Create"))
        return false;
    // The path is copied under the lock and the file is opened without it, so file access does not
    // hold up frames and other objects. An empty path is allowed and means no configuration file.
    const std::string config = [&] {
        std::lock_guard<std::mutex> lock(G().mutex);
        return state_->config_file;
    }();
    if (!config.empty() && !Readable(config))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    // A second Create succeeds without counting the object again or taking the size and format
    // anew.
    if (state_->created)
        return true;
    if (state_->server < 0 || state_->server >= static_cast<int>(G().servers.size()) ||
        state_->resource < 0 ||
        state_->resource >= G().servers[static_cast<size_t>(state_->server)].acquisition_resources)
        return false;
    state_->created = true;
    // The simulated output is copied at this moment. Crop and format values set before a Destroy
    // are replaced here when the object is created again.
    state_->format = G().format;
    state_->width = G().width;
    state_->height = G().height;
    ++G().live_acquisitions;
    return true;
}

bool SapAcquisition::Destroy() {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!state_->created)
        return true;
    state_->created = false;
    --G().live_acquisitions;
    return true;
}

bool SapAcquisition::IsCreated() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->created;
}

// Values are checked by identifier and then stored. Identifiers outside the switch are accepted
// with any value, while a refused set changes nothing and is not recorded.
bool SapAcquisition::SetParameter(int id, int value, bool update_now) {
    if (Injected("SapAcquisition::SetParameter", id))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!state_->created)
        return false;
    switch (id) {
    case prm::Hactive:
    case prm::CropWidth:
        // With the minimum of 112, the widths 112, 128 and 144 pass, while 96 is too small and 120
        // fails because 120 % 16 is 8.
        if (value < kMinWidth || value > kMaxSize || value % 16 != 0)
            return false;
        break;
    case prm::Vactive:
    case prm::CropHeight:
        if (value < 1 || value > kMaxSize)
            return false;
        break;
    case prm::PixelDepth:
        if (value < 1 || value > 64)
            return false;
        break;
    case prm::Taps:
        if (value < 1 || value > 16)
            return false;
        break;
    case prm::OutputFormat:
        if (fmt::BytesPerPixel(value) == 0)
            return false;
        break;
    default:
        break;
    }
    state_->params[id] = value;
    // Only the crop and output format change what a buffer object copies in its Create. A ring
    // that already exists keeps its size until it is destroyed and created again.
    if (id == prm::CropWidth)
        state_->width = value;
    else if (id == prm::CropHeight)
        state_->height = value;
    else if (id == prm::OutputFormat)
        state_->format = value;
    state_->record->sets.emplace_back(id, value, update_now);
    return true;
}

// Crop size and output format have a value even if they were never set; other identifiers are
// known only after a successful set. A null value pointer is allowed and just asks whether the
// parameter is known.
bool SapAcquisition::GetParameter(int id, int* value) const {
    std::lock_guard<std::mutex> lock(G().mutex);
    int v = 0;
    if (id == prm::CropWidth)
        v = state_->width;
    else if (id == prm::CropHeight)
        v = state_->height;
    else if (id == prm::OutputFormat)
        v = state_->format;
    else if (auto it = state_->params.find(id); it != state_->params.end())
        v = it->second;
    else
        return false;
    if (value != nullptr)
        *value = v;
    return true;
}

// SapBuffer

SapBuffer::SapBuffer(int count, SapAcquisition* source, int type, SapLocation location)
    : SapBuffer(count, source, type, location, false) {}

SapBuffer::SapBuffer(int count, SapAcquisition* source, int, SapLocation, bool trash)
    : state_(std::make_shared<BufferState>()) {
    state_->count = count;
    state_->source = source;
    state_->trash = trash;
}

SapBuffer::~SapBuffer() {
    SapBuffer::Destroy();
}

bool SapBuffer::Create() {
    if (Injected("SapBuffer::Create"))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    BufferState& b = *state_;
    if (b.created)
        return true;
    // The count is not checked by the constructor, so a ring of no buffers is refused here. The
    // source must already be created, because its size and format are copied just below.
    if (b.count < 1 || b.source == nullptr || !b.source->state().created)
        return false;
    const AcqState& a = b.source->state();
    b.width = a.width;
    b.height = a.height;
    b.format = a.format;
    // Rows are rounded up to whole multiples of 32 bytes. At 112 pixels of Rgb888 a row needs 336
    // bytes, and (336 + 31) / 32 * 32 gives 352.
    b.pitch = (b.width * fmt::BytesPerPixel(b.format) + 31) / 32 * 32;
    b.slots.clear();
    G().last_ring.clear();
    // The trash slot, if there is one, is appended after the ring: a count of 3 gives slots 0 to 2
    // and trash at index 3.
    for (int i = 0; i < b.count + (b.trash ? 1 : 0); ++i) {
        Slot s;
        // make_unique zeroes the memory, so a slot that was never filled reads as zeros. The cast
        // comes before the multiplication so that the size is computed as size_t.
        s.memory = std::make_unique<uint8_t[]>(static_cast<size_t>(b.pitch) * b.height);
        G().last_ring.push_back(s.memory.get());
        b.slots.push_back(std::move(s));
    }
    b.cursor = 0;
    b.current = 0;
    b.created = true;
    return true;
}

// Moving a slot into retired leaves its heap memory at the same address, so pointers given out by
// GetAddress still work and ReleaseAddress can find them. They have to be released before the
// SapBuffer object itself goes, since that frees the retired slots too.
bool SapBuffer::Destroy() {
    std::lock_guard<std::mutex> lock(G().mutex);
    BufferState& b = *state_;
    if (!b.created)
        return true;
    // Memory that a frame still shows stays until the frame gives it back.
    for (Slot& s : b.slots)
        if (s.reserved > 0)
            b.retired.push_back(std::move(s));
    b.slots.clear();
    b.created = false;
    return true;
}

bool SapBuffer::IsCreated() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->created;
}

int SapBuffer::GetCount() const {
    return state_->count;
}

bool SapBuffer::GetAddress(int index, void** address) {
    if (Injected("SapBuffer::GetAddress"))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    BufferState& b = *state_;
    // The limit is the number of slots, not the count, so the trash buffer can be addressed as
    // well.
    if (!b.created || index < 0 || index >= static_cast<int>(b.slots.size()) || address == nullptr)
        return false;
    // Reservations add up: two calls for the same index need two releases before Transfer may fill
    // the slot again.
    ++b.slots[static_cast<size_t>(index)].reserved;
    ++G().reserved;
    *address = b.slots[static_cast<size_t>(index)].memory.get();
    return true;
}

bool SapBuffer::ReleaseAddress(void* address) {
    std::lock_guard<std::mutex> lock(G().mutex);
    BufferState& b = *state_;
    // The live ring is searched first, then the slots retired by Destroy. An address that is
    // unknown or no longer reserved gives false and leaves the totals alone.
    for (Slot& s : b.slots)
        if (s.memory.get() == address && s.reserved > 0) {
            --s.reserved;
            --G().reserved;
            return true;
        }
    for (auto it = b.retired.begin(); it != b.retired.end(); ++it)
        if (it->memory.get() == address) {
            --G().reserved;
            // The last release of a retired slot frees its memory. With two reservations the first
            // release leaves 1 and keeps it.
            if (--it->reserved == 0)
                b.retired.erase(it);
            return true;
        }
    return false;
}

int SapBuffer::GetIndex() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    // Moves on as soon as the next event is taken, so it is meant to be read inside the callback.
    return state_->current;
}

bool SapBuffer::GetStatus(int index, uint32_t* status) const {
    std::lock_guard<std::mutex> lock(G().mutex);
    const BufferState& b = *state_;
    if (!b.created || index < 0 || index >= static_cast<int>(b.slots.size()) || status == nullptr)
        return false;
    *status = b.slots[static_cast<size_t>(index)].status;
    return true;
}

int SapBuffer::GetPitch() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->pitch;
}
int SapBuffer::GetWidth() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->width;
}
int SapBuffer::GetHeight() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->height;
}
int SapBuffer::GetFormat() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->format;
}

SapBufferWithTrash::SapBufferWithTrash(int count, SapAcquisition* source, int type,
                                       SapLocation location)
    : SapBuffer(count, source, type, location, true) {}

// SapTransfer

namespace {

// The frame grabber's side: fills the next free ring buffer, or the trash buffer when the next
// one is still full or reserved, and posts the callback.
void Transfer(TransferState* t, uint64_t number) {
    std::unique_lock<std::mutex> lock(G().mutex);
    if (!t->grabbing || !t->destination->state().created)
        return;
    BufferState& b = t->destination->state();
    int index = b.cursor;
    Slot* slot = &b.slots[static_cast<size_t>(index)];
    // Only the slot at the cursor is considered, and the cursor stays put when it is taken. In a
    // ring of 3 with slot 1 held, frames go to trash at index 3 until slot 1 is free, even if slot
    // 2 is empty, which keeps the ring in order.
    bool trash = slot->full || slot->reserved > 0;
    if (trash) {
        if (!b.trash)
            return; // no trash buffer: the frame is simply missed
        index = b.count;
        slot = &b.slots[static_cast<size_t>(index)];
    } else {
        b.cursor = (b.cursor + 1) % b.count;
    }
    // Marked before the lock is released, so the slot already counts as taken while it is being
    // filled. Address and status calls can go on during the fill.
    slot->full = true;
    const int bytes = fmt::BytesPerPixel(b.format);
    // Bits 24 to 27 hold the planes; the mask drops the signed flag above them. Rgb161616 gives 3
    // samples of 6 / 3 = 2 bytes, while Int16 gives 1 sample of 2 bytes.
    const int samples = (b.format >> 24 & 0xF) == 3 ? 3 : 1;
    FrameTarget target{slot->memory.get(), b.width, b.height, b.pitch, bytes / samples, samples};
    lock.unlock();
    C().frameSource()->fill(target, number);
    const bool incomplete = C().takeFailure("IncompleteFrame").has_value();
    lock.lock();
    // Stored before the event is queued, so the callback finds this frame's status through
    // GetStatus.
    slot->status = incomplete ? StatusIncomplete : 0;
    if (t->events.size() < kMaxPendingEvents)
        t->events.push_back({index, trash});
    else
        slot->full = false; // the callbacks are too far behind: the frame is lost
    t->changed.notify_all();
}

void RunCallbacks(TransferState* t) {
    platform::set_current_thread_name("sapera-xfer");
    std::unique_lock<std::mutex> lock(G().mutex);
    for (;;) {
        t->changed.wait(lock, [&] { return t->quit || !t->events.empty(); });
        // The thread ends only when the queue is empty. Destroy clears the queue along with
        // setting quit, so callbacks still queued then are dropped rather than run.
        if (t->events.empty())
            return;
        const Event ev = t->events.front();
        t->events.pop_front();
        // Set under the same lock as the pop, so no waiter can see an empty queue and an idle
        // thread in between.
        t->busy = true;
        BufferState& b = t->destination->state();
        b.current = ev.index;
        // The callback usually calls GetIndex, GetAddress or GetStatus, which take this same
        // non-recursive mutex; holding it here would deadlock.
        lock.unlock();
        SapXferCallbackInfo info(EventEndOfFrame, ev.trash, t->context);
        if (t->callback != nullptr)
            t->callback(&info);
        lock.lock();
        // The ring may have been destroyed or created again with fewer slots during the callback,
        // so it is checked afresh. Clearing full does not free a slot the callback reserved: that
        // one still waits for ReleaseAddress.
        if (b.created && (t->auto_empty || ev.trash) && ev.index < static_cast<int>(b.slots.size()))
            b.slots[static_cast<size_t>(ev.index)].full = false;
        t->busy = false;
        // This wakes Wait on this transfer; the notification after it wakes WaitCallbacks, which
        // watches all transfers.
        t->changed.notify_all();
        G().callbacks_done.notify_all();
    }
}

} // namespace

SapTransfer::SapTransfer(SapAcquisition* source, SapBuffer* destination, SapXferCallback callback,
                         void* context)
    : state_(std::make_shared<TransferState>()) {
    // Source and destination are borrowed, so both must outlive the transfer, whose threads keep
    // using the destination until Destroy returns.
    state_->source = source;
    state_->destination = destination;
    state_->callback = callback;
    state_->context = context;
}

SapTransfer::~SapTransfer() {
    SapTransfer::Destroy();
}

bool SapTransfer::SetAutoEmpty(bool on) {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (state_->created)
        return false;
    state_->auto_empty = on;
    G().auto_empty_set = on;
    return true;
}

bool SapTransfer::Create() {
    if (Injected("SapTransfer::Create"))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    TransferState* t = state_.get();
    if (t->created)
        return true;
    if (t->source == nullptr || !t->source->state().created || t->destination == nullptr ||
        !t->destination->state().created)
        return false;
    t->created = true;
    // Cleared so that a transfer can be created again after Destroy.
    t->quit = false;
    // The lambda and the callback thread hold a plain pointer to the state. The destructor's call
    // to Destroy ends both before the state is released.
    t->pacer = std::make_unique<FramePacer>(C(), "sapera-acq", [t](uint64_t n) { Transfer(t, n); });
    t->callbacks = std::thread(RunCallbacks, t);
    G().transfers.insert(t);
    ++G().live_transfers;
    return true;
}

// Shuts down in two stages: first the frame side, so that no new events arrive, then the callback
// thread. It must not be called from the transfer's own callback, because the thread would be
// joining itself.
bool SapTransfer::Destroy() {
    std::unique_lock<std::mutex> lock(G().mutex);
    TransferState* t = state_.get();
    if (!t->created)
        return true;
    t->created = false;
    t->grabbing = false;
    t->pacer->stop();
    // A Transfer call in progress needs this lock to finish, so the pacer is taken down with the
    // lock open.
    lock.unlock();
    t->pacer.reset();
    lock.lock();
    t->quit = true;
    // Done only after the pacer is gone; otherwise a late frame could queue an event behind the
    // clear.
    t->events.clear();
    t->changed.notify_all();
    // RunCallbacks has to take the lock to see quit, so joining while holding it would never end.
    lock.unlock();
    t->callbacks.join();
    lock.lock();
    G().transfers.erase(t);
    // WaitCallbacks may have been waiting on this transfer's dropped events and has to look at the
    // smaller set again.
    G().callbacks_done.notify_all();
    --G().live_transfers;
    return true;
}

bool SapTransfer::Grab() {
    if (Injected("SapTransfer::Grab"))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!state_->created)
        return false;
    state_->grabbing = true;
    state_->pacer->start();
    return true;
}

bool SapTransfer::Freeze() {
    if (Injected("SapTransfer::Freeze"))
        return false;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!state_->created)
        return false;
    // Transfer turns away frames that begin after this. Events already queued stay and are still
    // called back, unlike in Destroy; Wait tells when they have run.
    state_->grabbing = false;
    state_->pacer->stop();
    return true;
}

bool SapTransfer::Wait(int timeout_ms) {
    if (Injected("SapTransfer::Wait"))
        return false;
    std::unique_lock<std::mutex> lock(G().mutex);
    TransferState* t = state_.get();
    if (!t->created)
        return false;
    // A zero or negative timeout becomes 0. Called from the transfer's own callback this cannot
    // succeed, because busy stays true until that callback returns.
    return platform::clock::wait_for(lock, t->changed,
                                     timeout_ms > 0 ? static_cast<uint64_t>(timeout_ms) : 0,
                                     [&] { return t->events.empty() && !t->busy; });
}

bool SapTransfer::IsGrabbing() const {
    std::lock_guard<std::mutex> lock(G().mutex);
    return state_->grabbing;
}

SapAcqToBuf::SapAcqToBuf(SapAcquisition* source, SapBuffer* destination, SapXferCallback callback,
                         void* context)
    : SapTransfer(source, destination, callback, context) {}

// Test controls

namespace sim {

platform::grabbers::SimBoardControl& Control() {
    return C();
}

// Restores the control, servers, output and auto-empty flag. The live and reserved counts, the
// last acquisition and the last ring are kept, so objects left over from an earlier test still
// show in them.
void Reset() {
    C().reset();
    std::lock_guard<std::mutex> lock(G().mutex);
    G().servers = {{"System", 0}, {"Grabber_1", 1}, {"Grabber_2", 2}};
    G().format = fmt::Mono8;
    G().width = 640;
    G().height = 480;
    G().auto_empty_set = false;
}

void SetServers(std::vector<Server> servers) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().servers = std::move(servers);
}

void SetOutput(int format, int width, int height) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().format = format;
    G().width = width;
    G().height = height;
}

std::optional<AcquisitionRecord> LastAcquisition() {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!G().last)
        return std::nullopt;
    // Returns a copy, so parameters set afterwards do not appear in it and it has to be fetched
    // again.
    return *G().last;
}

int LiveAcquisitions() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().live_acquisitions;
}

int LiveTransfers() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().live_transfers;
}

int ReservedBuffers() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().reserved;
}

std::vector<const void*> LastRing() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().last_ring;
}

void WaitCallbacks() {
    std::unique_lock<std::mutex> lock(G().mutex);
    // Goes on once no created transfer has a queued event or a running callback; with no transfers
    // it returns at once. There is no timeout, so a call from inside a transfer callback would
    // wait for itself forever.
    G().callbacks_done.wait(lock, [] {
        for (TransferState* t : G().transfers)
            if (!t->events.empty() || t->busy)
                return false;
        return true;
    });
}

bool AutoEmptyWasSet() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().auto_empty_set;
}

} // namespace sim
} // namespace sapera
