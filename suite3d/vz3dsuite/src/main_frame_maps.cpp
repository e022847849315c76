// The main frame's map windows (2D and 3D of either peak), the factors they send back, and the
// map, frame and peak file commands with the windows' save requests.
#include <stdexcept>
#include <string>

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/map_file_commands.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/range_map_2d_frame.h"
#include "vz3dsuite/range_map_3d_frame.h"
#include "vz3dsuite/suite_events.h"
#include "vz3dsuite/window_geometry.h"

namespace vz3dsuite {

namespace mf = mapfiles;

namespace {

// Turns each map command into a peak number, then opens or raises the window tracked under that
// peak's id and hands it the map the main frame holds. File commands go another way: WithMapFiles
// lends pointers to the frame's maps, live frame, profile and factors to a short-lived
// MapFileCommands, which calls back through FrameMapHost to show windows. The frame's members are
// the shared state of both paths. The Show functions dereference the map pointers, so a map must
// exist before its window is asked for.
struct MapWindowSpec {
    // The same number is the window's wx id, the key the frame tracks it under and the command id
    // the handlers below compare with, so a change here must be made there too.
    int id;
    // Kept untranslated because the tables are constexpr; RaiseMapWindow translates it when it
    // creates the window.
    const char* title;
    // A window with no place of its own yet opens this far right of and below the kept place
    // of its peak's range map, when that window is not in the way.
    int shift;
    // Read only when shift is not 0, which is why the viewers can leave it 0.
    int rangeId;
};

// Per peak: range, width, quality.
constexpr MapWindowSpec kMapWindows[2][3] = {
    {{6013, "Range Map", 0, 6013}, {6015, "Width Map", 50, 6013}, {6016, "Quality Map", 100, 6013}},
    {{6019, "Range Map Peak1", 0, 6019},
     {6021, "Width Map Peak1", 50, 6019},
     {6022, "Quality Map Peak1", 100, 6019}},
};
constexpr MapWindowSpec kViewerWindows[2] = {{6014, "3D Viewer", 0, 0},
                                             {6020, "3D Viewer Peak1", 0, 0}};
const wxSize kMapWindowSize(640, 480);

// Compares the second id only, so whatever is not ids[1] counts as peak 0: with {6013, 6019}, 6019
// gives 1 and 6013 gives 0.
int PeakOf(int id, const int (&ids)[2]) {
    return id == ids[1] ? 1 : 0;
}

// Borrows the frame and lives on the stack of WithMapFiles, so nothing may keep a pointer to it
// after the command returns.
class FrameMapHost : public MapFileHost {
public:
    explicit FrameMapHost(MainFrame& f) : frame(f) {}
    wxWindow* DialogParent() override { return &frame; }
    void EnableSaveFrameCommands() override { frame.EnableSaveFrameCommands(true); }
    // Shows the windows of peak 0 only. A range entry opens two of them, because the 2D window and
    // the 3D viewer both draw rangeMap0.
    void ShowMapWindows(mf::BundleEntry entry) override {
        switch (entry) {
        case mf::BundleEntry::range:
            frame.ShowRangeMapWindow(0);
            frame.Show3DViewerWindow(0);
            break;
        case mf::BundleEntry::width:
            frame.ShowWidthMapWindow(0);
            break;
        case mf::BundleEntry::quality:
            frame.ShowQualityMapWindow(0);
            break;
        case mf::BundleEntry::none:
            break;
        }
    }

private:
    MainFrame& frame;
};

} // namespace

// The save and factor events are bound without an id, so requests from the windows of either peak
// reach the same handler; only the menu command is tied to its id.
void MainFrame::BindMapWindowEvents() {
    Bind(wxEVT_MENU, &MainFrame::OnSaveVZMap, this, cmd::kSaveVZMap);
    Bind(wxEVT_SAVE_RANGE_MAP, &MainFrame::OnSaveRangeMap, this);
    Bind(wxEVT_SAVE_RANGE_MAP_IMAGE, &MainFrame::OnSaveRangeMapImage, this);
    Bind(wxEVT_SAVE_3D_VIEW_IMAGE, &MainFrame::OnSave3DViewImage, this);
    Bind(wxEVT_FACTORS_CHANGED, &MainFrame::OnFactorsChanged, this);
}

// Hands out the addresses of the owning pointers, not of the maps, so a command can put a new map
// in place and the frame owns it at once. All of it is set up anew for each call and gone when
// work returns.
void MainFrame::WithMapFiles(const std::function<void(MapFileCommands&)>& work) {
    SuiteMaps maps;
    // The slot is the meaning: 0 to 2 are range, width and quality of peak 0, 3 to 5 the same of
    // peak 1. Another order would hand the commands the wrong map.
    std::unique_ptr<orv3d::RangeMap>* members[] = {&rangeMap0, &widthMap0, &qualityMap0,
                                                   &rangeMap1, &widthMap1, &qualityMap1};
    for (int i = 0; i < 6; ++i)
        maps.maps[i] = members[i];
    maps.liveFrame = &liveFrame;
    maps.liveFrame1 = &liveFrame1;
    maps.profile0 = &profile0;
    maps.factorG = &factorG;
    maps.factorU = &factorU;
    maps.factorV = &factorV;
    maps.newData0 = &newData0;
    // Declared before the commands that use it, so it is destroyed after them.
    FrameMapHost host(*this);
    MapFileCommands commands(maps, host);
    work(commands);
}

namespace {

// Opens or raises one map window of the main frame, un-minimized, in front and focused.
template <class Window>
Window* RaiseMapWindow(MainFrame& frame, const MapWindowSpec& spec) {
    // Null both when no window is tracked under the id and when the tracked one is of another
    // class; either way a new one is made.
    auto* window = dynamic_cast<Window*>(frame.SecondaryWindow(spec.id));
    if (window == nullptr) {
        window = new Window(&frame, spec.id, wxGetTranslation(spec.title), wxDefaultPosition,
                            kMapWindowSize);
        // With a shift of 50 and a range map kept at (200, 100), the new window is moved to (250,
        // 150). Without a kept place for the range map it stays at the default position.
        if (spec.shift != 0 && !StoredWindowPosition(window->GeometryName()))
            if (const auto range =
                    StoredWindowPosition(RangeMap2DFrame::GeometryNameFor(spec.rangeId)))
                window->Move(*range + wxPoint(spec.shift, spec.shift));
        window->SetIcon(frame.GetIcon());
        // Without this the next command would not find the window and would create a second one
        // with the same id.
        frame.TrackSecondaryWindow(spec.id, window);
    }
    // Only a new or hidden window is placed; one already on screen stays where the user put it.
    if (!window->IsShown()) {
        frame.PlaceToolWindow(*window);
        window->Show();
    }
    MainFrame::RaiseToolWindow(*window);
    return window;
}

} // namespace

// The peak is checked first because it indexes a table of two rows. The map is set on each call,
// so a window that was already open also gets the current one.
void MainFrame::ShowRangeMapWindow(int peak) {
    if (peak != 0 && peak != 1)
        return;
    RaiseMapWindow<RangeMap2DFrame>(*this, kMapWindows[peak][0])
        ->SetRangeMap(peak == 0 ? *rangeMap0 : *rangeMap1);
}

void MainFrame::ShowWidthMapWindow(int peak) {
    if (peak != 0 && peak != 1)
        return;
    RaiseMapWindow<RangeMap2DFrame>(*this, kMapWindows[peak][1])
        ->SetRangeMap(peak == 0 ? *widthMap0 : *widthMap1);
}

void MainFrame::ShowQualityMapWindow(int peak) {
    if (peak != 0 && peak != 1)
        return;
    RaiseMapWindow<RangeMap2DFrame>(*this, kMapWindows[peak][2])
        ->SetRangeMap(peak == 0 ? *qualityMap0 : *qualityMap1);
}

void MainFrame::Show3DViewerWindow(int peak) {
    if (peak != 0 && peak != 1)
        return;
    auto* window = RaiseMapWindow<RangeMap3DFrame>(*this, kViewerWindows[peak]);
    // Passed on every call, since a file command or another viewer may have changed the frame's
    // factors while this window was open.
    window->SetFactors(factorU, factorV, factorG);
    window->SetRangeMap(peak == 0 ? *rangeMap0 : *rangeMap1);
}

void MainFrame::OnRangeMap(wxCommandEvent& event) {
    const int peak = PeakOf(event.GetId(), {6013, 6019});
    RunGuarded(MapWindowErrorBox(this), [&] { ShowRangeMapWindow(peak); });
}

void MainFrame::OnWidthMap(wxCommandEvent& event) {
    const int peak = PeakOf(event.GetId(), {6015, 6021});
    RunGuarded(MapWindowErrorBox(this), [&] { ShowWidthMapWindow(peak); });
}

void MainFrame::OnQualityMap(wxCommandEvent& event) {
    const int peak = PeakOf(event.GetId(), {6016, 6022});
    RunGuarded(MapWindowErrorBox(this), [&] { ShowQualityMapWindow(peak); });
}

void MainFrame::On3DViewer(wxCommandEvent& event) {
    const int peak = PeakOf(event.GetId(), {6014, 6020});
    RunGuarded(MapWindowErrorBox(this), [&] { Show3DViewerWindow(peak); });
}

// Stores the factors in the frame before the update, because Show3DViewerWindow and WithMapFiles
// read them from there.
void MainFrame::OnFactorsChanged(wxFactorsEvent& event) {
    factorG = event.GetFactorG();
    factorV = event.GetFactorV();
    factorU = event.GetFactorU();
    Update3DWindows();
}

// Runs the image through an image-file camera, so that the live frame and profile 0 are filled as
// by a grab of one frame.
void MainFrame::OnOpenImage(wxCommandEvent&) {
    const std::string path =
        AskFileToOpen(_("Select an Image File to Open"), mf::kOpenImageFilter, this);
    if (path.empty())
        return;
    const CommandErrorBox box{_("Error Loading Image File"),
                              _("There was an unknown error loading the file"), this};
    const auto refuse = [this](const wxString& why) {
        GetPrompts().MessageBox(why, _("Error Loading Image File"), wxOK | wxICON_ERROR, this);
    };
    if (path.find('|') != std::string::npos) {
        refuse(_("The image-file camera cannot take a path that holds '|'"));
        return;
    }
    RunGuarded(box, [&] {
        // Loaded here only for its width and height; the camera below gets the path, not this
        // frame.
        const orv3d::Frame image(path.c_str());
        // The peak information takes 8 columns: a narrower image has no frame beside it.
        const int32_t maximum = image.get_width() - 8;
        // An image of 648 columns allows a width up to 640; one of 8 columns gives 0 and is
        // refused.
        if (maximum < 1) {
            refuse(_("The image is too narrow to hold a frame and its peak information"));
            return;
        }
        const long width = GetPrompts().NumberFromUser(
            _("Enter the actual width the frame should be, without the peak information"),
            _("Width"), _("Image Width"), maximum, 0, maximum, this);
        if (width < 0)
            return; // cancelled
        vz3dcam::Camera files(static_cast<int32_t>(width), image.get_height(),
                              vz3dcam::image_file_config(path).c_str(), 0);
        cameraType = files.get_type();
        files.grab();
        files.wait(-1);
        // Copied because the camera that delivered the frame is local and ends with this lambda.
        liveFrame = std::make_unique<orv3d::Frame>(files.get_frame(false).copy());
        // Checked before the cast below, where a negative length would turn into a huge size.
        const int32_t n = files.get_profile_length();
        if (n < 1)
            throw std::out_of_range("profile's index not valid");
        profile0.assign(static_cast<size_t>(n), 0.0f);
        // Wraps the vector's own memory, so get_profile fills profile0 directly; the vector must
        // not be resized in between.
        orv3d::Profile profile(profile0.data(), n);
        files.get_profile(profile, true, 0);
        files.freeze();
        RefreshLiveView(true);
        EnableSaveFrameCommands(true);
    });
}

void MainFrame::OnOpenMap(wxCommandEvent& event) {
    const mf::BundleEntry entries[] = {mf::BundleEntry::range, mf::BundleEntry::width,
                                       mf::BundleEntry::quality};
    // Relies on the three open commands having consecutive ids in the order of entries:
    // kOpenRangeMap + 2 gives index 2, quality.
    const int index = event.GetId() - cmd::kOpenRangeMap;
    if (index < 0 || index > 2)
        return;
    WithMapFiles([&](MapFileCommands& files) { files.OpenMap(entries[index]); });
}

void MainFrame::OnOpenVZMap(wxCommandEvent&) {
    WithMapFiles([](MapFileCommands& files) { files.OpenBundle(); });
}

void MainFrame::OnSaveFrame(wxCommandEvent&) {
    WithMapFiles([](MapFileCommands& files) { files.SaveFrame(); });
}

void MainFrame::OnSavePeakPositions(wxCommandEvent&) {
    WithMapFiles([](MapFileCommands& files) { files.SavePeakPositions(); });
}

void MainFrame::OnSaveVZMap(wxCommandEvent&) {
    WithMapFiles([](MapFileCommands& files) { files.SaveBundle(); });
}

// The sending window puts the kind of map in the event's integer, which is passed on unchanged.
void MainFrame::OnSaveRangeMap(wxCommandEvent& event) {
    const int32_t kind = event.GetInt();
    WithMapFiles([kind](MapFileCommands& files) { files.SaveMap(kind); });
}

void MainFrame::OnSaveRangeMapImage(wxCommandEvent& event) {
    const int32_t kind = event.GetInt();
    WithMapFiles([kind](MapFileCommands& files) { files.SaveMapImage(kind); });
}

void MainFrame::OnSave3DViewImage(wxPictureEvent& event) {
    const wxImage picture = event.GetPicture();
    WithMapFiles([&](MapFileCommands& files) { files.Save3DImage(picture); });
}

} // namespace vz3dsuite
