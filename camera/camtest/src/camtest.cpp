// camtest [port] [property [value]]: lists the serial ports, opens the camera on one, raises the
// baud rate, then lists a property's children, prints a property's type and value, or sets a
// property from text and reads it back. The simulated devices of the catalogue are offered too
// (SERLINK_SIMULATED). It never opens a port the user did not name, and its exit code is non-zero
// whenever what was asked did not happen, so scripts can rely on it.
#include "progress.h"
#include "refusals.h"

#include "platform/command_line.h"
#include "platform/serlink.h"
#include "simulators/catalog.h"
#include "vzcam/vzcam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const g_types[] = {
    "Invalid value", "ROOT NODE", "Signed Integer", "Float",           "Boolean",
    "Mode",          "Register",  "String",         "Buffer",          "{Struct}",
    "{Array}",       "[Command]", "[Event]",        "Unsigned Integer"};
const char* const s_line = "----------------------------------------------\n";

constexpr int kTextSize = 50;
constexpr int kValueSize = 64;

// Exit codes: what was asked did not happen (the ports or the camera unusable, the camera refused
// or lacks what was asked), as with every other program; the command line is wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A read of an inactive property: the camera gives its value, but does not use it now.
constexpr int kInactive = 7;

// Open results of a port that did not open and of a camera that did not answer.
constexpr int kPortNotOpened = -1020;
constexpr int kNoAnswer = -1019;
// The port library's code for a device that went away (hung up, closed, failed with EIO).
constexpr int kDeviceGone = SERLINK_E_GONE;

const char* const kUsage =
    "Usage: camtest [port] [property [value]]\n"
    "  Lists the ports, opens the camera on port (default 0) and then\n"
    "    without property: lists the camera's top-level properties;\n"
    "    with property:    prints its type, its children and its value (a dotted path such\n"
    "                      as Trigger.Source or Window.W.Max), then one line with the value,\n"
    "                      its type, range and access: ExposureTime = 10.0000 (Float,\n"
    "                      min:0.0100 max:51.1500, RW);\n"
    "    with a value:     sets the property from that text and prints the value read back.\n"
    "  Ports: the device paths in SERLINK_PORTS (':'-separated; set but empty: none), then the\n"
    "  simulated devices named in SERLINK_SIMULATED (','-separated, e.g. tesk_k5_g9,trundle).\n"
    "  camsim serves simulated devices on pseudo-terminals that keep their registers between\n"
    "  runs: SERLINK_PORTS=/dev/pts/N camtest ...\n"
    "  Exit code 0 on success (also with a warning); 1 when the ports cannot be listed, the\n"
    "  port does not exist, the camera cannot be opened, the property is not found or a read or\n"
    "  write fails (a refused value is followed by what the property takes); 2 when the\n"
    "  command line is wrong.\n";

const char* const kSimulatedHint =
    "Without a camera attached, use the simulated devices, for example\n"
    "  SERLINK_PORTS= SERLINK_SIMULATED=tesk_k5_g9,trundle camtest\n"
    "or serve them on pseudo-terminals with camsim (camsim --help).\n";

int handleError(int code) {
    const char* text = vzGetErrorString(code);
    // A code without a text of its own is still worth its number to whoever reads the line.
    if (std::strcmp(text, "Unknown Error code") == 0)
        std::printf(code < 0 ? "Error: %s %d\n" : "Warning: %s %d\n", text, code);
    else
        std::printf(code < 0 ? "Error: %s\n" : "Warning: %s\n", text);
    return code;
}

const char* type_name(int32_t type) {
    return type >= 0 && type < static_cast<int32_t>(sizeof g_types / sizeof g_types[0])
               ? g_types[type]
               : g_types[0];
}

void list_children(int port, PropertyToken token) {
    const bool mode = vzProperty_GetType(port, token) == VZ_MODE;
    for (PropertyToken child = vzProperty_Select(port, token, token); child;
         child = vzProperty_Select(port, token, child)) {
        const char* name = vzProperty_GetName(port, child);
        std::printf("Has Child: '%s'", name ? name : "");
        if (mode) {
            VZValue v{};
            vzDevice_GetProperty(port, child, &v);
            std::printf(" (%ld)", static_cast<long>(v.value.i));
        }
        std::printf("\n");
    }
}

void print_type(int port, PropertyToken token) {
    std::printf("Type : %s\n", type_name(vzProperty_GetType(port, token)));
}

bool is_decimal(const char* text) {
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

struct PortText {
    char manufacturer[kTextSize] = {};
    char name[kTextSize] = {};
    int manufacturer_length = kTextSize;
    int name_length = kTextSize;
    int version = 0;
    int type = 0;
};

int port_info(int port, PortText& t) {
    t.manufacturer_length = t.name_length = kTextSize;
    return vzPortInfo(port, t.manufacturer, &t.manufacturer_length, t.name, &t.name_length,
                      &t.version, &t.type);
}

// Why the device at `path` cannot serve as a serial port, or "" when nothing is wrong with it
// that the system can tell.
std::string device_problem(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "a folder, not a serial port";
    if (!S_ISCHR(st.st_mode))
        return "not a device, not a serial port";
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal ? "" : "not a serial port (the device is no terminal)";
}

// A port that could not be opened is told by that alone: the port's device, what is wrong with
// it and what to do; the camera-access library's code for it, a time-out, would only mislead.
// False when the port opened (or no open was tried), so the failure is the camera's.
bool report_unopened_port(int status, int port, const PortText& t) {
    int opened = 0;
    if (status != kPortNotOpened || GetComOpenResult(port, &opened) != 0 || opened >= 0)
        return false;
    if (opened == SERLINK_E_IN_USE) {
        // Another program holds the device: simulated devices are no answer to that.
        std::printf("Error: Port %d (%s) could not be opened: port in use (another program has "
                    "it open).\nEnd that program, or let it close the port, and try again.\n",
                    port, t.name);
        return true;
    }
    int error = 0;
    char reason[128] = "";
    int reason_length = sizeof reason;
    GetComOpenError(port, &error, reason, &reason_length);
    std::string problem = t.name[0] == '/' ? device_problem(t.name) : "";
    if (problem.empty())
        problem = reason;
    if (problem.empty())
        std::printf("Error: Port %d (%s) could not be opened.\n", port, t.name);
    else
        std::printf("Error: Port %d (%s) could not be opened: %s.\n", port, t.name,
                    problem.c_str());
    if (error == EACCES || error == EPERM)
        std::printf("Only root and the group dialout may open the machine's serial devices: join "
                    "it with\n  sudo adduser $USER dialout\nand log in again.\n");
    std::printf("%s", kSimulatedHint);
    return true;
}

// After a camera that did not answer on a port that opened (either time-out code): the port,
// and the simulated devices to use instead.
void explain_open_failure(int status, int port, const PortText& t) {
    if (status != kNoAnswer && status != kPortNotOpened)
        return;
    std::printf("No camera answered on port %d (%s).\n%s", port, t.name, kSimulatedHint);
}

// A progress line goes after what standard output holds so far, so that the two keep their
// order on one console.
void tell_on_standard_error(const std::string& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

int close_and_exit(int port, int code) {
    vzDeviceClose(port);
    return code;
}

const char* access_text(uint16_t flags) {
    if ((flags & VZ_FLAG_READ_ONLY) != 0)
        return (flags & VZ_FLAG_INACTIVE) != 0 ? "RO, inactive" : "RO";
    if ((flags & VZ_FLAG_WRITE_ONLY) != 0)
        return (flags & VZ_FLAG_INACTIVE) != 0 ? "WO, inactive" : "WO";
    return (flags & VZ_FLAG_INACTIVE) != 0 ? "RW, inactive" : "RW";
}

// One line with what a control tool shows of a property: "Name = value (Type, min:a max:b,
// access)".
void print_summary(int port, PropertyToken token, const char* path, const char* value) {
    std::string details = type_name(vzProperty_GetType(port, token));
    const std::string min = camtest::bound(port, path, "Min"),
                      max = camtest::bound(port, path, "Max");
    if (!min.empty() || !max.empty()) {
        details += ",";
        if (!min.empty())
            details += " min:" + min;
        if (!max.empty())
            details += " max:" + max;
    }
    details += std::string(", ") + access_text(vzProperty_GetFlags(port, token));
    std::printf("%s = %s (%s)\n", path, value, details.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Options come first: what follows the port may be a value that begins with '-'.
    std::vector<std::string> operands;
    if (const auto code = platform::parse_command_line(argc, argv, "camtest", kUsage, nullptr, 0,
                                                       VZ_ANY_NUMBER, &operands, true))
        return *code;
    const bool port_given = !operands.empty() && is_decimal(operands[0].c_str());
    if (operands.size() > (port_given ? 3u : 2u)) {
        std::fprintf(stderr, "camtest: Wrong number of arguments (\"%s\" is one too many)\n%s",
                     operands[port_given ? 3 : 2].c_str(), kUsage);
        return kExitUsage;
    }
    simulators::register_catalog();

    int ports = 0;
    int s = vzPortInit(&ports);
    if (s < 0) {
        handleError(s);
        return kExitFailed;
    }
    std::printf("Number of Ports: %d\n", ports);
    for (int i = 0; i < ports; ++i) {
        PortText t;
        port_info(i, t);
        std::printf("Port %d: Manufacturer: %s, %s", i, t.manufacturer, t.name);
        std::printf(", mBytes %d, nBytes %d, ver. %d, type %d\n", t.manufacturer_length,
                    t.name_length, t.version, t.type);
    }
    std::printf("\n");

    int port = 0;
    std::size_t first = 0; // the first property argument
    const char* port_text = "0";
    if (port_given) {
        port_text = operands[0].c_str();
        port = std::strlen(port_text) > 9 ? ports
                                          : static_cast<int>(std::strtol(port_text, nullptr, 10));
        first = 1;
    }
    // A port beyond the list is refused rather than replaced by another: a write must never land
    // on a camera the user did not choose.
    if (port >= ports) {
        if (ports == 0)
            std::printf("Error: port %s is not available: there are no ports.\n%s", port_text,
                        kSimulatedHint);
        else
            std::printf("Error: port %s is not available: there %s %d port%s (0 to %d).\n",
                        port_text, ports == 1 ? "is" : "are", ports, ports == 1 ? "" : "s",
                        ports - 1);
        return kExitFailed;
    }

    PortText t;
    port_info(port, t);
    std::printf("Opening camera on port: Port %d: %s, %s...\n", port, t.manufacturer, t.name);
    s = vzDeviceOpen(port);
    if (s < 0) {
        if (!report_unopened_port(s, port, t)) {
            handleError(s);
            explain_open_failure(s, port, t);
        }
        return kExitFailed;
    }
    int warning = s;

    static const int kRates[] = {1500000, 921600, 460800, 230400, 115200, 57600};
    int supported = 0;
    int rate = 0;
    for (int r : kRates) {
        rate = r;
        supported = vzIsBaudRateSupported(port, r);
        if (supported != 0)
            break;
    }
    // A camera that cannot be asked keeps its rate, but one whose device went away is gone for
    // whatever comes next.
    if (supported == kDeviceGone) {
        handleError(supported);
        return close_and_exit(port, kExitFailed);
    }
    if (supported == 1) {
        s = vzSetBaudRate(port, rate);
        if (s < 0) {
            handleError(s);
            return close_and_exit(port, kExitFailed);
        }
    }

    std::printf("%s", s_line);
    const std::size_t args = operands.size() - first;
    if (args == 0) {
        list_children(port, vzDevice_GetRoot(port));
    } else {
        const char* path = operands[first].c_str();
        const PropertyToken token = vzProperty_ParseName(port, path);
        if (token == 0) {
            std::printf("Property not found or bad index\n");
            camtest::explain_unknown_property(port, path);
            return close_and_exit(port, kExitFailed);
        }
        print_type(port, token);
        if (args == 1) {
            list_children(port, token);
            // A {Struct} is its children: it has no value of its own to read.
            if (vzProperty_GetType(port, token) == VZ_STRUCT)
                return close_and_exit(port, 0);
            char value[kValueSize] = {};
            s = vzDevice_GetProperty_String(port, token, value, kValueSize);
            if (s < 0) {
                handleError(s);
                return close_and_exit(port, kExitFailed);
            }
            warning = s;
            std::printf("Value: %s\n", value);
            print_summary(port, token, path, value);
        } else {
            const std::string& text = operands[first + 1];
            s = camtest::run_with_progress(
                path, [&] { return vzDevice_SetProperty_String(port, token, text.c_str()); },
                tell_on_standard_error);
            if (s != 0)
                handleError(s);
            if (s < 0) {
                camtest::explain_refused_value(port, token, path, text, s);
                return close_and_exit(port, kExitFailed);
            }
            // What the camera took may differ from the text (rounding, ranges): show it. A
            // property that cannot be read (a command) shows nothing more.
            char value[kValueSize] = {};
            if (vzDevice_GetProperty_String(port, token, value, kValueSize) >= 0) {
                std::printf("Value: %s\n", value);
                print_summary(port, token, path, value);
            }
        }
    }
    // An inactive property that was only read: its warning speaks of setting, which did not
    // happen, so a sentence for the read follows it.
    if (warning != 0)
        handleError(warning);
    if (warning == kInactive && args == 1)
        std::printf("Warning: Property is inactive in the camera's present settings\n");
    return close_and_exit(port, 0);
}
