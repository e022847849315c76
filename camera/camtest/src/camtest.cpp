// camtest [port] [property [value]]: lists the serial ports, opens the camera on one, raises the
// baud rate, then lists a property's children, prints a property's type and value, or sets a
// property from text. The simulated devices of the catalogue are offered too (SERLINK_SIMULATED).
#include "simulators/catalog.h"
#include "vzcam/vzcam.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const g_types[] = {
    "Invalid value", "ROOT NODE", "Signed Integer", "Float",           "Boolean",
    "Mode",          "Register",  "String",         "Buffer",          "{Struct}",
    "{Array}",       "[Command]", "[Event]",        "Unsigned Integer"};
const char* const s_line = "----------------------------------------------\n";

constexpr int kTextSize = 50;
constexpr int kValueSize = 64;

int handleError(int code) {
    std::printf(code < 0 ? "Error: %s\n" : "Warning: %s\n", vzGetErrorString(code));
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

} // namespace

int main(int argc, char** argv) {
    simulators::register_catalog();

    int ports = 0;
    int s = vzPortInit(&ports);
    if (s < 0) {
        handleError(s);
        return -1;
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
    int first = 1; // the first property argument
    if (argc > 1 && is_decimal(argv[1])) {
        port = static_cast<int>(std::strtol(argv[1], nullptr, 10));
        if (std::strlen(argv[1]) > 9 || port >= ports)
            port = 1;
        first = 2;
    }

    PortText t;
    port_info(port, t);
    std::printf("Opening camera on port: Port %d: %s, %s...\n", port, t.manufacturer, t.name);
    s = vzDeviceOpen(port);
    if (s < 0) {
        handleError(s);
        return -1;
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
    if (supported == 1) {
        s = vzSetBaudRate(port, rate);
        if (s < 0) {
            handleError(s);
            vzDeviceClose(port);
            return 0;
        }
    }

    std::printf("%s", s_line);
    const int args = argc - first;
    if (args <= 0) {
        list_children(port, vzDevice_GetRoot(port));
    } else {
        const PropertyToken token = vzProperty_ParseName(port, argv[first]);
        if (token == 0) {
            std::printf("Property not found or bad index\n");
            vzDeviceClose(port);
            return 0;
        }
        print_type(port, token);
        if (args == 1) {
            list_children(port, token);
            char value[kValueSize] = {};
            s = vzDevice_GetProperty_String(port, token, value, kValueSize);
            if (s < 0) {
                handleError(s);
                vzDeviceClose(port);
                return 0;
            }
            warning = s;
            std::printf("Value: %s\n", value);
        } else if (args == 2) {
            s = vzDevice_SetProperty_String(port, token, argv[first + 1]);
            if (s != 0)
                handleError(s);
            if (s < 0) {
                vzDeviceClose(port);
                return 0;
            }
        } else {
            std::fprintf(stderr, "Wrong number of arguments\n");
        }
    }
    if (warning != 0)
        handleError(warning);
    vzDeviceClose(port);
    return 0;
}
