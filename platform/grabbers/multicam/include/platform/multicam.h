#pragma once
// Our MultiCam layer: objects (the configuration object, channels, surfaces) reached through
// handles and numbered parameters, and a class library over them that throws
// multicam::Exception for every refused call. Boards are simulated (see multicam_sim.h).
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/export.h"

namespace multicam {

using McHandle = uint32_t;
using McStatus = int32_t;

// The configuration object, and the model from which channels are created.
inline constexpr McHandle MC_CONFIGURATION = 0x20000000;
inline constexpr McHandle MC_CHANNEL = 0x0000FFFF;

enum : McStatus {
    MC_OK = 0,
    MC_NO_BOARD_FOUND = -1,
    MC_BAD_PARAMETER = -2,
    MC_INVALID_HANDLE = -4,
    MC_INVALID_VALUE = -6,
    MC_NOT_OPEN = -7,
    MC_NO_CAMERA_FILE = -10,
    MC_BUSY = -11,
    MC_INTERNAL_ERROR = -99,
};

// Parameter identifiers.
namespace param {
inline constexpr uint32_t ErrorLog = 0x144000;    // configuration: text
inline constexpr uint32_t BoardCount = 0xF8000;   // configuration: int, read only
inline constexpr uint32_t DriverIndex = 0xA94000; // channel: board index, set before anything else
inline constexpr uint32_t Connector = 0xAA8000;   // channel: text
inline constexpr uint32_t CamFile = 0x2C000;      // channel: camera file name, no folder, no ".cam"
inline constexpr uint32_t ChannelState = 0x3C000; // channel: int, see ChannelState below
inline constexpr uint32_t ImageSizeX = 0x82C000;  // channel: int, read only
inline constexpr uint32_t ImageSizeY = 0x830000;  // channel: int, read only
inline constexpr uint32_t ColorFormat = 0x42B0000; // channel: int, read only
inline constexpr uint32_t DataWidth = 0x1008000;   // channel: int, read only, see DataWidth below
inline constexpr uint32_t WindowX = 0xFF4000;      // channel: int, image width to acquire
inline constexpr uint32_t WindowY = 0xB18000;      // channel: int, image height to acquire
inline constexpr uint32_t SignalEnable = 0x60000;  // channel: + signal number; ON or OFF
inline constexpr uint32_t SurfaceCount = 0x78000;  // channel: int, surfaces of the ring
inline constexpr uint32_t SurfaceAddr = 0x70000;   // surface: pointer
inline constexpr uint32_t SurfacePitch = 0x74000;  // surface: 64-bit int
} // namespace param

namespace state {
inline constexpr int32_t Idle = 1;
inline constexpr int32_t Active = 2;
inline constexpr int32_t Ready = 3;
inline constexpr int32_t Orphan = 5;
} // namespace state

inline constexpr int32_t SignalEnableOff = 1;
inline constexpr int32_t SignalEnableOn = 5;
inline constexpr int32_t SignalSurfaceFilled = 1;
inline constexpr int32_t SignalAcquisitionFailure = 7;

// The sample width of the colour format: 8, 10 and 16-bit grey (the last two in 16-bit samples)
// and 24-bit colour.
inline constexpr int32_t DataWidth8 = 1;
inline constexpr int32_t DataWidth10 = 2;
inline constexpr int32_t DataWidth16 = 3;
inline constexpr int32_t DataWidthColor24 = 4;

// Colour formats: Y8 is 8-bit grey, Y10 and Y16 grey in 16-bit samples.
inline constexpr int32_t ColorFormatY8 = 7;
inline constexpr int32_t ColorFormatY10 = 8;
inline constexpr int32_t ColorFormatY16 = 9;
inline constexpr int32_t ColorFormatRGB24 = 20;

extern "C" {

typedef struct McSignalInfo {
    void* context;        // what was given to McRegisterCallback
    McHandle instance;    // the channel
    int32_t signal;       // the signal number
    McHandle signal_info; // for surface signals: the surface
} McSignalInfo;

typedef void (*McCallback)(McSignalInfo* info);

// The driver is reference counted: each open needs its close.
VZ_EXPORT McStatus McOpenDriver(const char* instance_name);
VZ_EXPORT McStatus McCloseDriver(void);

VZ_EXPORT McStatus McCreate(McHandle model, McHandle* instance);
// Deleting a channel stops it and waits for a callback in progress; never call it from one.
VZ_EXPORT McStatus McDelete(McHandle instance);

VZ_EXPORT McStatus McSetParamInt(McHandle instance, uint32_t id, int32_t value);
VZ_EXPORT McStatus McSetParamStr(McHandle instance, uint32_t id, const char* value);
VZ_EXPORT McStatus McGetParamInt(McHandle instance, uint32_t id, int32_t* value);
VZ_EXPORT McStatus McGetParamInt64(McHandle instance, uint32_t id, int64_t* value);
VZ_EXPORT McStatus McGetParamPtr(McHandle instance, uint32_t id, void** value);
VZ_EXPORT McStatus McGetParamStr(McHandle instance, uint32_t id, char* value, uint32_t size);

// One callback per channel, called on the channel's own thread for every enabled signal.
VZ_EXPORT McStatus McRegisterCallback(McHandle instance, McCallback callback, void* context);

} // extern "C"

// The class library.

class VZ_EXPORT Exception : public std::exception {
public:
    Exception(McStatus status, std::string where);
    const char* what() const noexcept override { return text_.c_str(); }
    McStatus status() const { return status_; }

private:
    McStatus status_;
    std::string text_;
};

// Throws Exception for every status but MC_OK.
VZ_EXPORT void Check(McStatus status, const char* where);

class VZ_EXPORT Configuration {
public:
    static void SetParam(uint32_t id, const char* value);
    static void SetParam(uint32_t id, int32_t value);
    static int32_t GetParamInt(uint32_t id);
};

class VZ_EXPORT Board {
public:
    explicit Board(int index) : index_(index) {}
    int index() const { return index_; }

private:
    int index_;
};

// The process's board list, built by Init from the number of boards the driver reports.
class VZ_EXPORT Boards {
public:
    // Builds the list when it has not been built yet in this process.
    static void Init();
    static int Count();
    // Throws Exception(MC_NO_BOARD_FOUND) for an index outside the list.
    static Board* At(int index);
};

class VZ_EXPORT Surface {
public:
    explicit Surface(McHandle handle) : handle_(handle) {}
    McHandle handle() const { return handle_; }
    int32_t GetParamInt(uint32_t id) const;
    int64_t GetParamInt64(uint32_t id) const;
    void* GetParamPtr(uint32_t id) const;

private:
    McHandle handle_;
};

class Channel;

struct SignalInfo {
    int32_t signal = 0;
    Surface* surf = nullptr;
};

class VZ_EXPORT Channel {
public:
    using Handler = std::function<void(Channel& channel, SignalInfo& info)>;

    // Creates a channel on the board and sets its connector.
    Channel(Board* board, const char* connector);
    // Deletes the MultiCam channel (stops it, waits for a callback in progress).
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    McHandle handle() const { return handle_; }
    void SetParam(uint32_t id, int32_t value);
    void SetParam(uint32_t id, const char* value);
    int32_t GetParamInt(uint32_t id) const;

    // The handler of one signal; registering the first handler installs the channel's callback.
    void RegisterCallback(int32_t signal, Handler handler);
    template <class T>
    void RegisterCallback(T* object, void (T::*method)(Channel&, SignalInfo&), int32_t signal) {
        RegisterCallback(signal,
                         [object, method](Channel& c, SignalInfo& i) { (object->*method)(c, i); });
    }

private:
    static void Dispatch(McSignalInfo* info);

    McHandle handle_ = 0;
    bool callback_installed_ = false;
    std::map<int32_t, Handler> handlers_;
};

} // namespace multicam
