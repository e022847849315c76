#pragma once
// Grabber families: which driver serves a camera-access port (from the port's manufacturer
// text), which board and channel of that grabber the port is, and the configuration text the
// driver is given, with the image geometry read from the camera.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vz3dcam::impl {

constexpr int32_t kFamilyFile = 0;
constexpr int32_t kFamilyCount = 7;
constexpr int32_t kNoFamily = 7;

// Writes the driver configuration text of the camera on `port`; 0, or -1 on any failure.
using Builder = int (*)(int32_t port, int32_t serveridx, int32_t device, char* out, int size);

struct GrabberFamily {
    std::vector<std::string> manufacturers;
    Builder builder = nullptr;
    std::string driver_file;
};

struct PortInfoEntry {
    int32_t port = 0;
    std::string manufacturer;
    std::string name;
    int32_t version = 0;
    int32_t type = 0;
};

// Family number to boards; a board is a run of consecutive ports of one family.
using BoardMap = std::map<int32_t, std::vector<std::vector<int32_t>>>;

struct GrabberGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
};

int32_t FamilyOfManufacturer(const std::string& manufacturer);
GrabberFamily FamilyEntry(int32_t family);
std::vector<PortInfoEntry> PortList();
BoardMap BuildBoardMap(const std::vector<PortInfoEntry>& ports);
// The board (serveridx) and channel (device) of a port; "Error finding board" when none.
void BoardOfPort(const BoardMap& boards, int32_t family, int32_t port, int32_t* serveridx,
                 int32_t* device);
int32_t PortOfBoardChannel(const BoardMap& boards, int32_t family, int32_t serveridx,
                           int32_t device);

// The camera model as the builders know it (F2 to F5 and the H series).
int32_t BuilderModel(int32_t port);
GrabberGeometry GeometryOnPort(int32_t port);

// The builder's text for the camera on `port`, then "|" and `extra` when that is not empty.
std::string DriverConfiguration(int32_t family, int32_t port, int32_t serveridx, int32_t device,
                                const char* extra);

} // namespace vz3dcam::impl
