#pragma once
// vz3dsuite::MainFrame, the single main window of the 3D suite: titled with the application's
// name, it asks the 3D camera interface for its ports when it is made (a failure there ends the
// start-up), finds the conveyer control, builds its menus, status bar and tool rows from the
// tables of main_frame_commands.h, takes the geometry stored under "Main" and starts its status
// timer (one shot, 60 ms). Closing stores the geometry again and releases the camera.
//
// GUI thread only.
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "vz3dsuite/camera_geometry.h"

class wxBoxSizer;
class wxComboBox;
class wxControl;
class wxHtmlHelpController;
class wxScrollEvent;
class wxMenu;
class wxPanel;
class wxSizer;
class wxSlider;
class wxToolBar;
class wxTopLevelWindow;
class wxWindowDestroyEvent;

namespace orv3d {
class Frame;
class RangeMap;
} // namespace orv3d

namespace vz3dcam {
class Camera;
}

namespace vz3dsuite {

class ConfigureCameraDialog;
class ConveyerControl;
class GrabDialog;
class ImageInfoDialog;
class MapFileCommands;
class wxFactorsEvent;
class wxPictureEvent;
class MainFrameView;
class wxRMGrabberThread;

class MainFrame : public wxFrame {
public:
    // Throws what the port count throws.
    MainFrame();
    ~MainFrame() override;

    // Enabling operations (menu items and tools of the same id together).
    void EnableGrabCommands(bool on);
    void EnableFreeze(bool on);
    void EnableCameraCommands(bool on);
    void EnableModeControls(bool on);
    void EnableSaveFrameCommands(bool on);
    void EnableRegionOfInterest(bool on);
    bool IsSharpnessInfoShown() const;
    // The conveyer tools follow the conveyer control's mode and direction.
    void UpdateConveyerTools();

    // The secondary window shown for command `id` (6012 to 6023); forgotten when it is destroyed.
    void TrackSecondaryWindow(int id, wxWindow* window);
    wxWindow* SecondaryWindow(int id) const;
    // A tool window about to show (a map, 3D, histogram, help or conveyer window) keeps its
    // place when that fits, else goes where it leaves the bars and the other windows in view
    // (secondary_placement.h).
    void PlaceToolWindow(wxTopLevelWindow& window) const;
    // A shown tool window comes up un-minimized in front, with the keyboard.
    static void RaiseToolWindow(wxTopLevelWindow& window);

    ConveyerControl* GetConveyerControl() const { return conveyerControl; }
    ConfigureCameraDialog* GetConfigureCameraDialog() const { return configureCameraDialog; }
    wxMenu* GetWindowsPeak1Menu() const { return windowsPeak1Menu; }
    wxToolBar* GetPeak1ToolBar() const { return peak1ToolBar; }
    // The frame's tool rows, top first: its tool bar, and on a screen too narrow for that one
    // row the second row at the top of the client area that takes the groups at its end.
    std::vector<wxToolBar*> GetToolRows() const;
    // The tool row that holds the tool or control of `id`, or null; the control of `id`.
    wxToolBar* ToolRowOf(int id) const;
    wxControl* ToolControl(int id) const;
    bool IsPeak1GroupShown() const;

    // Grab control: one stop routine for Freeze, errors, the ROI setup and closing.
    void StopGrabbing();
    bool IsGrabbing() const { return grabbing; }
    wxRMGrabberThread* GetGrabberThread() const { return grabberThread.get(); }
    vz3dcam::Camera* GetCamera() const { return camera.get(); }
    MainFrameView* GetLiveView(int peak) const { return peak == 0 ? liveView0 : liveView1; }
    const orv3d::Frame& GetLiveFrame() const { return *liveFrame; }

    // The status timer's tick and the window updates it drives.
    void OnTimer(wxTimerEvent& event);
    orv3d::Frame GetDisplayFrame() const;
    void UpdateLiveImage(const orv3d::Frame& display);
    void UpdateMapWindows();
    void Update3DWindows();
    void UpdateWindows();
    // Fills both live views' overlays from the tool row and, when asked, the camera.
    void RefreshLiveView(bool readSettings);
    // The three sharpness figures of an 8-bit frame.
    void ComputeSharpness(const orv3d::Frame& frame);
    struct Sharpness {
        int16_t laplace = 0;
        int32_t vertDif = 0;
        int16_t stdDev = 0;
    };
    Sharpness GetSharpness() const { return sharpness; }
    ImageInfoDialog* GetImageInfoDialog() const { return imageInfoDialog; }

    // The command ids (first, last) that have a handler here.
    static std::vector<std::pair<int, int>> HandledCommands();

    // Command handlers, bound from the frame's command table.
    void OnExit(wxCommandEvent& event);
    void OnConfigAndGrab(wxCommandEvent& event);
    void OnConveyerConfigure(wxCommandEvent& event);
    void OnConfigureCamera(wxCommandEvent& event);
    // The camera dialogs follow the grabbing flag and the geometry (through "Select Camera",
    // when it is open).
    void PostGrabStateToCameraDialogs();
    void PostGeometryToCameraDialogs();
    // A camera's settings file through a modal "Select Camera" (6028, 6027).
    void OnLoadConfiguration(wxCommandEvent& event);
    void OnSaveConfiguration(wxCommandEvent& event);
    // The about box, the help book (F1) and the normalization sliders (6008, 6009).
    void OnAbout(wxCommandEvent& event);
    void OnHelpContents(wxCommandEvent& event);
    void OnNormalizationScroll(wxScrollEvent& event);
    wxHtmlHelpController* GetHelpController() const { return help.get(); }
    // The region-of-interest setup (main_frame_roi.cpp): 6001 enters and leaves it, 6002 enters
    // it for the peak-1 window; the live view's drawn rectangles come as geometry id 6002.
    void OnRegionOfInterest(wxCommandEvent& event);
    void OnRegionOfInterestCommand(wxCommandEvent& event);
    void OnViewGeometryChanged(wxCommandEvent& event);
    void SetUpRegionOfInterest(bool enter, int32_t peak1);
    const CameraGeometry& GetGeometry() const { return geometry; }
    const CameraGeometry& GetPeak1Geometry() const { return peak1Geometry; }
    void OnConveyerBack(wxCommandEvent& event);
    void OnConveyerForward(wxCommandEvent& event);
    void OnConveyerStop(wxCommandEvent& event);
    void OnConveyerToggleMode(wxCommandEvent& event);
    // The histogram (6012, 6018) and line-scan (6017, 6023) windows of either peak.
    void OnHistogram(wxCommandEvent& event);
    void OnLinescanImage(wxCommandEvent& event);
    // The map windows (2D: 6013, 6015, 6016 and 6019, 6021, 6022; 3D: 6014, 6020), opened or
    // raised with the main frame's current map; a peak other than 0 or 1 does nothing.
    void ShowRangeMapWindow(int peak);
    void ShowWidthMapWindow(int peak);
    void ShowQualityMapWindow(int peak);
    void Show3DViewerWindow(int peak);
    void OnRangeMap(wxCommandEvent& event);
    void OnWidthMap(wxCommandEvent& event);
    void OnQualityMap(wxCommandEvent& event);
    void On3DViewer(wxCommandEvent& event);
    void OnFactorsChanged(wxFactorsEvent& event);
    // The map, frame and peak files, and the map windows' save requests.
    void OnOpenImage(wxCommandEvent& event);
    void OnOpenMap(wxCommandEvent& event); // 6035 range, 6036 width, 6037 quality
    void OnOpenVZMap(wxCommandEvent& event);
    void OnSaveFrame(wxCommandEvent& event);
    void OnSavePeakPositions(wxCommandEvent& event);
    void OnSaveVZMap(wxCommandEvent& event);
    void OnSaveRangeMap(wxCommandEvent& event);
    void OnSaveRangeMapImage(wxCommandEvent& event);
    void OnSave3DViewImage(wxPictureEvent& event);
    void OnFreeze(wxCommandEvent& event);
    void OnGigECommand(wxCommandEvent& event);
    void OnCrosshairs(wxCommandEvent& event);
    void OnPeakPositions(wxCommandEvent& event);
    void OnPeakThreshold(wxCommandEvent& event);
    void OnSharpnessInfo(wxCommandEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnZoomInPeak1(wxCommandEvent& event);
    void OnZoomOutPeak1(wxCommandEvent& event);
    void OnPeakDetectorModeSelected(wxCommandEvent& event);
    void OnPeakCountSelected(wxCommandEvent& event);
    void OnCameraPropertyChanged(wxCommandEvent& event);
    void OnCameraGeometryChanged(wxCommandEvent& event);
    void OnPixelInfo(wxCommandEvent& event);
    void OnImageInfoClosed(wxCommandEvent& event);

private:
    void OpenConveyerControl();
    void CreateMenuBar();
    void CreateToolBar();
    wxSizer* CreateNormalizationPanel(wxPanel* parent);
    // The client width the frame opens with: 1024, or what its tool row needs.
    int InitialClientWidth();
    // The width the tool rows may take: the client width, as far as the screen shows it.
    int ToolRowRoom();
    // Moves the groups at the end of the frame's tool row that do not fit `room` into a second
    // row, a child of `panel`; null when the one row fits.
    wxToolBar* WrapToolRow(wxPanel* panel, int room);
    // The screen row below the second tool row, or -1 without one.
    int BarsBottom() const;
    void CreateLiveImagePanel();
    void SetCommandEnabled(int id, bool on);
    void StartGrab(GrabDialog& dialog, int command);
    void GrabSingleFile(int32_t timeoutMs);
    void ShowPeak1Group(bool show);
    void SetTitleFor(bool grabbing);
    void SaveGigEConfiguration();
    void DisconnectCamera();
    void TakeCluster(int peak);
    // The live work of one tick; false after a failure, shown in a box only when the tick before
    // did not fail (the status line carries the text meanwhile).
    bool RunLiveWork(const std::function<void()>& work);
    bool IsMenuChecked(int id) const;
    int ModeSelection() const;
    int32_t ReadOrZero(const char* name);
    int32_t RoiPeakCount();
    void CheckRegionOfInterest(bool on);
    bool ShowRoiInView(const CameraGeometry& record, int peak);
    void EnterRoiSetup(int32_t peak1);
    void LeaveRoiSetup();
    // After a refused camera call of the setup: the window from before the setup goes back and
    // the grab goes on; when that fails too, the grab stops.
    void RecoverFromRoiFailure();
    // The setup state ends without writing to the camera (the grab stopped or the camera went).
    void EndRoiSetupState();

    void OnClose(wxCloseEvent& event);
    void OnChildWindowClosed(wxWindowDestroyEvent& event);
    void OnConfigureCameraDialogDestroyed(wxWindowDestroyEvent& event);
    // The events of the map windows that have no menu item here (bound once).
    void BindMapWindowEvents();
    void WithMapFiles(const std::function<void(MapFileCommands&)>& work);

    int cameraPort = -1;
    CameraGeometry geometry, peak1Geometry, roiLimits, grabGeometry;
    // The camera's window when the setup began; put back when a write of the setup is refused.
    CameraGeometry roiRestore;
    bool roiRestoreValid = false;
    float factorG = 1.0f, factorU = 1.0f, factorV = 1.0f;
    std::unique_ptr<orv3d::Frame> liveFrame, liveFrame1, blankFrame0, blankFrame1;
    MainFrameView* liveView0 = nullptr;
    MainFrameView* liveView1 = nullptr;
    wxSlider* upperSlider = nullptr;
    wxSlider* lowerSlider = nullptr;
    std::unique_ptr<orv3d::RangeMap> rangeMap0, widthMap0, qualityMap0;
    std::unique_ptr<orv3d::Frame> lineScanFrame0;
    std::unique_ptr<orv3d::RangeMap> rangeMap1, widthMap1, qualityMap1;
    std::unique_ptr<orv3d::Frame> lineScanFrame1;
    std::unique_ptr<vz3dcam::Camera> camera;
    ConveyerControl* conveyerControl = nullptr; // a child window: the toolkit destroys it
    ConfigureCameraDialog* configureCameraDialog = nullptr; // a child window too
    int cameraType = 6;                                     // no camera yet
    bool gigeDriverFlag = false;
    bool grabbing = false;
    std::unique_ptr<wxTimer> statusTimer;
    wxComboBox* modeChoice = nullptr;
    wxComboBox* peakCountChoice = nullptr;
    int peakCount = 1;
    wxToolBar* peak1ToolBar = nullptr;
    wxToolBar* secondToolRow = nullptr;
    wxBoxSizer* liveImageSizer = nullptr;
    wxBoxSizer* peak1Sizer = nullptr;
    wxMenu* windowsMenu = nullptr;
    wxMenu* windowsPeak1Menu = nullptr;
    std::unique_ptr<wxMenu> windowsPeak1MenuOwned; // while it is out of the menu bar
    std::array<wxWindow*, 12> secondaryWindows{};  // commands 6012 to 6023
    std::unique_ptr<wxRMGrabberThread> grabberThread;
    int32_t windowWidth = 0, windowHeight0 = 0, windowHeight1 = 0;
    std::vector<float> profile0, profile1;
    int32_t absCoordinate0 = 0, absCoordinate1 = 0, movingRoi = 0;
    int32_t roiPeakCount = 1;
    bool roiPending0 = false, roiPending1 = false, roiShown = false;
    bool newData0 = false, newData1 = false;
    bool threeDOnly = false;
    bool liveFailureShown = false;
    Sharpness sharpness;
    ImageInfoDialog* imageInfoDialog = nullptr;
    std::unique_ptr<wxHtmlHelpController> help;
    bool helpBookAdded = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace vz3dsuite
