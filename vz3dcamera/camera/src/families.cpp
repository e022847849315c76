// The grabber families of the ports: the family from the manufacturer text, the boards and
// channels of each family's ports, and configuration texts built from the camera's geometry.
#include "families.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquire/error.h"
#include "camera/device_access.h"
#include "port_access.h"
#include "port_table.h"
#include "vz3dcamera/errors.h"

namespace vz3dcam::impl {

namespace {

// Finds out which grabber driver serves a camera port and writes the configuration text that
// driver needs. PortList reads the ports, and BuildBoardMap sorts them by manufacturer text into
// families and boards. BoardOfPort and PortOfBoardChannel then translate between a port and its
// board and channel in that map. DriverConfiguration picks the family's builder from a constant
// table, and the builder asks the camera on the port for its geometry, so the camera must answer
// property reads by then. The map is passed in by the caller; the table is the only data shared
// here.
GrabberGeometry Geometry(int32_t port);

int BuildConfiguration(int32_t port, int32_t serveridx, int32_t device, char* out, int size,
                       int32_t width_multiple) {
    // Builders are plain function pointers that report by status, so every exception from reading
    // the camera ends here as -1 and its message is lost.
    try {
        if (out == nullptr || size <= 0)
            return -1;
        const GrabberGeometry g = Geometry(port);
        // Rounds up to the next multiple: a width of 1000 with a multiple of 16 gives 1015 / 16 =
        // 63, then 63 * 16 = 1008. A multiple of 1 changes nothing.
        const int32_t width = (g.width + width_multiple - 1) / width_multiple * width_multiple;
        char text[256];
        std::snprintf(text, sizeof text,
                      "serveridx=%d|device=%d|width=%d|height=%d|pixeldepth=%d|ntaps=2", serveridx,
                      device, width, g.height, g.depth);
        // Text longer than the buffer is cut to size - 1 characters to leave room for the
        // terminator, and the result is still 0.
        const size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
        std::memcpy(out, text, n);
        out[n] = '\0';
        return 0;
    } catch (...) {
        return -1;
    }
}

int StandardBuilder(int32_t port, int32_t serveridx, int32_t device, char* out, int size) {
    return BuildConfiguration(port, serveridx, device, out, size, 1);
}

// The Sapera boards take widths in multiples of 16.
int Width16Builder(int32_t port, int32_t serveridx, int32_t device, char* out, int size) {
    return BuildConfiguration(port, serveridx, device, out, size, 16);
}

// The position in this table is the family number that callers pass and the board map uses as key,
// so entries must keep their order. Entry 0 has no manufacturer text, so no port is ever matched
// to it, and no builder.
const GrabberFamily g_families[kFamilyCount] = {
    {{}, nullptr, "file.fgd"},
    {{"Halvemark"}, StandardBuilder, "halvrt5.fgd"},
    {{"DALSA"}, Width16Builder, "sapera.fgd"},
    {{"BitFlow, Inc."}, StandardBuilder, "bitflow.fgd"},
    {{"Matrox"}, StandardBuilder, "matrox.fgd"},
    {{"EURESYS"}, StandardBuilder, "euresys.fgd"},
    {{"National Instruments"}, StandardBuilder, "ni.fgd"},
};

int32_t ReadInt(int32_t port, const char* name) {
    int32_t value = 0;
    PortGetInt(port, name, &value);
    return value;
}

GrabberGeometry Geometry(int32_t port) {
    const int32_t model = BuilderModel(port);
    const int32_t typecode = ReadInt(port, "Header.Typecode");
    const int32_t w = ReadInt(port, "Window.W");
    const int32_t h = ReadInt(port, "Window.H");
    if (w < 0 || h < 0)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Can't handle negative width or height. w=%i h=%i", w,
                           h);
    GrabberGeometry g;
    // With a window of 1024 by 512, mode 0 gives 1024 by 512. Mode 1 adds 8 columns for model 0
    // (1032 by 512) or 4 rows for model 1 (1024 by 516). Mode 2 keeps just that added part: 8 by
    // 512 or 1024 by 4. Models 2 and 3 have the window's size in all three modes.
    const int32_t mode = ReadInt(port, "PeakDetector.Mode");
    switch (mode) {
    case 0:
        g.width = w;
        g.height = h;
        break;
    case 1:
        g.width = model == 0 ? w + 8 : w;
        g.height = model == 1 ? h + 4 : h;
        break;
    case 2:
        g.width = model == 0 ? 8 : w;
        g.height = model == 1 ? 4 : h;
        break;
    default:
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Received the unknown camera mode %i from the camera",
                           mode);
    }
    const int32_t resolution = ReadInt(port, "DataResolution");
    if (resolution < 0 || resolution > 2)
        throw orv3d::Error(VZ3DCAM_E_FAILURE,
                           "Received unknown camera resolution %i from the camera", resolution);
    // Cameras with a type code of 1 to 200 number their resolutions from the widest.
    const bool reversed = typecode != 0 && typecode <= 200;
    // Resolutions 0, 1 and 2 give 8, 10 and 12 bits, or 12, 10 and 8 when reversed; the range
    // check above keeps other depths out.
    g.depth = reversed ? 12 - 2 * resolution : 8 + 2 * resolution;
    return g;
}

} // namespace

int32_t FamilyOfManufacturer(const std::string& manufacturer) {
    // The text may stand anywhere in the manufacturer string, with case respected, and the first
    // family in table order wins.
    for (int32_t f = 0; f < kFamilyCount; ++f)
        for (const std::string& text : g_families[f].manufacturers)
            if (manufacturer.find(text) != std::string::npos)
                return f;
    return kNoFamily;
}

GrabberFamily FamilyEntry(int32_t family) {
    // kNoFamily equals kFamilyCount, so a port without a known family is refused here too.
    if (family < 0 || family >= kFamilyCount)
        throw orv3d::Error(VZ3DCAM_E_FAILURE,
                           "Tried to get information from an unknown framegrabber type %i", family);
    return g_families[family];
}

std::vector<PortInfoEntry> PortList() {
    const int32_t count = PortCount();
    std::vector<PortInfoEntry> list;
    for (int32_t port = 0; port < count; ++port) {
        char manufacturer[64] = {0};
        char name[64] = {0};
        // The call receives the sizes by address and may change them, so they are set afresh for
        // each port.
        int mbytes = sizeof manufacturer;
        int nbytes = sizeof name;
        int version = 0;
        int type = 0;
        const StatusCode s =
            vzPortInfo(port, manufacturer, &mbytes, name, &nbytes, &version, &type);
        if (s < 0)
            throw VZLibError(s, "Error reading port info");
        // A text that fills its buffer could lack a terminator, which the conversion to
        // std::string needs.
        manufacturer[63] = name[63] = '\0';
        list.push_back({port, manufacturer, name, version, type});
    }
    return list;
}

BoardMap BuildBoardMap(const std::vector<PortInfoEntry>& ports) {
    BoardMap map;
    int32_t previous = kNoFamily;
    std::vector<std::vector<int32_t>> current;
    for (const PortInfoEntry& p : ports) {
        const int32_t family = FamilyOfManufacturer(p.manufacturer);
        // Ports 0 and 1 of family A, port 2 of B and port 3 of A give A the boards {0, 1} and {3},
        // and B the board {2}. Ports of no known family stay out of the map, but they still end a
        // run.
        if (family == previous) {
            if (!current.empty())
                current.back().push_back(p.port);
        } else {
            if (previous != kNoFamily)
                map[previous] = current;
            // A family seen before resumes with its stored boards, so the new run becomes its next
            // board instead of replacing the earlier ones.
            auto stored = map.find(family);
            current = stored != map.end() ? stored->second : std::vector<std::vector<int32_t>>{};
            current.push_back({p.port});
        }
        previous = family;
    }
    // The last run has no change of family after it to store it.
    if (previous != kNoFamily)
        map[previous] = current;
    return map;
}

void BoardOfPort(const BoardMap& boards, int32_t family, int32_t port, int32_t* serveridx,
                 int32_t* device) {
    // Without a match the two outputs are left unwritten and the function throws.
    bool found = false;
    if (auto it = boards.find(family); it != boards.end()) {
        for (size_t b = 0; b < it->second.size(); ++b)
            for (size_t d = 0; d < it->second[b].size(); ++d)
                if (it->second[b][d] == port) {
                    *serveridx = static_cast<int32_t>(b);
                    *device = static_cast<int32_t>(d);
                    found = true;
                }
    }
    if (!found)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Error finding board");
}

int32_t PortOfBoardChannel(const BoardMap& boards, int32_t family, int32_t serveridx,
                           int32_t device) {
    if (family == kFamilyFile)
        throw orv3d::Error(VZ3DCAM_E_FAILURE,
                           "The file frame grabber (FG_FILE) is not supported by this constructor");
    auto it = boards.find(family);
    if (it == boards.end() || it->second.empty())
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "No framegrabber of type %i found", family);
    if (serveridx < 0 || serveridx >= static_cast<int32_t>(it->second.size()))
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Frame Grabber %i not found", serveridx);
    const std::vector<int32_t>& board = it->second[static_cast<size_t>(serveridx)];
    if (device < 0 || device >= static_cast<int32_t>(board.size()))
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Port %i not found", device);
    // With the boards {0, 1} and {3}, serveridx 1 and device 0 give port 3.
    return board[static_cast<size_t>(device)];
}

int32_t BuilderModel(int32_t port) {
    char name[128] = {0};
    PortGetText(port, "CameraName", name, sizeof name);
    name[sizeof name - 1] = '\0';
    static constexpr struct {
        const char* code;
        int32_t model;
    } kCodes[] = {{"F2", 0}, {"F3", 1}, {"F4", 2}, {"F5", 3}, {"H4", 2}, {"H6", 2}, {"H8", 2}};
    // The first code found anywhere in the name decides, and the three H codes share model 2 with
    // F4.
    for (const auto& c : kCodes)
        if (std::strstr(name, c.code) != nullptr)
            return c.model;
    throw orv3d::Error(VZ3DCAM_E_FAILURE, "Unknown camera %s", name);
}

GrabberGeometry GeometryOnPort(int32_t port) {
    return Geometry(port);
}

std::string DriverConfiguration(int32_t family, int32_t port, int32_t serveridx, int32_t device,
                                const char* extra) {
    const GrabberFamily entry = FamilyEntry(family);
    char text[1024] = {0};
    // A family without a builder counts as a failed one, so the file family always ends in the
    // error below.
    const int r =
        entry.builder != nullptr ? entry.builder(port, serveridx, device, text, 1024) : -1;
    if (r != 0)
        throw orv3d::Error(VZ3DCAM_E_FAILURE, "Error in frame grabber configuration callback: %i",
                           r);
    std::string config = text;
    if (extra != nullptr && extra[0] != '\0')
        config += std::string("|") + extra;
    return config;
}

} // namespace vz3dcam::impl
