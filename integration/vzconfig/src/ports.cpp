// Port enumeration, port texts, and opening a port: camera, baud-rate switch, property list.
#include "operations.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace vzconfig {

namespace {

constexpr int32_t kFastBaud = 115200;
constexpr int32_t kFallbackBaud = 57600;

// The array may be filled to its end without a terminator; the bound then yields 64 characters and
// stops the read there.
std::string text64(const char (&buffer)[64]) {
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The baud-rate switch of an open camera port; a negative result closes the camera.
int32_t switch_baud_rate(const VzcamCalls& vzcam, PortSession& session) {
    const int32_t port = session.cameraPort;
    int32_t rate = kFastBaud;
    int32_t supported = vzcam.vzIsBaudRateSupported(port, rate);
    // Only 1 counts as supported, so both 0 and an error code lead on to the slower rate.
    if (supported != 1) {
        rate = kFallbackBaud;
        supported = vzcam.vzIsBaudRateSupported(port, rate);
        // With neither rate supported, a 0 lets the open succeed at the rate in use. A negative
        // answer makes open_port fail, and its release closes the camera, as cameraPort is still
        // set.
        if (supported != 1)
            return supported;
    }
    const int32_t result = vzcam.vzSetBaudRate(port, rate);
    if (result < 0) {
        vzcam.vzDeviceClose(port);
        // Marks the camera as closed, so that the release in open_port does not close it again.
        session.cameraPort = -1;
    }
    return result;
}

} // namespace

int32_t enumerate_ports(LibraryState& s) {
    PortTable& table = s.ports;
    // A negative code is cached like a count, so a failed enumeration is not repeated. A count of
    // 0 is asked for again on the next call.
    if (table.numberOfPorts != 0)
        return table.numberOfPorts;
    int32_t count = 0;
    const int32_t result = s.vzcam.vzPortInit(&count);
    if (result < 0) {
        table.numberOfPorts = result;
        return result;
    }
    table.numberOfPorts = count;
    table.entries.clear();
    for (int32_t port = 0; port < count; ++port) {
        char manufacturer[64] = {};
        char name[64] = {};
        int32_t manufacturerBytes = sizeof manufacturer;
        int32_t nameBytes = sizeof name;
        PortEntry entry;
        entry.index = port;
        // Any non-zero status ends the loop and leaves fewer entries than numberOfPorts. With 3
        // ports and a failure at port 1, one entry exists and port_info_text refuses even port 0,
        // while open_port still accepts ports up to 2.
        if (s.vzcam.vzPortInfo(port, manufacturer, &manufacturerBytes, name, &nameBytes,
                               &entry.version, &entry.type) != 0)
            break;
        entry.manufacturer = text64(manufacturer);
        entry.name = text64(name);
        table.entries.push_back(std::move(entry));
    }
    table.lastValidPort = count - 1;
    return table.numberOfPorts;
}

std::string port_info_text(const LibraryState& s, int32_t port) {
    const PortTable& table = s.ports;
    if (port < 0 || port >= table.numberOfPorts ||
        table.entries.size() != static_cast<size_t>(table.numberOfPorts))
        return "Error: Port number out of range";
    const PortEntry& e = table.entries[static_cast<size_t>(port)];
    char text[kTextCapacity + 1];
    // Gives, for example, "0, Maker0, Fake port 0, 10, 2"; a longer text is cut at 254 characters.
    std::snprintf(text, sizeof text, "%d, %s, %s, %d, %d", e.index, e.manufacturer.c_str(),
                  e.name.c_str(), e.version, e.type);
    return text;
}

int32_t open_port(LibraryState& s, int32_t port, int32_t switchBaudRate) {
    if (port < 0 || port >= kSlotCount) {
        // No slot to hold a session: refused as a port number that is not valid.
        s.lastCode = kRefused;
        return kRefused;
    }
    std::unique_ptr<PortSession>& slot = s.slots[static_cast<size_t>(port)];
    // The session already there is left as it is, with its camera and property list.
    if (slot) {
        s.lastCode = kAlreadyOpen;
        return kAlreadyOpen;
    }
    try {
        slot = std::make_unique<PortSession>();
    } catch (const std::bad_alloc&) {
        s.lastCode = kLibraryError;
        return kLibraryError;
    }
    // The session sits in its slot during the open, so each negative result below has to reach the
    // release at the end; otherwise the port would go on answering 65.
    PortSession& session = *slot;
    session.errorText.clear();
    int32_t result = 0;
    if (port > s.ports.lastValidPort) {
        session.errorText = "Port number not valid.";
        result = kRefused;
    } else {
        result = s.vzcam.vzDeviceOpen(port);
        if (result < 0) {
            session.errorText = s.codeText(result);
        } else {
            // Set before the baud-rate switch, which reads it, and from here on release closes the
            // camera.
            session.cameraPort = port;
            if (switchBaudRate != 0) {
                // The switch's result replaces the one of the open, so a warning from the open is
                // lost when a switch is asked for.
                result = switch_baud_rate(s.vzcam, session);
                if (result < 0)
                    session.errorText = s.codeText(result);
            }
            if (result >= 0) {
                session.properties.clear();
                walk_properties(s.vzcam, port, s.vzcam.vzDevice_GetRoot(port), "",
                                session.properties);
            }
        }
    }
    if (result >= 0)
        return result;
    // Destroys the session together with its errorText, so `session` must not be used after this.
    // The last code is what remains for vzGetErrorMsg.
    s.release(port);
    s.lastCode = result;
    return result;
}

} // namespace vzconfig
