#pragma once
// The camera wrapper's core: it greets the camera on a port to learn its protocol generation,
// finds the file name of the camera's plug-in (from the nibble camera's type code, fixed for the
// text-command camera, from the name text of E and M cameras), loads that plug-in from the
// plug-in folders and then forwards the port's calls to it. `skarvo` and the camera-access
// library `vzcam` each export the device-access interface over one Wrapper.
#include "camera/device_access.h"
#include "platform/dynload.h"

#include <array>
#include <cstdint>
#include <string>

namespace camera::wrapper {

// Generation codes of detectModel.
constexpr int kNibbleGeneration = 1;
constexpr int kTextGeneration = 18;
constexpr int kEGeneration = 32;
constexpr int kMGeneration = 33;

constexpr int kMaxPorts = 32;
constexpr int kMissingFunction = -1009;
constexpr int kNoPlugin = -1010;

// Greets the camera on the open port: a generation code, -1019 (no answer) or -900 (unknown
// answer), or the port library's error.
StatusCode detectModel(int port);

// The plug-in file name of the camera on the open port ("<stem>.dll"), found by generation.
// Nibble cameras: -900 for an unknown type code, or the status of the failed type-code read. E
// and M cameras: an empty name when a read fails, with that read's status in `name_read`.
StatusCode plugin_name(int port, int generation, std::string& name,
                       StatusCode* name_read = nullptr);

// True for a plug-in stem the wrapper may load: 1 to 32 letters, digits and underscores.
bool is_plain_plugin_name(const std::string& stem);

// The nibble commands the wrapper reads the type code with (answers are not checked).
StatusCode vzWriteReg_1024(int port, int reg, int value);
StatusCode vzReadReg_1024(int port, int reg);
StatusCode vzReadEeprom_1024(int port, int address);
StatusCode getTypeCode(int port);

class Wrapper {
public:
    Wrapper();
    ~Wrapper();
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    StatusCode open(int port);
    StatusCode close(int port);
    // The port's plug-in function `name`, looked up on each call; null without one.
    void* function(int port, const char* name) const;
    template <class Fn>
    Fn function(int port, const char* name) const {
        return reinterpret_cast<Fn>(function(port, name));
    }
    // The text of a status code; -1010 carries the file name of the plug-in chosen last and why
    // it was not loaded: the loader's account (the file looked for, its reason, the folders
    // tried), or why the camera gave no file name. A device that went away (-9) is told with the
    // port it went from and the system's reason: "Port 0 (/dev/pts/3): the device went away:
    // Input/output error".
    const char* error_string(int code);
    const char* dll_name() const { return g_dllname; }
    // Passes `status`, the result of a call on `port`, through; a device that went away is
    // remembered for error_string.
    StatusCode note(int port, StatusCode status);

private:
    void unload(int port);
    StatusCode no_plugin(const std::string& why);
    const char* gone_text() const;

    std::array<platform::dynload::ModuleHandle, kMaxPorts> dllList{};
    char g_dllname[96] = {};
    char load_failure_[1024] = {}; // why the last open ended in -1010
    char error_text_[1280] = {};
};

} // namespace camera::wrapper
