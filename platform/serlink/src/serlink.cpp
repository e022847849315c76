// The port list, the simulator registry, the ten exported operations and the texts of the
// library's failures.
#include "platform/serlink.h"
#include "platform/debuglog.h"
#include "platform/serlink_simulator.h"
#include "port.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace platform::serlink {

// Keeps the process's one list of serial and simulated ports and carries out the C calls on it. A
// call on a port goes through with_entry, which builds the list on first use, holds it shared and
// locks that port while the Port object does the work; PortInit holds the list exclusively to
// rebuild it. Simulator factories sit in a registry with its own lock and are looked up while the
// list is built. OpenCom records its outcome beside the port, where GetComOpenResult and
// GetComOpenError read it later.
int baud_bit(int baud) {
    static constexpr int kRates[] = {9600,   19200,  38400,  57600,  115200,
                                     230400, 460800, 921600, 1500000};
    // The position is the bit number in the SERLINK_BAUD_* mask, so the table must keep that
    // order: 115200 is at index 4 and its bit is 1 << 4.
    for (int i = 0; i < 9; ++i)
        if (kRates[i] == baud)
            return i;
    return -1;
}

namespace {

// A port with its lock and the outcome of its last open. The list holds entries by pointer,
// because a mutex cannot be moved when the vector grows.
struct Entry {
    std::unique_ptr<Port> port;
    std::mutex io;      // one transfer at a time per port
    int last_open = 0;  // what the last OpenCom gave; under `io`
    int last_error = 0; // and the system's error number of its failure; under `io`
};

// Where both locks are needed, list_mutex is taken first and registry_mutex inside it; the
// registry functions take only the second.
struct State {
    std::shared_mutex list_mutex; // exclusive while the list is rebuilt
    std::vector<std::unique_ptr<Entry>> ports;
    bool enumerated = false;
    std::mutex registry_mutex;
    std::map<std::string, SimulatorFactory> registry;
    // Touched only during enumeration, so the exclusive list_mutex guards it.
    std::set<std::string> unknown_names_told;
};

State& state() {
    // Made on first use, so a simulator can be registered from a static initialiser of another
    // file.
    static State s;
    return s;
}

std::unique_ptr<Entry> make_entry(std::unique_ptr<Port> port) {
    auto e = std::make_unique<Entry>();
    e->port = std::move(port);
    return e;
}

// Empty parts are dropped: "a::b:" gives "a" and "b", and an empty text gives nothing.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        // A missing separator gives npos, which the minimum turns into the end of the text; start
        // then passes the end and the loop stops.
        const size_t end = std::min(text.find(sep, start), text.size());
        if (end > start)
            parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Real serial devices: entries of /sys/class/tty that have a device link.
std::vector<std::string> system_serial_devices() {
    std::vector<std::string> devices;
    std::error_code ec;
    // With the error code a missing directory gives an empty walk instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
        std::error_code link_ec;
        if (std::filesystem::exists(entry.path() / "device", link_ec))
            devices.push_back("/dev/" + entry.path().filename().string());
    }
    // Directory order is not defined, and the port index comes from this order. The sort is by
    // text, so ttyS10 comes before ttyS2.
    std::sort(devices.begin(), devices.end());
    return devices;
}

// The caller holds list_mutex exclusively. Clearing the list destroys the ports and their
// simulated devices, so pointers from simulated_device end here.
void enumerate_locked(State& s) {
    s.ports.clear();
    // A variable that is set but empty gives no device ports at all; only an unset one leads to
    // the system scan.
    if (const char* list = std::getenv("SERLINK_PORTS")) {
        for (const auto& path : split(list, ':'))
            s.ports.push_back(make_entry(make_termios_port(path)));
    } else {
        for (const auto& path : system_serial_devices())
            s.ports.push_back(make_entry(make_termios_port(path)));
    }
    if (const char* sims = std::getenv("SERLINK_SIMULATED")) {
        for (const auto& name : split(sims, ',')) {
            SimulatorFactory factory;
            {
                // The factory is copied out and run after this lock is released, so it may use the
                // registry itself. It must not call a port function, as list_mutex is still held.
                std::lock_guard lock(s.registry_mutex);
                auto it = s.registry.find(name);
                if (it != s.registry.end())
                    factory = it->second;
            }
            std::unique_ptr<SimulatedDevice> device = factory ? factory() : nullptr;
            if (!device) {
                // A name the user typed into SERLINK_SIMULATED that this program cannot offer:
                // said once, so the missing port is not a mystery.
                if (s.unknown_names_told.insert(name).second)
                    std::fprintf(stderr,
                                 "serlink: SERLINK_SIMULATED names \"%s\", which is no simulated "
                                 "device of this program (camsim --list lists the names)\n",
                                 name.c_str());
                // A skipped name takes no index, so the ports after it move up by one.
                continue;
            }
            s.ports.push_back(make_entry(make_simulated_port(name, std::move(device))));
        }
    }
    s.enumerated = true;
}

// Needs list_mutex held exclusively: that keeps port calls out, so the open flags can be read
// without the ports' own locks.
bool any_open_locked(const State& s) {
    return std::any_of(s.ports.begin(), s.ports.end(),
                       [](const auto& e) { return e->port->is_open(); });
}

// Runs `fn(Entry&)` on port `index` with the list held shared and the port's I/O lock held.
template <class Fn>
int with_entry(int index, Fn fn) {
    State& s = state();
    {
        // This lock is released before the shared one is taken, since a shared_mutex cannot be
        // downgraded. The list may be rebuilt in between, so the index is checked only under the
        // shared lock.
        std::unique_lock lock(s.list_mutex);
        if (!s.enumerated)
            enumerate_locked(s);
    }
    std::shared_lock lock(s.list_mutex);
    if (index < 0 || static_cast<size_t>(index) >= s.ports.size())
        return SERLINK_E_NO_PORT;
    Entry& e = *s.ports[static_cast<size_t>(index)];
    // Calls on other ports go on meanwhile. fn must not call back into a port function, which
    // would take these same locks again.
    std::lock_guard io(e.io);
    return fn(e);
}

// Runs `fn(Port&)` likewise.
template <class Fn>
int with_port(int index, Fn fn) {
    return with_entry(index, [&](Entry& e) { return fn(*e.port); });
}

// The length that comes back is that of the text written, so a caller that reads the buffer by
// it stays inside the buffer; without a buffer it is the whole text's.
void copy_text(const std::string& text, char* out, int* length) {
    // Without a length the size of the buffer is unknown, so nothing is written.
    if (!length)
        return;
    const int size = *length;
    if (out && size > 0) {
        // One byte is kept for the zero: "Simulated" in a buffer of 8 becomes "Simulat" and the
        // length comes back as 7.
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        *length = static_cast<int>(n);
        return;
    }
    *length = static_cast<int>(text.size());
}

} // namespace

void register_simulator(const std::string& name, SimulatorFactory factory) {
    State& s = state();
    std::lock_guard lock(s.registry_mutex);
    // Ports already in the list keep the device they were made with.
    s.registry[name] = std::move(factory);
}

void unregister_simulator(const std::string& name) {
    State& s = state();
    std::lock_guard lock(s.registry_mutex);
    // A port made from this factory stays usable until the next enumeration.
    s.registry.erase(name);
}

bool has_simulator(const std::string& name) {
    State& s = state();
    std::lock_guard lock(s.registry_mutex);
    return s.registry.count(name) != 0;
}

std::vector<std::string> simulator_names() {
    State& s = state();
    std::lock_guard lock(s.registry_mutex);
    std::vector<std::string> names;
    for (const auto& entry : s.registry)
        names.push_back(entry.first); // the map keeps them sorted
    return names;
}

SimulatedDevice* simulated_device(int port) {
    SimulatedDevice* device = nullptr;
    // An index outside the list never reaches the lambda, so device stays null. The locks are
    // released on return, so direct use of the device is not ordered with calls on its port.
    with_port(port, [&](Port& p) {
        device = p.simulated();
        return 0;
    });
    return device;
}

} // namespace platform::serlink

using namespace platform::serlink;

int PortInit(int* count) {
    State& s = state();
    // Waits until running port calls have ended, including a read that is still waiting for bytes.
    std::unique_lock lock(s.list_mutex);
    // Indices of open ports must not move under their users.
    if (!s.enumerated || !any_open_locked(s))
        enumerate_locked(s);
    // While a port is open this is the size of the existing list, even if the environment or the
    // registry has changed.
    if (count)
        *count = static_cast<int>(s.ports.size());
    return 0;
}

int PortInfo(int port, char* manufacturer, int* manufacturer_length, char* name, int* name_length,
             int* version, int* type) {
    // Needs no open port, so a caller can list the ports before choosing one.
    return with_port(port, [&](Port& p) {
        copy_text(p.manufacturer(), manufacturer, manufacturer_length);
        copy_text(p.name(), name, name_length);
        if (version)
            *version = 1;
        if (type)
            *type = p.type();
        return 0;
    });
}

int OpenCom(int port) {
    return with_entry(port, [](Entry& e) {
        // A second open leaves the port open but still replaces the recorded outcome with
        // SERLINK_E_BUSY.
        e.last_open = e.port->is_open() ? SERLINK_E_BUSY : e.port->open();
        // For SERLINK_E_BUSY the port's open was not called, so its error number would belong to
        // an earlier attempt; 0 is recorded instead.
        e.last_error = e.last_open == 0 || e.last_open == SERLINK_E_BUSY ? 0 : e.port->open_error();
        return e.last_open;
    });
}

int GetComOpenError(int port, int* error, char* text, int* text_length) {
    return with_entry(port, [&](Entry& e) {
        if (error)
            *error = e.last_error;
        std::string reason;
        // The library's own codes come before the error number, so a port held elsewhere gets this
        // text and not the system's general one for EBUSY.
        if (e.last_open == SERLINK_E_IN_USE)
            reason = "port in use (another program has it open)";
        else if (e.last_open == SERLINK_E_BUSY)
            reason = "the port is open in this program already";
        else if (e.last_error == ENOTTY)
            reason = "not a serial port (the device is no terminal)";
        else if (e.last_error != 0)
            reason = std::strerror(e.last_error);
        else if (e.last_open != 0)
            reason = "the port could not be opened";
        copy_text(reason, text, text_length);
        return 0;
    });
}

int GetComError(int port, int* error, char* text, int* text_length) {
    return with_port(port, [&](Port& p) {
        if (error)
            *error = p.gone_error();
        // The text is empty while the device is there, so a caller can test either the number or
        // the text.
        copy_text(p.gone_error() == 0
                      ? std::string()
                      : std::string("the device went away: ") + std::strerror(p.gone_error()),
                  text, text_length);
        return 0;
    });
}

// Takes no lock and touches no port. 0 and positive values are not failures and give null like any
// unknown number.
const char* GetComErrorText(int code) {
    switch (code) {
    case SERLINK_E_NO_PORT:
        return "Serial port: no such port";
    case SERLINK_E_NOT_OPEN:
        return "Serial port: the port is not open";
    case SERLINK_E_BUSY:
        return "Serial port: the port is open already";
    case SERLINK_E_OPEN:
        return "Serial port: the device could not be opened or set up";
    case SERLINK_E_IO:
        return "Serial port: a read or write on the device failed";
    case SERLINK_E_BAUD:
        return "Serial port: the port does not offer this baud rate";
    case SERLINK_E_ARG:
        return "Serial port: no buffer, or a negative count";
    case SERLINK_E_IN_USE:
        return "Serial port: in use (another program has it open)";
    case SERLINK_E_GONE:
        return "Serial port: the device went away";
    default:
        return nullptr;
    }
}

int GetComOpenResult(int port, int* result) {
    if (!result)
        return SERLINK_E_ARG;
    return with_entry(port, [&](Entry& e) {
        *result = e.last_open;
        return 0;
    });
}

int CloseCom(int port) {
    const int r = with_port(port, [](Port& p) { return p.close(); });
    // Here failure is 0, not a negative code, so an index outside the list (-1) becomes 0 as well.
    return r < 0 ? 0 : r;
}

int GetComBaudRate(int port, int* baud) {
    // Checked before the port, so a null pointer gives SERLINK_E_ARG even when the index is wrong
    // too.
    if (!baud)
        return SERLINK_E_ARG;
    return with_port(port, [&](Port& p) {
        *baud = p.baud();
        return 0;
    });
}

int GetComSupportedBaudRates(int port, int* mask) {
    if (!mask)
        return SERLINK_E_ARG;
    return with_port(port, [&](Port& p) {
        *mask = p.supported_mask();
        return 0;
    });
}

int GetPortStat(int port, int* status) {
    if (!status)
        return SERLINK_E_ARG;
    return with_port(port, [&](Port& p) {
        *status = p.status();
        return 0;
    });
}

int SetComBaudRate(int port, int baud) {
    return with_port(port, [&](Port& p) {
        // The cast makes both returns an int; with the bare enumerator the lambda's return type
        // could not be deduced.
        if (!p.is_open())
            return static_cast<int>(SERLINK_E_NOT_OPEN);
        return p.set_baud(baud);
    });
}

int ReadComWait(int port, void* buffer, int count, int timeout_ms) {
    // A null buffer is accepted when count is 0, as nothing is stored.
    if (count < 0 || (count > 0 && !buffer))
        return SERLINK_E_ARG;
    return with_port(port, [&](Port& p) {
        if (!p.is_open())
            return static_cast<int>(SERLINK_E_NOT_OPEN);
        // Comes after the open check, so a read of 0 bytes still reports a closed port but does
        // not touch the device.
        if (count == 0)
            return 0;
        // The port's lock is held for the whole wait, so a write from another thread to this port
        // waits until the read returns.
        return p.read(static_cast<uint8_t*>(buffer), count, timeout_ms);
    });
}

int WriteCom(int port, const void* buffer, int count) {
    if (count < 0 || (count > 0 && !buffer))
        return SERLINK_E_ARG;
    return with_port(port, [&](Port& p) {
        if (!p.is_open())
            return static_cast<int>(SERLINK_E_NOT_OPEN);
        // As for reads, an empty write on an open port returns 0 without reaching the device.
        if (count == 0)
            return 0;
        return p.write(static_cast<const uint8_t*>(buffer), count);
    });
}
