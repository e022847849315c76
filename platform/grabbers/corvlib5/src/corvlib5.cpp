// The simulated runtime-5 cards: one process-wide state under one lock.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/corvlib5.h"
#include "platform/corvlib5_sim.h"
#include "platform/regular_file.h"

using platform::grabbers::FramePacer;
using platform::grabbers::FrameTarget;

// Simulates grabber cards with two ports each, whose images go to memory the caller allocates. A
// caller opens a card, sets parameters, allocates memory and acquires into it; the port's pacer
// then calls Deliver, which numbers the image, picks its buffer from that number and queues the
// number for cv5_get_image. In blocking mode a buffer stays taken until cv5_set_status names the
// image in it, and freed memory lives on until its last block is lifted. One mutex guards cards,
// ports, memory and the test record, and one condition variable wakes the image waits.
struct Cv5Memory {
    Cv5Grabber* grabber = nullptr;
    int port = -1;
    uint64_t image_bytes = 0;
    int64_t images = 0;
    std::unique_ptr<uint8_t[]> data;
    std::vector<int64_t> blocked; // per buffer: the image that blocks it, 0 when free
    bool freed = false;
};

namespace {

// Parameters outlast acquisitions, while the image numbers and the lost count start over with each
// cv5_acquire.
struct Port {
    std::map<int, int32_t> params;
    bool acquiring = false;
    bool blocking = true;
    // Not owned: set by cv5_acquire, kept after a stop so that finished images can still be
    // fetched, and cleared by cv5_free_mem.
    Cv5Memory* memory = nullptr;
    // Runs ahead of last_complete while an image is being filled, and also counts lost images.
    int64_t last_image = 0;    // the newest image begun
    int64_t last_complete = 0; // the newest image filled
    // Numbers of complete images not yet handed out by ImageNext, oldest first.
    std::deque<int64_t> ready;
    int64_t lost = 0;
    std::unique_ptr<FramePacer> pacer;
};

} // namespace

struct Cv5Grabber {
    int card = -1;
    Port ports[2];
};

namespace {

// Only open cards are listed in cards, so a card number that is present there is taken.
struct Global {
    std::mutex mutex;
    std::condition_variable changed;
    int card_count = 2;
    uint64_t max_alloc = uint64_t{1} << 30;
    std::map<int, Cv5Grabber*> cards;
    std::vector<const void*> last_images; // of the last allocation
    std::set<Cv5Memory*> retired;         // freed memory that blocked images still show
    corvlib5::sim::Record record;
};

Global& G() {
    static Global* g = new Global;
    return *g;
}

platform::grabbers::SimBoardControl& C() {
    static auto* control = new platform::grabbers::SimBoardControl;
    return *control;
}

// Looks for a failure of the whole call first, then for one tied to the id, as in
// "cv5_set_parameter:100". A negative id skips the second look. It runs before the callers take
// the state's lock.
std::optional<int> Injected(const char* call, int id = -1) {
    if (auto code = C().takeFailure(call))
        return code;
    if (id >= 0) {
        char name[64];
        std::snprintf(name, sizeof name, "%s:%d", call, id);
        return C().takeFailure(name);
    }
    return std::nullopt;
}

int BytesPerPixel(int32_t format) {
    const int32_t bytes = corvlib5::format::BytesPerPixel(format);
    return bytes > 0 ? bytes : 1; // a format set behind the runtime's back: one byte
}

bool ValidPort(Cv5Grabber* g, int port) {
    return g != nullptr && port >= 0 && port < 2;
}

// Runs for each image the pacer makes: picks and checks the buffer under the lock, fills it
// without the lock, then publishes the number under the lock again.
void Deliver(Cv5Grabber* g, int port, uint64_t number) {
    std::unique_lock<std::mutex> lock(G().mutex);
    Port& p = g->ports[port];
    Cv5Memory* m = p.memory;
    if (!p.acquiring || m == nullptr)
        return;
    // The number is used up even if the image is lost below, so callers see a gap in the numbers
    // rather than a shift.
    const int64_t image = ++p.last_image;
    // Numbers start at 1 and buffers at 0: with 4 buffers, image 4 goes to buffer 3 and image 5
    // back to buffer 0.
    const size_t slot = static_cast<size_t>((image - 1) % m->images);
    if (p.blocking && m->blocked[slot] != 0) {
        ++p.lost; // blocking mode: the buffer is still blocked, the image is lost
        return;
    }
    const int32_t width = p.params[corvlib5::param::Width];
    const int32_t height = p.params[corvlib5::param::Height];
    const int32_t format = p.params[corvlib5::param::Format];
    const int bytes = BytesPerPixel(format);
    // Parameters may change between allocation and acquisition. Memory for 640 x 480 gray 8 has
    // 307200 bytes an image; Color24 at that size needs 921600 and is counted as lost instead of
    // written past the end.
    if (static_cast<uint64_t>(width) * height * bytes > m->image_bytes) {
        ++p.lost; // the image does not fit the memory given
        return;
    }
    // Blocked only after both checks, so a lost image holds no buffer, and before the unlock, so
    // the buffer is already taken during the fill.
    if (p.blocking) {
        m->blocked[slot] = image;
        ++G().record.blocked_images;
    }
    const bool colour = format == corvlib5::format::Color24 || format == corvlib5::format::Color48;
    // Colour pixels are split into three samples: Color48 has 6 bytes, so 2 per sample, and
    // Color24 has 1 per sample. Gray formats are one sample of the full pixel size.
    FrameTarget target{m->data.get() + slot * m->image_bytes,
                       width,
                       height,
                       static_cast<int64_t>(width) * bytes,
                       colour ? bytes / 3 : bytes,
                       colour ? 3 : 1};
    lock.unlock();
    C().frameSource()->fill(target, number);
    lock.lock();
    // Published only after the fill, so a waiter that wakes finds the whole image in memory.
    p.last_complete = image;
    // With 4 buffers and no blocking, queueing image 5 drops image 1 from the queue, since 5 has
    // just overwritten its buffer.
    p.ready.push_back(image);
    // Without blocking the memory keeps only its newest images.
    if (!p.blocking && p.ready.size() > static_cast<size_t>(m->images))
        p.ready.pop_front();
    G().changed.notify_all();
}

void InitPort(Port& p) {
    p.params = {{corvlib5::param::Width, 640},
                {corvlib5::param::Height, 480},
                {corvlib5::param::Format, corvlib5::format::Gray8},
                {corvlib5::param::Timeout, 1000000},
                {corvlib5::param::PixelDepth, 8},
                {corvlib5::param::CameraPixelType, 108},
                {corvlib5::param::ChannelSelection, 0}};
}

// Shared by both init calls; kind selects the failure name and the prefix in last_init. Any
// refusal gives null and leaves the card free.
Cv5Grabber* Open(const char* kind, const char* file, int card) {
    if (Injected(kind[0] == 'a' ? "cv5_init_applet" : "cv5_init_config"))
        return nullptr;
    // The board reads the file whole: a FIFO or a folder in its place is no configuration.
    if (file == nullptr || !platform::read_regular_file(file))
        return nullptr;
    std::unique_lock<std::mutex> lock(G().mutex);
    // A card can be open once at a time; it must be freed before it can be opened again.
    if (card < 0 || card >= G().card_count || G().cards.count(card))
        return nullptr;
    auto* g = new Cv5Grabber;
    g->card = card;
    for (int port = 0; port < 2; ++port) {
        InitPort(g->ports[port]);
        // The callback keeps the bare grabber pointer, so the pacers must be gone before the
        // grabber is deleted. They are only created here and start with cv5_acquire.
        g->ports[port].pacer = std::make_unique<FramePacer>(
            C(), "corvlib5-dma", [g, port](uint64_t n) { Deliver(g, port, n); });
    }
    G().cards[card] = g;
    ++G().record.open_cards;
    G().record.last_init = std::string(kind) + ":" + file;
    G().record.last_init_card = card;
    return g;
}

} // namespace

extern "C" {

Cv5Grabber* cv5_init_applet(const char* applet, int card) {
    return Open("applet", applet, card);
}

Cv5Grabber* cv5_init_config(const char* config_file, int card) {
    return Open("config", config_file, card);
}

// Does not free the card's memory: cv5_free_mem looks through the grabber's ports, so it has to be
// called before this.
int cv5_free_grabber(Cv5Grabber* g) {
    if (auto code = Injected("cv5_free_grabber"))
        return *code;
    if (g == nullptr)
        return corvlib5::ErrInvalidParameter;
    {
        std::lock_guard<std::mutex> lock(G().mutex);
        // Off the list first, so that Trigger and the parameter controls no longer reach ports
        // that are about to go.
        G().cards.erase(g->card);
        --G().record.open_cards;
        for (Port& p : g->ports) {
            p.acquiring = false;
            p.pacer->stop();
        }
    }
    // Outside the lock, because Deliver takes the same mutex and a wait for it here would
    // otherwise not end; before the delete, because Deliver uses the ports.
    for (Port& p : g->ports)
        p.pacer.reset();
    delete g;
    return corvlib5::Ok;
}

Cv5Memory* cv5_alloc_mem(Cv5Grabber* g, uint64_t bytes, int64_t images, Cv5Grabber*) {
    if (Injected("cv5_alloc_mem"))
        return nullptr;
    std::lock_guard<std::mutex> lock(G().mutex);
    // Recorded before the checks, so a test can see the size of a request that was refused.
    G().record.last_alloc_bytes = bytes;
    G().record.last_alloc_images = images;
    // The total must divide evenly: 1228800 bytes for 4 images gives 307200 each, while 10 bytes
    // for 4 images is refused. The test for images below 1 comes first and keeps the remainder
    // from dividing by zero.
    if (g == nullptr || images < 1 || bytes == 0 || bytes > G().max_alloc ||
        bytes % static_cast<uint64_t>(images) != 0)
        return nullptr;
    auto* m = new Cv5Memory;
    m->grabber = g;
    m->image_bytes = bytes / static_cast<uint64_t>(images);
    m->images = images;
    m->data = std::make_unique<uint8_t[]>(bytes);
    m->blocked.assign(static_cast<size_t>(images), 0);
    ++G().record.live_allocations;
    // Replaced only on success, so a refused request leaves the former list in place.
    G().last_images.clear();
    for (int64_t i = 0; i < images; ++i)
        G().last_images.push_back(m->data.get() + static_cast<uint64_t>(i) * m->image_bytes);
    return m;
}

// Detaches the memory from its ports and deletes it, or leaves the deletion to cv5_set_status
// while images are still blocked. Either way it no longer counts as a live allocation.
int cv5_free_mem(Cv5Grabber* g, Cv5Memory* m) {
    if (auto code = Injected("cv5_free_mem"))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (g == nullptr || m == nullptr || m->grabber != g || m->freed)
        return corvlib5::ErrNotAllocated;
    for (Port& p : g->ports)
        if (p.memory == m) {
            // A port that is still acquiring would go on writing here, so it has to be stopped
            // first.
            if (p.acquiring)
                return corvlib5::ErrBusy;
            p.memory = nullptr;
            p.ready.clear();
        }
    --G().record.live_allocations;
    m->freed = true;
    for (int64_t b : m->blocked)
        if (b != 0) {
            G().retired.insert(m); // blocked images keep the memory until unblocked
            return corvlib5::Ok;
        }
    delete m;
    return corvlib5::Ok;
}

// Checks the value against the parameter's own range, then refuses changes during acquisition. A
// bad value is therefore reported as such even on a busy port.
int cv5_set_parameter(Cv5Grabber* g, int parameter, const int32_t* value, int port) {
    if (auto code = Injected("cv5_set_parameter", parameter))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    if (value == nullptr)
        return corvlib5::ErrInvalidValue;
    Port& p = g->ports[port];
    const int32_t v = *value;
    using namespace corvlib5;
    switch (parameter) {
    case param::Width:
        // Widths go in steps of 4: 640 passes, 642 is refused.
        if (v < 4 || v > 16384 || v % 4 != 0)
            return ErrInvalidValue;
        break;
    case param::Height:
        if (v < 1 || v > 16384)
            return ErrInvalidValue;
        break;
    case param::Format:
        if (v != format::Gray8 && v != format::Gray16 && v != format::Color24 &&
            v != format::Color48)
            return ErrInvalidValue;
        break;
    case param::CameraPixelType:
        // The type is the depth plus 100, so the range admits depths of 8 to 16 bits; 112 means
        // 12.
        if (v < 108 || v > 116)
            return ErrInvalidValue;
        p.params[param::PixelDepth] = v - 100;
        break;
    case param::ChannelSelection:
        if (v < 0 || v > 1)
            return ErrInvalidValue;
        break;
    case param::Timeout:
        if (v < 1)
            return ErrInvalidValue;
        break;
    case param::PixelDepth:
        return ErrInvalidParameter; // follows the camera pixel type
    default:
        return ErrInvalidParameter;
    }
    // The size and format must hold still while images are written; the channel alone may change
    // meanwhile.
    if (p.acquiring && parameter != param::ChannelSelection)
        return ErrBusy;
    p.params[parameter] = v;
    return Ok;
}

int cv5_get_parameter(Cv5Grabber* g, int parameter, int32_t* value, int port) {
    if (auto code = Injected("cv5_get_parameter", parameter))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    auto it = g->ports[port].params.find(parameter);
    if (it == g->ports[port].params.end())
        return corvlib5::ErrInvalidParameter;
    // A null value makes the call a plain test of whether the parameter exists.
    if (value != nullptr)
        *value = it->second;
    return corvlib5::Ok;
}

// The image count is not used: acquisition goes on until cv5_stop_acquire.
int cv5_acquire(Cv5Grabber* g, int port, int64_t, int flags, Cv5Memory* m) {
    if (auto code = Injected("cv5_acquire"))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    // Memory belongs to the grabber it was allocated for and cannot be used with another card.
    if (m == nullptr || m->grabber != g || m->freed)
        return corvlib5::ErrNotAllocated;
    Port& p = g->ports[port];
    if (p.acquiring)
        return corvlib5::ErrBusy;
    if (flags != corvlib5::AcquireStandard && flags != corvlib5::AcquireBlocking)
        return corvlib5::ErrInvalidParameter;
    // Queued numbers refer to buffers of the old memory and would point to wrong images in the new
    // one.
    if (p.memory != m) {
        p.memory = m;
        p.ready.clear();
    }
    p.blocking = flags == corvlib5::AcquireBlocking;
    p.last_image = 0;
    p.last_complete = 0;
    p.acquiring = true;
    p.lost = 0;
    p.pacer->start();
    return corvlib5::Ok;
}

// Leaves the memory, the queue and the lost count alone, so complete images can still be fetched
// and counted after the stop.
int cv5_stop_acquire(Cv5Grabber* g, int port, Cv5Memory*, int) {
    if (auto code = Injected("cv5_stop_acquire"))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    g->ports[port].acquiring = false;
    g->ports[port].pacer->stop();
    return corvlib5::Ok;
}

int64_t cv5_last_picture_number(Cv5Grabber* g, int port, Cv5Memory* m) {
    if (auto code = Injected("cv5_last_picture_number"))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    const Port& p = g->ports[port];
    if (m == nullptr || p.memory != m)
        return corvlib5::ErrNotAllocated;
    return p.last_complete;
}

// Works from the number alone and does not check that the image has come or is still there: with 4
// buffers, images 1 and 5 give the same address.
void* cv5_image_pointer(Cv5Grabber* g, int64_t image, int port, Cv5Memory* m) {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port) || m == nullptr || m->freed || image < 1)
        return nullptr;
    return m->data.get() + static_cast<size_t>((image - 1) % m->images) * m->image_bytes;
}

int64_t cv5_get_status(Cv5Grabber* g, int what, int64_t, int port, Cv5Memory*) {
    if (auto code = Injected("cv5_get_status"))
        return *code;
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    if (what != corvlib5::StatusBlockLostImages)
        return corvlib5::ErrInvalidParameter;
    // Sums images that met a blocked buffer and images too large for their buffer, since the last
    // cv5_acquire.
    return g->ports[port].lost;
}

// Needs only the memory, not the grabber or port, so images can be unblocked after the memory has
// been freed.
void cv5_set_status(Cv5Grabber*, int what, int64_t image, int, Cv5Memory* m) {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (what != corvlib5::StatusUnblock || m == nullptr || image < 1)
        return;
    int64_t& b = m->blocked[static_cast<size_t>((image - 1) % m->images)];
    // Only the image that holds the buffer can release it. With 4 buffers, unblocking image 1
    // twice must not free buffer 0 once image 5 is in it.
    if (b != image)
        return;
    b = 0;
    --G().record.blocked_images;
    // The last unblocked image of freed memory deletes it; the pointer is invalid from then on.
    if (m->freed) {
        for (int64_t other : m->blocked)
            if (other != 0)
                return;
        G().retired.erase(m);
        delete m;
    }
}

int64_t cv5_get_image(Cv5Grabber* g, int mode, int64_t image, int port, int timeout_s,
                      Cv5Memory* m) {
    if (auto code = Injected("cv5_get_image"))
        return *code;
    std::unique_lock<std::mutex> lock(G().mutex);
    if (!ValidPort(g, port))
        return corvlib5::ErrInvalidPort;
    if (mode != corvlib5::ImageNext && (mode != corvlib5::ImageNumber || image < 1))
        return corvlib5::ErrInvalidParameter;
    Port& p = g->ports[port];
    if (m == nullptr || p.memory != m)
        return corvlib5::ErrNotAllocated;
    // Waiting by number leaves the ready queue alone, so ImageNext can still hand out the same
    // image.
    if (mode == corvlib5::ImageNumber) {
        // Compares with >= because further images may complete before the waiter gets the lock.
        // The memory is checked again since it can be freed or replaced during the wait.
        auto came = [&] { return p.memory == m && p.last_complete >= image; };
        if (came())
            return image;
        // A negative time-out also means no wait, not an endless one.
        if (timeout_s <= 0)
            return corvlib5::ErrNoImageYet;
        if (!platform::clock::wait_for(lock, G().changed, static_cast<uint64_t>(timeout_s) * 1000,
                                       came))
            return corvlib5::ErrTimeout;
        return image;
    }
    // An image already queued is returned whatever the time-out; only an empty queue leads to a
    // wait, where 3 seconds become 3000 ms.
    auto ready = [&] { return !p.ready.empty(); };
    if (!ready()) {
        if (timeout_s <= 0)
            return corvlib5::ErrNoImageYet;
        if (!platform::clock::wait_for(lock, G().changed, static_cast<uint64_t>(timeout_s) * 1000,
                                       ready))
            return corvlib5::ErrTimeout;
    }
    const int64_t next = p.ready.front();
    p.ready.pop_front();
    return next;
}

} // extern "C"

namespace corvlib5::sim {

platform::grabbers::SimBoardControl& Control() {
    return C();
}

void Reset() {
    C().reset();
    std::lock_guard<std::mutex> lock(G().mutex);
    G().card_count = 2;
    G().max_alloc = uint64_t{1} << 30;
    // Open cards, allocations and blocks outlive a reset and are counted down when they end, so
    // their counts are carried over. The parameters of open cards stay as they are.
    const Record keep = G().record;
    G().record = Record{};
    G().record.open_cards = keep.open_cards;
    G().record.live_allocations = keep.live_allocations;
    G().record.blocked_images = keep.blocked_images;
}

void SetMaxAllocation(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().max_alloc = bytes;
}

// Does nothing if the card is not open or the port is out of range.
void Trigger(int card, int port, uint64_t n) {
    std::lock_guard<std::mutex> lock(G().mutex);
    auto it = G().cards.find(card);
    if (it != G().cards.end() && port >= 0 && port < 2)
        it->second->ports[port].pacer->trigger(n);
}

std::optional<int32_t> Parameter(int card, int port, int parameter) {
    std::lock_guard<std::mutex> lock(G().mutex);
    auto it = G().cards.find(card);
    if (it == G().cards.end() || port < 0 || port > 1)
        return std::nullopt;
    auto p = it->second->ports[port].params.find(parameter);
    if (p == it->second->ports[port].params.end())
        return std::nullopt;
    return p->second;
}

// Takes any value and works during acquisition too; Deliver then copes with unknown formats and
// sizes that do not fit.
void SetParameter(int card, int port, int parameter, int32_t value) {
    std::lock_guard<std::mutex> lock(G().mutex);
    auto it = G().cards.find(card);
    if (it != G().cards.end() && port >= 0 && port < 2)
        it->second->ports[port].params[parameter] = value;
}

// The addresses are only for comparing: the list is not cleared when the memory is freed.
std::vector<const void*> LastImages() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().last_images;
}

Record Inspect() {
    std::lock_guard<std::mutex> lock(G().mutex);
    return G().record;
}

} // namespace corvlib5::sim
