#pragma once
// The main frame's map, frame and peak file commands as a plain class over the data they read
// and write: each asks for its file through the prompts, reads or writes, and shows the
// command's error box through the handler guard when the work fails or is refused. What the
// commands do to windows goes through MapFileHost, so the class is tested without a main frame.
//
// GUI thread only.
#include <memory>
#include <vector>

#include <wx/image.h>
#include <wx/string.h>

#include "vz3dsuite/map_files.h"

class wxWindow;

namespace orv3d {
class Frame;
class RangeMap;
} // namespace orv3d

namespace vz3dsuite {

// The main frame's data the file commands use; the pointers are the main frame's members.
struct SuiteMaps {
    // Peak 0 range, width, quality, then peak 1 (map kinds 0..5); never null.
    std::unique_ptr<orv3d::RangeMap>* maps[6] = {};
    std::unique_ptr<orv3d::Frame>* liveFrame = nullptr;  // the 2D image
    std::unique_ptr<orv3d::Frame>* liveFrame1 = nullptr; // the raw frame with peak information
    std::vector<float>* profile0 = nullptr;
    float* factorG = nullptr;
    float* factorU = nullptr;
    float* factorV = nullptr;
    bool* newData0 = nullptr; // may be null
};

class MapFileHost {
public:
    virtual ~MapFileHost() = default;
    virtual wxWindow* DialogParent() = 0;
    // Commands 5003 (Save Frame) and 6010 (Save Peak Positions) on.
    virtual void EnableSaveFrameCommands() = 0;
    // Opens or raises the peak-0 window of a map just read: the range map's 2D and 3D windows,
    // or the width or quality map's window.
    virtual void ShowMapWindows(mapfiles::BundleEntry entry) = 0;
};

// Asks for an existing file (open flags); the chosen file's folder becomes the current one.
// Empty when cancelled; the path otherwise, as UTF-8.
std::string AskFileToOpen(const wxString& title, const char* filter, wxWindow* parent);

class MapFileCommands {
public:
    MapFileCommands(SuiteMaps maps, MapFileHost& host);

    void OpenMap(mapfiles::BundleEntry entry);
    void OpenBundle();
    void SaveBundle();
    // Map kind 0..5 as the map windows post it (by value).
    void SaveMap(int32_t kind);
    void SaveMapImage(int32_t kind);
    void SaveFrame();
    void SavePeakPositions();
    // The 3D window's last picture (a copy).
    void Save3DImage(const wxImage& picture);

private:
    // The file chosen, empty when cancelled; the current folder becomes the file's.
    std::string AskOpen(const wxString& title, const char* filter);
    std::string AskSave(const wxString& title, const wxString& filter, const char* extension);
    void Replace(mapfiles::BundleEntry entry, orv3d::RangeMap&& map);
    void ResetFactors();

    SuiteMaps data;
    MapFileHost& host;
};

} // namespace vz3dsuite
