// The GigE Vision slot table lives in a per-user shared-memory object (mode 0600), so that a
// slot taken by one process is taken in all of them. A process-shared robust mutex makes the
// search for a free slot and its marking one step; what is read from the object is checked
// before it is trusted, and a slot whose owning process has ended is free again.
#include "internal.h"

#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vzc::gev_slots {

namespace {

constexpr uint32_t kMagic = 0x565A4753; // "VZGS"
constexpr uint32_t kVersion = 1;
constexpr unsigned kCount = platform::gige::sphinx::kSlots;

struct SharedTable {
    std::atomic<uint32_t> magic;
    uint32_t version;
    uint32_t size;
    pthread_mutex_t lock;
    gev_slot_t slots[kCount];
    pid_t owners[kCount];
};

SharedTable* g_table = nullptr;
SharedTable g_local; // used when no shared object can be had
std::once_flag g_once;

std::string object_name() {
    if (const char* name = std::getenv("VZ_GEV_SLOT_TABLE"); name != nullptr && name[0] == '/')
        return name;
    return "/vzcCameraLib-gev-slots-" + std::to_string(getuid());
}

void init_lock(pthread_mutex_t* lock, bool shared) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    if (shared) {
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    }
    pthread_mutex_init(lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

SharedTable* open_shared() {
    const std::string name = object_name();
    bool creator = true;
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        creator = false;
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (creator && ftruncate(fd, sizeof(SharedTable)) != 0) {
        close(fd);
        return nullptr;
    }
    // Another process may still be sizing the object it just created.
    platform::clock::Deadline deadline(1000);
    while (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < sizeof(SharedTable) &&
           !deadline.expired())
        platform::clock::sleep_ms(1);
    // Only an object of our own user, private to it and of the right size is used.
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077) != 0 ||
        static_cast<size_t>(st.st_size) != sizeof(SharedTable)) {
        close(fd);
        return nullptr;
    }
    void* memory = mmap(nullptr, sizeof(SharedTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return nullptr;
    auto* table = static_cast<SharedTable*>(memory);
    if (creator) {
        table->version = kVersion;
        table->size = sizeof(SharedTable);
        init_lock(&table->lock, true);
        table->magic.store(kMagic, std::memory_order_release);
    } else {
        while (table->magic.load(std::memory_order_acquire) != kMagic && !deadline.expired())
            platform::clock::sleep_ms(1);
        if (table->magic.load(std::memory_order_acquire) != kMagic || table->version != kVersion ||
            table->size != sizeof(SharedTable)) {
            munmap(memory, sizeof(SharedTable));
            return nullptr;
        }
    }
    return table;
}

SharedTable& table() {
    std::call_once(g_once, [] {
        g_table = open_shared();
        if (g_table == nullptr) {
            init_lock(&g_local.lock, false);
            g_table = &g_local;
        }
    });
    return *g_table;
}

class Locked {
public:
    explicit Locked(SharedTable& t) : t_(t) {
        if (pthread_mutex_lock(&t_.lock) == EOWNERDEAD)
            pthread_mutex_consistent(&t_.lock);
    }
    ~Locked() { pthread_mutex_unlock(&t_.lock); }

private:
    SharedTable& t_;
};

bool owner_alive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

} // namespace

int reserve() {
    SharedTable& t = table();
    Locked lock(t);
    for (unsigned k = 0; k < kCount; ++k) {
        gev_slot_t& s = t.slots[k];
        const bool taken = s.inUse != 0 && owner_alive(t.owners[k]);
        if (!taken) {
            std::memset(&s, 0, sizeof s);
            s.inUse = 1;
            t.owners[k] = getpid();
            return static_cast<int>(k);
        }
    }
    return -1;
}

void fill(int index, const gev_slot_t& slot) {
    if (index < 0 || index >= static_cast<int>(kCount))
        return;
    SharedTable& t = table();
    Locked lock(t);
    t.slots[index] = slot;
    t.slots[index].interfaceName[sizeof slot.interfaceName - 1] = '\0';
    t.slots[index].inUse = 1;
}

gev_slot_t get(int index) {
    gev_slot_t out{};
    if (index < 0 || index >= static_cast<int>(kCount))
        return out;
    SharedTable& t = table();
    Locked lock(t);
    out = t.slots[index];
    out.interfaceName[sizeof out.interfaceName - 1] = '\0';
    return out;
}

void release(int index) {
    if (index < 0 || index >= static_cast<int>(kCount))
        return;
    SharedTable& t = table();
    Locked lock(t);
    std::memset(&t.slots[index], 0, sizeof t.slots[index]);
    t.owners[index] = 0;
}

} // namespace vzc::gev_slots
