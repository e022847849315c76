// The library's exports. Each one except vzGetVersion, vzInitUsb and vzGetErrorMsg clears the
// last code first; the calls on an open port answer -11 (last code -11) for a closed one.
#include "operations.h"
#include "vzConfig/vzConfig.h"

#include <algorithm>
#include <cstring>

using namespace vzconfig;

namespace {

// vzGetErrorMsg reads the last code in a later call, so a code left by an earlier failure would be
// taken for this call's. The errorText of the sessions is not touched here.
LibraryState& entered() {
    LibraryState& s = state();
    s.lastCode = 0;
    return s;
}

// The session of an open port, or null with the last code -11.
PortSession* open_session(LibraryState& s, int32_t port) {
    PortSession* session = s.session(port);
    if (!session)
        s.lastCode = kPortClosed;
    return session;
}

// Runs `fn(state, session)` on an open port; -11 for a closed one.
template <class Fn>
int32_t on_open_port(int32_t port, Fn fn) {
    LibraryState& s = entered();
    PortSession* session = open_session(s, port);
    // What fn returns goes back unchanged and is not stored as the last code. A failed camera call
    // on a property leaves its text in the session instead, and error_message finds it there under
    // code 0.
    return session ? fn(s, *session) : kPortClosed;
}

// The last code decides where the text comes from. A get of an unknown name returns -1 but leaves
// the last code at 0, so case 0 answers with the session's "Property not found.". An open port
// without a failure so far gives an empty text; "No Error" is for a port that has no session.
std::string error_message(const LibraryState& s, int32_t port) {
    switch (s.lastCode) {
    case 0: {
        const PortSession* session = s.session(port);
        return session ? cut(session->errorText) : "No Error";
    }
    case kAlreadyOpen:
        return "Warning: Port already open";
    case kLibraryError:
        return "Error: vzConfig error";
    case kPortClosed:
        return "Error: Port is closed";
    case kNoUsb:
        return "Error: Could not init USB interface";
    default:
        // Codes of the camera-access library land here, and so does the -1 that open_port stores
        // for a refused port.
        return s.codeText(s.lastCode);
    }
}

} // namespace

const char* vzGetVersion(void) {
    return "1.0.7.0";
}

int32_t vzInitUsb(void) {
    return kNoUsb;
}

int32_t vzGetNumPort(void) {
    LibraryState& s = entered();
    // Without the binding the call pointers are null, so this test must come before anything that
    // enumerates or opens.
    if (!s.bound) {
        s.lastCode = kLibraryError;
        return kLibraryError;
    }
    return enumerate_ports(s);
}

const char* vzGetPortInfo(int32_t port) {
    LibraryState& s = entered();
    if (!s.bound) {
        s.lastCode = kLibraryError;
        return s.portInfo.put("Error: vzConfig error");
    }
    // Nothing is enumerated here, so until vzGetNumPort or vzOpenPort has run, the text is the
    // out-of-range error for any port.
    return s.portInfo.put(port_info_text(s, port));
}

int32_t vzOpenPort(int32_t port, int32_t switchBaudRate) {
    LibraryState& s = entered();
    if (!s.bound) {
        s.lastCode = kLibraryError;
        return kLibraryError;
    }
    // open_port compares the port with lastValidPort, which starts at 0, so ports above 0 would be
    // refused without an enumeration. The result is not needed: after a failed enumeration
    // lastValidPort is still 0 and only port 0 goes on to the camera open.
    if (s.ports.numberOfPorts == 0)
        enumerate_ports(s);
    return open_port(s, port, switchBaudRate);
}

int32_t vzClosePort(int32_t port) {
    LibraryState& s = entered();
    PortSession* session = open_session(s, port);
    if (!session)
        return kPortClosed;
    const int32_t result = s.vzcam.vzDeviceClose(session->cameraPort);
    // release closes a camera whose cameraPort is 0 or more; the -1 keeps it from closing this one
    // a second time. The slot is freed even when the close reports an error, so the port can be
    // opened again.
    session->cameraPort = -1;
    s.release(port);
    return result;
}

int32_t vzGetNumProperties(int32_t port) {
    return on_open_port(port, [](LibraryState&, PortSession& session) {
        // The list is built once, by open_port, so the count stays the same until the port is
        // closed.
        return static_cast<int32_t>(session.properties.size());
    });
}

const char* vzGetPropertyInfo(int32_t port, int32_t index, int32_t* type, int32_t* flags) {
    LibraryState& s = entered();
    // Each return goes through this helper, so type and flags are set on failures too. Either
    // pointer may be null.
    auto answer = [&](std::string_view text, int32_t t, int32_t f) {
        if (type)
            *type = t;
        if (flags)
            *flags = f;
        return s.propertyInfo.put(text);
    };
    PortSession* session = open_session(s, port);
    if (!session)
        return answer("Error: Port is closed", -1, -1);
    if (session->properties.empty())
        return answer("Error: Property list not initialized.", 0, 255);
    // A bad index is told by type -1 and an empty text, while the last code stays 0. With a list
    // that is not empty, a caller can count up from 0 until the type is -1.
    if (index < 0 || static_cast<size_t>(index) >= session->properties.size())
        return answer("", -1, -1);
    const PropertyEntry& e = session->properties[static_cast<size_t>(index)];
    return answer(e.fullName, e.type, e.flags);
}

const char* vzGetErrorMsg(int32_t port) {
    LibraryState& s = state();
    // The text must be built before the code is cleared, and state() is used because entered()
    // would erase the code first. A second call in a row therefore gives the session's text or "No
    // Error".
    const char* text = s.errorMessage.put(error_message(s, port));
    s.lastCode = 0;
    return text;
}

int32_t vzSetCameraPropertyS(int32_t port, const char* name, const char* value) {
    return on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return set_text(s, session, name, value);
    });
}

int32_t vzGetCameraPropertyS(int32_t port, const char* name, char* buffer, int32_t size) {
    std::string text;
    const int32_t status = on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return get_text(s, session, name, text);
    });
    // On a failure the text is still empty, so the caller's buffer becomes an empty string and
    // does not keep its old content.
    if (buffer && size > 0) {
        // One byte is kept for the terminator: with size 4, the text "12.5" arrives as "12.", and
        // with size 1 only the terminator is written.
        const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return status;
}

int32_t vzSetCameraPropertyF(int32_t port, const char* name, float value) {
    return on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return set_float(s, session, name, value);
    });
}

int32_t vzGetCameraPropertyFloat(int32_t port, const char* name, float* value) {
    float v = 0.0f;
    const int32_t status = on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return get_float(s, session, name, v);
    });
    // The value is written on failure as well, as 0.
    if (value)
        *value = v;
    return status;
}

float vzGetCameraPropertyF(int32_t port, const char* name) {
    float value = 0.0f;
    const int32_t status = vzGetCameraPropertyFloat(port, name, &value);
    // A property whose value is -11 looks the same as a closed port here; vzGetCameraPropertyFloat
    // keeps status and value apart. A positive warning is dropped in favour of the value.
    return status >= 0 ? value : static_cast<float>(status);
}

int32_t vzSetCameraPropertyI(int32_t port, const char* name, int32_t value) {
    return on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return set_int(s, session, name, value);
    });
}

int32_t vzGetCameraPropertyInt(int32_t port, const char* name, int32_t* value) {
    int32_t v = 0;
    const int32_t status = on_open_port(
        port, [&](LibraryState& s, PortSession& session) { return get_int(s, session, name, v); });
    if (value)
        *value = v;
    return status;
}

int32_t vzGetCameraPropertyI(int32_t port, const char* name) {
    int32_t value = 0;
    const int32_t status = vzGetCameraPropertyInt(port, name, &value);
    // Negative values and negative statuses share one range, as in vzGetCameraPropertyF;
    // vzGetCameraPropertyInt separates them.
    return status >= 0 ? value : status;
}

int32_t vzGetCameraBaudRate(int32_t port, int32_t* baudRate) {
    // Gives the camera-access call a place to write when the caller passes null.
    int32_t ignored = 0;
    return on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return s.vzcam.vzGetBaudRate(session.cameraPort, baudRate ? baudRate : &ignored);
    });
}

int32_t vzIsCameraBaudRateSupported(int32_t port, int32_t baudRate) {
    return on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return s.vzcam.vzIsBaudRateSupported(session.cameraPort, baudRate);
    });
}

int32_t vzSetCameraBaudRate(int32_t port, int32_t baudRate) {
    return on_open_port(port, [&](LibraryState& s, PortSession& session) {
        return s.vzcam.vzSetBaudRate(session.cameraPort, baudRate);
    });
}
