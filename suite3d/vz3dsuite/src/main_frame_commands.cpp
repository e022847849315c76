// The tables of the main menus, the tool rows and the command groups, and the enabling of camera
// commands and the peak-count choice by state.
#include "vz3dsuite/main_frame_commands.h"

namespace vz3dsuite {

namespace {

using K = ItemKind;
using T = ToolKind;

// Describes the menus, the tool rows and the command groups as plain data, and works out which
// camera commands are available from values passed in. Nothing here keeps state or calls the
// toolkit: the main frame walks the tables to build its widgets and hands the returned ids to its
// enabling methods. The ids tie it together, since the same number in a menu, a tool row and a
// group makes them switch as one. Table order is screen order, and the conveyer flag must be the
// same on each MainTools call for one window, because the wrapping of the tool row matches tools
// by position.
constexpr const char* kCameraLink = "Camera Link";
constexpr const char* kGigEVision = "GigE Vision";
constexpr const char* kConveyerToolLabel =
    "Set the direction of the conveyer direction in manuel mode";

// Images of the tool strip, in strip order.
enum Image {
    // Values count from 0, so adding or moving an image in the strip means the same change here,
    // or later tools show the wrong picture.
    kImgConfigAndGrab,
    kImgGrab,
    kImgFreeze,
    kImgRoi,
    kImgHistogram,
    kImgRangeMap,
    kImg3D,
    kImgWidth,
    kImgQuality,
    kImgLinescan,
    kImgZoomIn,
    kImgZoomOut,
    kImgConveyerSettings,
    kImgConveyerMode,
    kImgConveyerBack,
    kImgConveyerStop,
    kImgConveyerForward,
    // Must stay last: its value is the number of images before it, now 17.
    kImageCount
};

} // namespace

// Gives code outside this file the image count, as the enumeration itself is private to it.
int ToolImageCount() {
    return kImageCount;
}

// Returns a new table on each call, with untranslated texts that the frame translates while
// building. Rows with the same submenu name must stay next to each other, because the builder
// opens a new submenu whenever the name changes.
std::vector<MenuSpec> MainMenus(bool conveyer) {
    // In labels a single ampersand marks the shortcut letter and a double one shows an ampersand,
    // so "&Config && Grab..." reads "Config & Grab..." with C as its letter.
    std::vector<MenuSpec> menus = {
        {"&File",
         {
             {cmd::kOpen, K::Normal, "&Open...", "Ctrl-O", "Open an image with peak information"},
             {6035, K::Normal, "&Open RangeMap...", "Ctrl-R", "Open a Range Map"},
             {6036, K::Normal, "&Open WidthMap...", "Ctrl-W", "Open a Width Map"},
             // Ctrl-Q quits (the Exit item below): one key, one command.
             {6037, K::Normal, "&Open QualityMap...", "", "Open a Qualitye Map"},
             {6038, K::Normal, "&Open VZMap File...", "Ctrl-A", "Open a VZMap"},
             {cmd::kSaveFrame, K::Normal, "Save &Frame...", "Ctrl-S", "Save the frame to a file."},
             {6010, K::Normal, "Save &Peak Positions...", "Ctrl-Shift-S",
              "Save the peak positions to a text file"},
             {0, K::Separator, "", "", ""},
             // The toolkit's stock label; the key is the desktop's usual one for quitting.
             {cmd::kExit, K::Normal, "", "Ctrl-Q", ""},
         }},
        {"&Grabber",
         {
             {6006, K::Normal, "&Config && Grab...", "",
              "Configure and start grabbing frames from a grabber device"},
             {6007, K::Normal, "&Grab", "Ctrl-G", "Start grabbing frames from a grabber device"},
             {6005, K::Normal, "&Freeze", "Ctrl-F", "Freeze the grabber device"},
         }},
        {"&Camera",
         {
             {6000, K::Normal, "&Configure...", "Ctrl-L", "Open the camera's configuration dialog",
              kCameraLink},
             {6028, K::Normal, "Load Configuration...", "",
              "Load the suite and camera configuration from a file.", kCameraLink},
             {6027, K::Normal, "Save Configuration...", "",
              "Save the suite and camera configuration to a file.", kCameraLink},
             {6040, K::Normal, "Show &device control", "",
              "Show the gige camera device control window", kGigEVision},
             {6041, K::Normal, "Show &communication control", "",
              "Show the gige camera communication control window", kGigEVision},
             {6042, K::Normal, "Show &stream control", "",
              "Show the gige camera stream control window", kGigEVision},
             {6043, K::Normal, "Save camera configuration", "",
              "Save the gige camera configuration into a pvcfg file", kGigEVision},
             {6044, K::Normal, "D&isconnect", "", "Disconnect the gige camera", kGigEVision},
             {6001, K::Check, "Set up &Region of Interest", "",
              "Set the camera's region of interest"},
         }},
        {"&View",
         {
             {6011, K::Check, "&Peak Positions", "Ctrl-Shift-P",
              "Show the positions of the peak on top of the live image"},
             {6051, K::Check, "&Peak Threshold", "Ctrl-Shift-T",
              "Mark the pixels under the peak threshold"},
             {6052, K::Check, "&Overlapped Crosshairs", "Ctrl-Shift-C", "Show the Crosshairs"},
             {6053, K::Check, "&Sharpness Info", "Ctrl-Shift-I", "Show the image sharpness info"},
         }},
        {"&Windows",
         {
             {6012, K::Normal, "&Histogram...", "Ctrl-Shift-H",
              "Show the current frame's histogram"},
             {6013, K::Normal, "&Range Map...", "Ctrl-Shift-R", "Show the range map in 2D"},
             {6014, K::Normal, "3D &Viewer...", "Ctrl-Shift-V", "Show the range map in 3D"},
             {6015, K::Normal, "Width Map...", "Ctrl-Shift-W", ""},
             {6016, K::Normal, "Quality Map...", "Ctrl-Shift-Q", ""},
             {6017, K::Normal, "Linescan image...", "Ctrl-Shift-L", ""},
         }},
    };
    // Added before Help, so that Help remains the last menu with or without a conveyer.
    if (conveyer)
        menus.push_back({"&Conveyer",
                         {{6029, K::Normal, "C&onfigure", "Ctrl-C",
                           "Open the conveyers's configuration dialog"}}});
    menus.push_back(
        {"&Help",
         {
             {cmd::kHelpContents, K::Normal, "&Contents", "F1", "Show the help contents"},
             {0, K::Separator, "", "", ""},
             {cmd::kAbout, K::Normal, "&About...", "", "Show about dialog"},
         }});
    return menus;
}

// Repeats the main Windows items for the second peak, each id 6 higher: 6012 becomes 6018 and 6017
// becomes 6023. The rows have no keys, because the main menu's items already use those
// combinations.
MenuSpec WindowsPeak1Menu() {
    return {"&Windows Peak1",
            {
                {6018, K::Normal, "&Histogram...", "", "Show the current frame's histogram"},
                {6019, K::Normal, "&Range Map...", "", "Show the range map in 2D"},
                {6020, K::Normal, "3D &Viewer...", "", "Show the range map in 3D"},
                {6021, K::Normal, "Width Map...", "", ""},
                {6022, K::Normal, "Quality Map...", "", ""},
                {6023, K::Normal, "Linescan image...", "", ""},
            }};
}

// The separators are more than decoration: they mark the groups that WrapToolRow moves as a whole
// to a second row. There are 23 entries without a conveyer and 29 with one. Rows without a picture
// leave the image out.
std::vector<ToolSpec> MainTools(bool conveyer) {
    std::vector<ToolSpec> tools = {
        {6006, T::Normal, "Config and Grab", "Config and Grab", kImgConfigAndGrab},
        {6007, T::Normal, "Grab", "Grab", kImgGrab},
        {6005, T::Normal, "Freeze", "Freeze", kImgFreeze},
        {0, T::Separator, "", ""},
        {6001, T::Check, "Set up Region of Interest", "Set up Region of Interest", kImgRoi},
        {0, T::Separator, "", ""},
        {6012, T::Normal, "Histogram Window", "Histogram Window", kImgHistogram},
        {6013, T::Normal, "Range Map Window", "Range Map Window", kImgRangeMap},
        {6014, T::Normal, "3D Viewer", "3D Viewer", kImg3D},
        {6015, T::Normal, "Width", "Width", kImgWidth},
        {6016, T::Normal, "Quality", "Quality", kImgQuality},
        {6017, T::Normal, "Line scan", "Line scan", kImgLinescan},
        {cmd::kZoomIn, T::Normal, "Zoom In", "Zoom In", kImgZoomIn},
        {cmd::kZoomOut, T::Normal, "Zoom Out", "Zoom Out", kImgZoomOut},
        {0, T::Separator, "", ""},
        {cmd::kModeChoice, T::ModeChoice, "", ""},
        {0, T::Separator, "", ""},
        {cmd::kPeakCountChoice, T::PeakCountChoice, "", ""},
        {0, T::Separator, "", ""},
        {cmd::kCrosshairLabel, T::Label, " Crosshairs (H1, H2, V): ", ""},
        {cmd::kCrosshairH1, T::Spin, "", ""},
        {cmd::kCrosshairH2, T::Spin, "", ""},
        {cmd::kCrosshairV, T::Spin, "", ""},
    };
    // The conveyer group brings its own leading separator, so the wrapping can move it as one
    // unit; being last, it is the first to go, as six entries.
    if (conveyer) {
        tools.push_back({0, T::Separator, "", ""});
        tools.push_back({cmd::kConveyerSettings, T::Normal, "Configurate conveyer control settings",
                         "Conveyer control settup window", kImgConveyerSettings});
        tools.push_back({cmd::kConveyerMode, T::Check, "Set conveyer control mode (Auto/Manuel)",
                         "Change conveyer control mode", kImgConveyerMode});
        // Back, stop and forward are check tools so that a button can stay pressed to show the
        // current direction; UpdateConveyerTools keeps at most one of them down.
        tools.push_back(
            {cmd::kConveyerBack, T::Check, kConveyerToolLabel, "Move back", kImgConveyerBack});
        tools.push_back(
            {cmd::kConveyerStop, T::Check, kConveyerToolLabel, "Stop conveyer", kImgConveyerStop});
        tools.push_back({cmd::kConveyerForward, T::Check, kConveyerToolLabel, "Stop forward",
                         kImgConveyerForward});
    }
    return tools;
}

// Same pictures and labels as the main row, but with the ids of peak 1. The region of interest is
// a plain button here, whereas the main row has a check tool for it.
std::vector<ToolSpec> Peak1Tools() {
    return {
        {6002, T::Normal, "Set up Region of Interest", "Set up Region of Interest", kImgRoi},
        {0, T::Separator, "", ""},
        {6018, T::Normal, "Histogram Window", "Histogram Window", kImgHistogram},
        {6019, T::Normal, "Range Map Window", "Range Map Window", kImgRangeMap},
        {6020, T::Normal, "3D Viewer", "3D Viewer", kImg3D},
        {6021, T::Normal, "Width", "Width", kImgWidth},
        {6022, T::Normal, "Quality", "Quality", kImgQuality},
        {6023, T::Normal, "Line scan", "Line scan", kImgLinescan},
        {6024, T::Normal, "Zoom In", "Zoom In", kImgZoomIn},
        {6025, T::Normal, "Zoom Out", "Zoom Out", kImgZoomOut},
    };
}

// Commands that make sense while no grab is running, which is why the constructor turns them on.
// Besides the two grab commands they cover opening files and loading or saving a configuration.
std::vector<int> GrabCommandIds() {
    return {6006, 6007, cmd::kOpen, 6035, 6036, 6037, 6038, 6027, 6028};
}

std::vector<int> SaveFrameCommandIds() {
    return {cmd::kSaveFrame, cmd::kSavePeakPositions};
}

// The three crosshair fields share the state of Freeze: they are created disabled and become
// editable together with it.
std::vector<int> FreezeCommandIds() {
    return {cmd::kFreeze, cmd::kCrosshairH1, cmd::kCrosshairH2, cmd::kCrosshairV};
}

// Pairs each command with its new state; a command missing from the result keeps the state it has.
// With on, gigeDriver and grabbing all true, device control and disconnect are enabled, while
// communication, stream, save and the Camera Link configuration are disabled. With on false, just
// the Camera Link configuration is enabled.
std::vector<std::pair<int, bool>> CameraCommandStates(const CameraCommandInputs& in) {
    std::vector<std::pair<int, bool>> states = {
        {cmd::kGigEDevice, in.on},
        {cmd::kGigECommunication, in.on && !in.gigeDriver},
        {cmd::kGigEStream, in.on && !in.gigeDriver},
        {cmd::kGigEDisconnect, in.on},
        {cmd::kGigESave, in.on && !in.grabbing},
        {cmd::kConfigureCamera, !in.on},
    };
    // No camera turns linescan off, and types 2, 3 and 5 let it follow the switch. Another type
    // adds no entry, so the command stays as it was.
    if (!in.cameraType)
        states.emplace_back(cmd::kLinescan, false);
    else if (*in.cameraType == 2 || *in.cameraType == 3 || *in.cameraType == 5)
        states.emplace_back(cmd::kLinescan, in.on);
    return states;
}

// An empty result tells the caller to leave the choice alone, which differs from false. Type 2
// with selection 1 returns the value of on, whereas type 3 with selection 0 returns nothing, even
// when on is false.
std::optional<bool> PeakCountChoiceState(bool on, int32_t cameraType, int modeSelection) {
    if ((cameraType == 2 || cameraType == 3) && modeSelection != 0)
        return on;
    return std::nullopt;
}

} // namespace vz3dsuite
