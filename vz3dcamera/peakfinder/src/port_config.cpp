// The peak finder's configuration read from the camera's properties on a port: the model from
// its name, the peak mode and the layout values, each checked for type and status.
#include "port_config.h"

#include <cstring>

#include "acquire/error.h"
#include "vzxpeakfinder/peak_layout.h"

namespace orv3d::vzxpeakfinder {

namespace {

PropertyToken TokenOf(CameraAccess& access, int port, const char* name) {
    const PropertyToken token = access.parseName(port, name);
    if (token == 0)
        throw Error(-1, "Error getting the camera token %s, returned INVALID_TOKEN", name);
    return token;
}

} // namespace

int32_t ReadIntProperty(CameraAccess& access, int port, const char* name) {
    const PropertyToken token = TokenOf(access, port, name);
    const int32_t type = access.getType(port, token);
    if (type == VZ_ROOT || type == VZ_FLOAT || type == VZ_STRING)
        throw Error(-1, "Wrong proprty type %i for property %s, expecting int", type, name);
    VZValue value{};
    const StatusCode status = access.getProperty(port, token, &value);
    if (status < 0)
        throw Error(-1, "Cannot get the property %s, error %i", name, status);
    return value.value.i;
}

VzxPeakFinderConfig ReadConfigFromPort(CameraAccess& access, int port) {
    using namespace layout;
    VzxPeakFinderConfig config{};

    const PropertyToken name_token = TokenOf(access, port, "CameraName");
    char name[128] = {0};
    const StatusCode status = access.getPropertyString(port, name_token, name, sizeof name);
    if (status < 0)
        throw Error(-1, "Cannot get the property %s, error %i", "CameraName", status);
    name[sizeof name - 1] = 0; // a camera that fills the buffer still gives a terminated text
    config.model = -1;
    for (int32_t m = 0; m < kModelCount; ++m)
        if (std::strstr(name, kModelCodes[m]) != nullptr) {
            config.model = m;
            break;
        }
    if (config.model < 0)
        throw Error(-1, "Unknown camera: %s", name);

    const int32_t mode = ReadIntProperty(access, port, "PeakDetector.Mode");
    if (mode < 0 || mode > 2)
        throw Error(-1, "Unknown camera mode: %i", mode);
    config.mode = mode;

    // F2 numbers its resolutions the other way round.
    const int32_t resolution = ReadIntProperty(access, port, "DataResolution");
    switch (resolution) {
    case 0:
        config.resolution = config.model == kF2 ? 2 : 0;
        break;
    case 1:
        config.resolution = 1;
        break;
    case 2:
        config.resolution = config.model == kF2 ? 0 : 2;
        break;
    default:
        throw Error(-1, "Unknown camera resolution: %i", resolution);
    }

    config.status_line = ReadIntProperty(access, port, "EnStatusLine");
    config.width = ReadIntProperty(access, port, "Window.W");
    config.height = ReadIntProperty(access, port, "Window.H");
    config.max_width = ReadIntProperty(access, port, "Window.W.Max");

    config.data_format = 0;
    if (config.model >= kF4 || (config.model == kF3 && config.max_width == 1024)) {
        try {
            config.data_format = ReadIntProperty(access, port, "PeakDetector.DataFormat3D");
        } catch (const Error&) {
            config.data_format = 0; // a camera without the property has only the first format
        }
    }

    if (config.mode == 1) {
        if (config.model == kF4 || config.model == kF5) {
            const int32_t peaks = ReadIntProperty(access, port, "PeakDetector.NrOfPeaks");
            if (peaks == 1 || peaks == 2)
                config.height -= PeakRowCount(config.model, config.data_format, peaks);
        } else if (config.model == kF6 || config.model == kF7) {
            // A format without a row count leaves the height as the camera gave it.
            const int32_t rows = PeakRowCount(config.model, config.data_format, 1);
            if (rows > 0)
                config.height -= rows;
        }
    } else if (config.mode == 2) {
        if (config.model == kF2)
            config.width = 0;
        else
            config.height = 0;
    }
    return config;
}

} // namespace orv3d::vzxpeakfinder
