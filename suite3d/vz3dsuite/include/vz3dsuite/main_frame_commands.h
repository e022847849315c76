#pragma once
// The main frame's menus, its two tool rows and its enabling rules, as data: the frame builds
// its menu bar and tool rows from these tables and tests read them back against the windows.
// No toolkit headers: ids are the toolkit's stock numbers where a command has one.
//
// Any thread (constant data and pure functions).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vz3dsuite {

namespace cmd {
// The toolkit's stock ids.
inline constexpr int kOpen = 5000, kSaveFrame = 5003, kExit = 5006, kAbout = 5014,
                     kHelpContents = 5015, kZoomIn = 5137, kZoomOut = 5138;
inline constexpr int kConfigureCamera = 6000, kRegionOfInterest = 6001,
                     kRegionOfInterestPeak1 = 6002, kLiveView0 = 6003, kLiveView1 = 6004,
                     kFreeze = 6005, kConfigAndGrab = 6006, kGrab = 6007, kUpperSlider = 6008,
                     kLowerSlider = 6009, kSavePeakPositions = 6010, kPeakPositions = 6011,
                     kHistogram = 6012, kLinescan = 6017, kHistogramPeak1 = 6018,
                     kZoomInPeak1 = 6024, kZoomOutPeak1 = 6025, kSaveConfiguration = 6027,
                     kLoadConfiguration = 6028, kConveyerConfigure = 6029, kConveyerBack = 6030,
                     kConveyerForward = 6031, kConveyerStop = 6032, kConveyerMode = 6033,
                     kConveyerSettings = 6034, kOpenRangeMap = 6035, kOpenVZMap = 6038,
                     kStatusTimer = 6039, kGigEDevice = 6040, kGigECommunication = 6041,
                     kGigEStream = 6042, kGigESave = 6043, kGigEDisconnect = 6044,
                     kModeChoice = 6045, kPeakCountChoice = 6046, kCrosshairLabel = 6047,
                     kCrosshairH1 = 6048, kCrosshairH2 = 6049, kCrosshairV = 6050,
                     kPeakThreshold = 6051, kCrosshairs = 6052, kSharpnessInfo = 6053,
                     kSaveVZMap = 6100;
} // namespace cmd

enum class ItemKind { Normal, Check, Separator };

struct MenuItemSpec {
    int id;
    ItemKind kind;
    const char* label;       // "" for the stock label
    const char* accelerator; // "" for none; joined to the label by a tab
    const char* help;
    const char* submenu = nullptr; // the submenu of the menu that holds the item, if any
};

struct MenuSpec {
    const char* title;
    std::vector<MenuItemSpec> items;
};

// The menus of the menu bar in order: "&Conveyer" only when there is a conveyer control.
std::vector<MenuSpec> MainMenus(bool conveyer);
// "&Windows Peak1": built, but placed in the bar only while two peaks are selected.
MenuSpec WindowsPeak1Menu();

enum class ToolKind { Normal, Check, Separator, ModeChoice, PeakCountChoice, Label, Spin };

struct ToolSpec {
    int id;
    ToolKind kind;
    const char* label;
    const char* help; // short help
    int bitmap = -1;  // index in the tool image strip; -1 for controls and separators
};

// The frame's tool row: the conveyer tools only when there is a conveyer control.
std::vector<ToolSpec> MainTools(bool conveyer);
// The tool row above the peak-1 live view.
std::vector<ToolSpec> Peak1Tools();
// The images of the tool strip, 24 x 24 each.
inline constexpr int kToolImageSize = 24;
int ToolImageCount();

// The ids each enabling operation of the frame switches.
std::vector<int> GrabCommandIds();      // menu items; those with a tool switch it too
std::vector<int> SaveFrameCommandIds(); // menu items only
std::vector<int> FreezeCommandIds();    // menu item, tool and the crosshair controls

// What the camera commands are switched from.
struct CameraCommandInputs {
    bool on = false;
    bool gigeDriver = false; // a GigE camera on the maker's own camera library
    bool grabbing = false;
    std::optional<int32_t> cameraType; // none: no camera
};
// The commands the camera switch changes and their new state; commands it leaves are absent.
std::vector<std::pair<int, bool>> CameraCommandStates(const CameraCommandInputs& in);
// The peak-count choice when the mode controls are switched: `on` for cameras of types 2 and 3
// in a mode other than "2D only"; otherwise it stays as it is.
std::optional<bool> PeakCountChoiceState(bool on, int32_t cameraType, int modeSelection);

} // namespace vz3dsuite
