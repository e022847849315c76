// Opening a camera through its own plug-in: detection, the choice of the plug-in file, loading it
// from the plug-in folders and handing the port over to it.
#include "skarvo/wrapper.h"
#include "camera/status_codes.h"
#include "camera/status_texts.h"
#include "platform/serlink.h"

#include <atomic>
#include <cstdio>

namespace camera::wrapper {
namespace {

namespace st = camera::status;

// Rates tried, fastest first, when the camera does not answer at 9600.
constexpr struct {
    int baud;
    int bit;
} kSearch[] = {{1500000, 8}, {921600, 7}, {460800, 6}, {230400, 5}, {115200, 4}, {57600, 3}};

// The port whose device went away last, of the library's one Wrapper; kept beside the class so
// that its size, which the installed header fixes, stays.
std::atomic<int> gone_port{-1};

bool valid_port(int port) {
    return port >= 0 && port < kMaxPorts;
}

// A name text as the camera gave it, its bytes outside printable ASCII as \xNN.
std::string printable(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        char escaped[5];
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"')
            out += static_cast<char>(c);
        else if (std::snprintf(escaped, sizeof escaped, "\\x%02X", c) > 0)
            out += escaped;
    }
    return out;
}

} // namespace

Wrapper::Wrapper() = default;

Wrapper::~Wrapper() {
    for (int port = 0; port < kMaxPorts; ++port)
        unload(port);
}

void Wrapper::unload(int port) {
    auto& module = dllList[static_cast<size_t>(port)];
    if (module)
        platform::dynload::free_library(module);
    module = nullptr;
}

void* Wrapper::function(int port, const char* name) const {
    if (!valid_port(port) || !dllList[static_cast<size_t>(port)])
        return nullptr;
    return platform::dynload::get_proc_address(dllList[static_cast<size_t>(port)], name);
}

StatusCode Wrapper::open(int port) {
    if (!valid_port(port) || dllList[static_cast<size_t>(port)])
        return st::kPortOpenFailed;
    if (OpenCom(port) < 0)
        return st::kPortOpenFailed;
    // Every failure before the hand-over closes the port again, so that a later open can
    // start afresh.
    auto fail = [port](StatusCode status) {
        CloseCom(port);
        return status;
    };
    int mask = 0;
    const int m = GetComSupportedBaudRates(port, &mask);
    if (m < 0)
        return fail(m);
    int baud = 9600;
    StatusCode generation = detectModel(port);
    for (const auto& rate : kSearch) {
        if (generation >= 0 || st::port_lost(generation))
            break;
        if (!(mask & (1 << rate.bit)))
            continue;
        const int r = SetComBaudRate(port, rate.baud);
        if (r < 0)
            return fail(r);
        baud = rate.baud;
        generation = detectModel(port);
    }
    if (generation < 0)
        return fail(st::port_lost(generation) ? note(port, generation) : st::kTimeout);
    // The nibble and text-command cameras only run at 9600.
    if ((generation == kNibbleGeneration || generation == kTextGeneration) && baud != 9600)
        return fail(st::kTimeout);

    std::string name;
    StatusCode name_read = 0;
    const StatusCode found = plugin_name(port, generation, name, &name_read);
    if (found < 0)
        return fail(note(port, found));
    // A port lost while the name was read is told as such, not as a plug-in without a name.
    if (st::port_lost(name_read))
        return fail(note(port, name_read));
    // The name comes from the camera: only a plain name is loaded, and only from the plug-in
    // folders (a bare name never reaches the working directory or the loader's search path).
    const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
    const bool plain = is_plain_plugin_name(stem);
    std::snprintf(g_dllname, sizeof g_dllname, "%s", plain ? name.c_str() : "");
    load_failure_[0] = '\0';
    if (name_read != 0)
        return fail(no_plugin(std::string("the camera's name could not be read: ") +
                              camera::status_text(name_read)));
    if (stem.empty())
        return fail(no_plugin("the camera gives no name"));
    if (!plain)
        return fail(
            no_plugin("the camera's name \"" + printable(stem) + "\" is not that of a plug-in"));

    platform::dynload::ModuleHandle module = platform::dynload::load_library(g_dllname);
    if (!module)
        return fail(no_plugin(platform::dynload::last_error()));
    dllList[static_cast<size_t>(port)] = module;
    auto device_open = function<StatusCode (*)(int)>(port, "vzDeviceOpen");
    if (!device_open) {
        unload(port);
        return fail(kMissingFunction);
    }
    if (CloseCom(port) == 0) {
        unload(port);
        return -1;
    }
    // The plug-in opens the port again and finds the camera's rate itself.
    const StatusCode s = device_open(port);
    if (s < 0) {
        unload(port);
        CloseCom(port);
        return note(port, s);
    }
    return 0;
}

StatusCode Wrapper::note(int port, StatusCode status) {
    if (status == st::kDeviceGone)
        gone_port = port;
    return status;
}

StatusCode Wrapper::close(int port) {
    auto device_close = function<StatusCode (*)(int)>(port, "vzDeviceClose");
    if (!device_close)
        return kMissingFunction;
    const StatusCode s = device_close(port);
    unload(port);
    return s;
}

StatusCode Wrapper::no_plugin(const std::string& why) {
    std::snprintf(load_failure_, sizeof load_failure_, "%s", why.c_str());
    return kNoPlugin;
}

const char* Wrapper::error_string(int code) {
    if (code == st::kDeviceGone)
        return gone_text();
    if (code != kNoPlugin)
        return camera::status_text(code);
    const char* text = camera::status_text(code);
    if (!*load_failure_)
        std::snprintf(error_text_, sizeof error_text_, "%s: %s", text, g_dllname);
    else if (*g_dllname)
        std::snprintf(error_text_, sizeof error_text_, "%s: %s (%s)", text, g_dllname,
                      load_failure_);
    else
        std::snprintf(error_text_, sizeof error_text_, "%s: no file name (%s)", text,
                      load_failure_);
    return error_text_;
}

const char* Wrapper::gone_text() const {
    // Calls on different ports may ask at once: each thread words its own copy.
    thread_local char text[512];
    const int port = gone_port;
    int error = 0;
    char reason[256] = "";
    int reason_length = sizeof reason;
    char name[256] = "";
    int name_length = sizeof name;
    if (port < 0 || GetComError(port, &error, reason, &reason_length) != 0 || error == 0 ||
        PortInfo(port, nullptr, nullptr, name, &name_length, nullptr, nullptr) != 0)
        return camera::status_text(st::kDeviceGone);
    std::snprintf(text, sizeof text, "Port %d (%s): %s", port, name, reason);
    return text;
}

} // namespace camera::wrapper
