// The main frame's status timer and what it feeds: the live views with their overlays, the
// status line, the sharpness figures and the secondary windows with the newest clusters.
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "orv3d/client/frame.h"
#include "orv3d/client/range_map.h"
#include "plane_access.h"
#include "vz3dcam/camera.h"
#include "vz3dsuite/grabber_thread.h"
#include "vz3dsuite/handler_guard.h"
#include "vz3dsuite/histogram.h"
#include "vz3dsuite/histogram_frame.h"
#include "vz3dsuite/image_info_dialog.h"
#include "vz3dsuite/live_status.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/main_frame_view.h"
#include "vz3dsuite/map_window_sinks.h"
#include "vz3dsuite/prompts.h"
#include "vz3dsuite/sharpness.h"

namespace vz3dsuite {

namespace {

// The timer is one-shot and OnTimer restarts it on its way out, so a slow tick delays the next one
// and ticks do not pile up.
constexpr int kStatusTimerMs = 60;

// Map windows of peak 0 (ids 6013, 6015, 6016) and peak 1 (6019, 6021, 6022).
constexpr int kRangeWindow[2] = {6013, 6019};
// Indexed by peak. In these tables the window id of peak 1 is that of peak 0 plus 6, as in 6015
// and 6021.
constexpr int kWidthWindow[2] = {6015, 6021};
constexpr int kQualityWindow[2] = {6016, 6022};
constexpr int kLineScanWindow[2] = {6017, 6023};
constexpr int kViewer3DWindow[2] = {6014, 6020};
constexpr int kHistogramWindow[2] = {6012, 6018};

// Gives the window's sink interface, or null when the window is missing, hidden or does not
// implement it. Callers skip a null, so hidden windows cost no update. The dynamic_cast crosses
// from wxWindow to an interface beside it.
template <class Sink>
Sink* Shown(wxWindow* window) {
    if (window == nullptr || !window->IsShown())
        return nullptr;
    return dynamic_cast<Sink*>(window);
}

// A shown histogram window gets the counts of the 8-bit frame `d`.
void FeedHistogramWindow(wxWindow* window, const orv3d::Frame& d) {
    auto* histogram = dynamic_cast<HistogramFrame*>(window);
    if (histogram == nullptr || !histogram->IsShown())
        return;
    int32_t counts[256];
    Histogram8Bit(counts, d, 0);
    histogram->SetHistogram(counts);
}

CommandErrorBox LiveErrorBox(wxWindow* parent) {
    return {_("Error"), _("There was an error updating the live image: %s"), parent};
}

} // namespace

// Guards one part of a timer tick, so that a failing view or camera read does not escape from the
// event handler. False tells OnTimer that the tick failed; liveFailureShown then stays set, which
// keeps the box from coming up again.
bool MainFrame::RunLiveWork(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (...) {
        const CommandErrorBox box = LiveErrorBox(this);
        const wxString text = ErrorTextOfCurrentException(box);
        // A camera that keeps failing fails on every tick: one box, then only the status line.
        if (!liveFailureShown) {
            liveFailureShown = true;
            GetPrompts().MessageBox(text, box.caption, wxOK | wxICON_ERROR, this);
        }
        if (wxStatusBar* bar = GetStatusBar())
            bar->SetStatusText(text, 2);
        return false;
    }
}

// One tick fetches new frames and profiles, draws them, then serves the status line and the
// clusters. Drawing and status are guarded separately, so an error in one still lets the other
// run, while a failed fetch ends the grab. Both exits restart the one-shot timer; without that the
// live display would stand still for good.
void MainFrame::OnTimer(wxTimerEvent&) {
    bool tickFailed = false;
    wxRMGrabberThread* t = grabberThread.get();
    if (t != nullptr && t->HasNewData()) {
        // The 1x1 frame stands for no 2D image: if the width is still 1 after the fetch and
        // profile0 is empty, threeDOnly keeps its value below.
        orv3d::Frame f(1, 1, 1, ORV3D_DATATYPE_UINT8);
        try {
            t->GetLatestProfiles(*liveFrame1, f, profile0, profile1);
        } catch (const std::exception& e) {
            GetPrompts().MessageBox(wxString::FromUTF8(e.what()), _("Error Acquiring frames"),
                                    wxOK | wxICON_ERROR, this);
            // From here on t must not be used: StopGrabbing destroys the thread it points to.
            StopGrabbing();
            if (wxMenuBar* bar = GetMenuBar())
                if (bar->FindItem(cmd::kRegionOfInterest) != nullptr)
                    bar->Check(cmd::kRegionOfInterest, false);
            if (wxToolBar* tools = ToolRowOf(cmd::kRegionOfInterest))
                tools->ToggleTool(cmd::kRegionOfInterest, false);
            statusTimer->StartOnce(kStatusTimerMs);
            return;
        }
        tickFailed |= !RunLiveWork([&] {
            if (f.get_width() > 1 || !profile0.empty())
                threeDOnly = t->Delivers3D() && !t->Delivers2D();
            if (!threeDOnly) {
                *liveFrame = f;
            } else {
                liveView0->SetFrame(*blankFrame0, true);
                liveView1->SetFrame(*blankFrame1, true);
            }
            RefreshLiveView(true);
        });
    }
    if (t != nullptr) {
        tickFailed |= !RunLiveWork([&] {
            // The status texts are written when the rate is due, not on each tick, and
            // ResetFrameRate closes the interval. Field 0 takes rate and zoom, 1 the pixel during
            // the ROI setup, 2 the errors and 3 the lost frames, with -1 passed when there is no
            // camera.
            if (t->IsFrameRateDue()) {
                wxStatusBar* bar = GetStatusBar();
                bar->SetStatusText(
                    wxString::FromUTF8(FrameRateStatus(peakCount, liveView0->GetZoom(),
                                                       liveView1->GetZoom(), t->GetFrameRate())),
                    0);
                if (geometry.roiSetup) {
                    const PixelReadout r =
                        RoiPixelReadout(roiLimits, liveView0->pixelX, liveView0->pixelY,
                                        liveFrame->get_width(), liveFrame->get_height());
                    const int value = r.kind == PixelReadout::kValue
                                          ? PlaneAccess(*liveFrame, 0).byte(r.x, r.y)
                                          : 0;
                    bar->SetStatusText(wxString::FromUTF8(PixelText(r, value)), 1);
                }
                bar->SetStatusText(
                    wxString::FromUTF8(ErrorStatus(t->LastErrorText(), t->ErrorCount())), 2);
                bar->SetStatusText(
                    wxString::FromUTF8(LostFramesStatus(camera ? camera->lost_count() : -1)), 3);
                if (imageInfoDialog != nullptr && IsSharpnessInfoShown())
                    imageInfoDialog->SetFigures(
                        wxString::FromUTF8(SharpnessLaplaceText(sharpness.laplace)),
                        wxString::FromUTF8(SharpnessVertDifText(sharpness.vertDif)),
                        wxString::FromUTF8(SharpnessStdDevText(sharpness.stdDev)));
                t->ResetFrameRate();
            }
            // UpdateWindows passes on what TakeCluster flagged and then clears the flags, so a
            // tick without a cluster leaves the secondary windows alone.
            if (t->HasCluster(0))
                TakeCluster(0);
            if (t->HasCluster(1))
                TakeCluster(1);
            UpdateWindows();
        });
    }
    if (!tickFailed)
        liveFailureShown = false;
    statusTimer->StartOnce(kStatusTimerMs);
}

// Fetches the cluster before deciding whether to keep it, so the thread hands it over during the
// ROI setup too. An empty cluster leaves the previous maps in place.
void MainFrame::TakeCluster(int peak) {
    wxRMGrabberThread::RMapCluster c;
    grabberThread->GetCluster(c, peak);
    // Clusters of the ROI setup are dropped.
    if (geometry.roiSetup || c.rangeMap.count_profiles() < 1)
        return;
    auto& range = peak == 0 ? rangeMap0 : rangeMap1;
    auto& width = peak == 0 ? widthMap0 : widthMap1;
    auto& quality = peak == 0 ? qualityMap0 : qualityMap1;
    auto& lineScan = peak == 0 ? lineScanFrame0 : lineScanFrame1;
    // The flag for new data is set last, once the four objects exist, because the update functions
    // dereference them without a test when it is on. Should an allocation throw, the flag stays as
    // it was.
    range = std::make_unique<orv3d::RangeMap>(c.rangeMap);
    width = std::make_unique<orv3d::RangeMap>(c.widthMap);
    quality = std::make_unique<orv3d::RangeMap>(c.qualityMap);
    lineScan = std::make_unique<orv3d::Frame>(c.lineScanFrame);
    (peak == 0 ? newData0 : newData1) = true;
}

// Gives the live frame as 8-bit data for the views and the histogram. An 8-bit frame at the full
// slider range 0 to 255 is passed on unscaled; another data type is converted even then. With both
// sliders at 100 the range becomes 100 to 101.
orv3d::Frame MainFrame::GetDisplayFrame() const {
    const double lo = static_cast<uint8_t>(lowerSlider->GetValue());
    const double hi = static_cast<uint8_t>(upperSlider->GetValue());
    if (liveFrame->get_data_type(0) == ORV3D_DATATYPE_UINT8 && lo == 0 && hi == 255)
        return *liveFrame;
    // Equal bounds have no range to scale: a threshold image at that level (above it white).
    if (lo == hi)
        return liveFrame->scale_depth(ORV3D_DATATYPE_UINT8, lo, lo + 1);
    return liveFrame->scale_depth(ORV3D_DATATYPE_UINT8, lo, hi);
}

// With one peak the whole frame goes to view 0. With two, the frame holds the peaks one above the
// other and is cut by the heights read in StartGrab. Sharpness is measured on the picture as
// displayed, so moving the sliders changes the figures; with two peaks it covers the part of peak
// 0 alone.
void MainFrame::UpdateLiveImage(const orv3d::Frame& display) {
    const bool sharpnessWanted = imageInfoDialog != nullptr && IsSharpnessInfoShown();
    if (peakCount == 1) {
        FeedHistogramWindow(SecondaryWindow(kHistogramWindow[0]), display);
        liveView0->SetFrame(display, true);
        if (sharpnessWanted)
            ComputeSharpness(display);
    } else if (peakCount == 2) {
        try {
            // Both parts are cut before either is shown, so a frame that cannot be cut leaves both
            // views with their earlier picture.
            const orv3d::Frame d0(display, {0, 0, windowWidth, windowHeight0 - 1});
            const orv3d::Frame d1(display,
                                  {0, windowHeight0, windowWidth, windowHeight0 + windowHeight1});
            FeedHistogramWindow(SecondaryWindow(kHistogramWindow[0]), d0);
            FeedHistogramWindow(SecondaryWindow(kHistogramWindow[1]), d1);
            liveView0->SetFrame(d0, true);
            liveView1->SetFrame(d1, true);
            if (sharpnessWanted)
                ComputeSharpness(d0);
        } catch (...) {
            // Nothing is shown for that frame.
        }
    }
}

// Stores the figures; OnTimer writes them to the info box when the frame rate is next due.
void MainFrame::ComputeSharpness(const orv3d::Frame& frame) {
    const SharpnessFigures f = ComputeSharpnessFigures(frame);
    sharpness.laplace = f.laplace;
    sharpness.vertDif = f.vertDif;
    sharpness.stdDev = f.stdDev;
}

// Leaves the flags set, because Update3DWindows tests the same ones; UpdateWindows clears them
// after both have run. A window opened later gets nothing from here until the next cluster of its
// peak.
void MainFrame::UpdateMapWindows() {
    for (int peak = 0; peak < 2; ++peak) {
        if (!(peak == 0 ? newData0 : newData1))
            continue;
        const auto& range = peak == 0 ? rangeMap0 : rangeMap1;
        const auto& width = peak == 0 ? widthMap0 : widthMap1;
        const auto& quality = peak == 0 ? qualityMap0 : qualityMap1;
        const auto& lineScan = peak == 0 ? lineScanFrame0 : lineScanFrame1;
        if (auto* w = Shown<RangeMapSink>(SecondaryWindow(kRangeWindow[peak])))
            w->SetRangeMap(*range);
        if (auto* w = Shown<RangeMapSink>(SecondaryWindow(kWidthWindow[peak])))
            w->SetRangeMap(*width);
        if (auto* w = Shown<RangeMapSink>(SecondaryWindow(kQualityWindow[peak])))
            w->SetRangeMap(*quality);
        if (auto* w = Shown<FrameSink>(SecondaryWindow(kLineScanWindow[peak])))
            w->SetFrame(*lineScan, true);
    }
}

void MainFrame::Update3DWindows() {
    for (int peak = 0; peak < 2; ++peak) {
        if (!(peak == 0 ? newData0 : newData1))
            continue;
        wxWindow* window = SecondaryWindow(kViewer3DWindow[peak]);
        if (auto* w = Shown<FactorsSink>(window))
            w->SetFactors(factorU, factorV, factorG);
        if (auto* w = Shown<RangeMapSink>(window))
            w->SetRangeMap(peak == 0 ? *rangeMap0 : *rangeMap1);
    }
}

void MainFrame::UpdateWindows() {
    UpdateMapWindows();
    Update3DWindows();
    newData0 = newData1 = false;
}

// Draws the live image and sets up the overlays checked in the menu. OnTimer and GrabSingleFile
// pass true to read the coordinate settings from the camera; StopGrabbing passes false and draws
// with the values kept from before. Property reads made without ReadOrZero can throw to the
// caller.
void MainFrame::RefreshLiveView(bool readSettings) {
    MainFrameView* v0 = liveView0;
    MainFrameView* v1 = liveView1;
    // A pending region is applied once, on the first refresh with roiShown set; until then its
    // flag waits.
    if (roiPending0 && roiShown) {
        v0->SetRoi(geometry, 0);
        roiPending0 = false;
    }
    if (roiPending1 && roiShown) {
        v1->SetRoi(peak1Geometry, 1);
        roiPending1 = false;
    }
    v0->ClearRowPeakLists();
    v0->ClearColumnPeakLists();
    if (!threeDOnly)
        UpdateLiveImage(GetDisplayFrame());

    const int mode = ModeSelection();
    if (IsMenuChecked(cmd::kCrosshairs)) {
        const auto spin = [&](int id) {
            auto* s = dynamic_cast<wxSpinCtrl*>(ToolControl(id));
            return s != nullptr ? s->GetValue() : 0;
        };
        const int s1 = spin(cmd::kCrosshairH1), s2 = spin(cmd::kCrosshairH2),
                  sv = spin(cmd::kCrosshairV);
        const CrosshairLines c0 =
            Peak0Crosshairs(geometry.roiSetup, mode, grabGeometry, s1, s2, sv);
        v0->crosshairsOn = true;
        v0->crosshairH1 = c0.h1;
        v0->crosshairH2 = c0.h2;
        v0->crosshairV = c0.v;
        if (peakCount == 2) {
            const CrosshairLines c1 =
                Peak1Crosshairs(geometry.roiSetup, mode, grabGeometry, s1, s2, sv);
            v1->crosshairsOn = true;
            v1->crosshairH1 = c1.h1;
            v1->crosshairH2 = c1.h2;
            v1->crosshairV = c1.v;
        }
    } else {
        v0->crosshairsOn = v1->crosshairsOn = false;
    }

    if (IsMenuChecked(cmd::kPeakPositions) && (geometry.roiSetup || mode > 0)) {
        if (cameraType == 0 || cameraType == 1) {
            v0->SetPeakPositions(profile0, cameraType);
        } else {
            // These settings stay in members, so a refresh without readSettings uses the last
            // values. ReadOrZero takes an unreadable setting as off. The moving ROI forces
            // absolute coordinates for peak 0, whatever its own setting says.
            if (readSettings) {
                absCoordinate0 = ReadOrZero("Peak0_EnAbsCoordinate");
                if (cameraType == 2 || cameraType == 3)
                    absCoordinate1 = ReadOrZero("Peak1_EnAbsCoordinate");
                movingRoi = ReadOrZero("Peak0_EnMovingROI");
                if (movingRoi != 0)
                    absCoordinate0 = 1;
            }
            std::vector<float> abs0, abs1;
            // Shifts absolute positions for display: subtract c.y, add the camera's base. With c.y
            // at 100 and a base of 20, a position of 130.5 is drawn at 50.5. Peak 1 subtracts
            // peak1Start instead. Without a camera the lists stay empty, and an empty profile is
            // set rather than unshifted positions.
            if ((absCoordinate0 != 0 || absCoordinate1 != 0) && camera) {
                const CameraGeometry c = read_geometry(*camera);
                if (absCoordinate0 != 0) {
                    const float base =
                        static_cast<float>(camera->get_property_i("Peak0_AbsCoordinateBase"));
                    for (float p : profile0)
                        abs0.push_back(p - static_cast<float>(c.y) + base);
                }
                if (absCoordinate1 != 0) {
                    const float base =
                        static_cast<float>(camera->get_property_i("Peak1_AbsCoordinateBase"));
                    for (float p : profile1)
                        abs1.push_back(p - static_cast<float>(c.peak1Start) + base);
                }
            }
            const wxColour red(255, 0, 0);
            v0->SetProfile(absCoordinate0 != 0 ? abs0 : profile0, 0, red);
            v1->SetProfile(absCoordinate1 != 0 ? abs1 : profile1, 0, red);
        }
    }

    // The property that holds the threshold depends on the camera type, and without a camera 0
    // goes into DisplayThreshold. It is read on each refresh while the item is checked, so a
    // change made in the camera shows with the next one.
    if (IsMenuChecked(cmd::kPeakThreshold)) {
        int32_t threshold = 0;
        if (camera && (cameraType == 0 || cameraType == 1))
            threshold = camera->get_property_i("PeakDetector.Threshold");
        else if (camera && cameraType >= 2 && cameraType <= 5)
            threshold = camera->get_property_i("Peak0_Threshold");
        v0->thresholdValue = DisplayThreshold(threshold);
        v0->thresholdOn = true;
        if (peakCount == 2 && camera) {
            v1->thresholdValue = DisplayThreshold(camera->get_property_i("Peak1_Threshold"));
            v1->thresholdOn = true;
        }
    } else {
        v0->thresholdOn = v1->thresholdOn = false;
    }
    v0->Refresh(false);
    v1->Refresh(false);
}

// The checked menu item is the state RefreshLiveView reads. The command may come from a control
// other than the menu, so its state is copied to the menu here.
void MainFrame::OnCrosshairs(wxCommandEvent& event) {
    GetMenuBar()->Check(cmd::kCrosshairs, event.IsChecked());
}

void MainFrame::OnPeakPositions(wxCommandEvent& event) {
    GetMenuBar()->Check(cmd::kPeakPositions, event.IsChecked());
    if (roiShown || geometry.showRoi)
        liveView0->SetRoi(geometry, 0);
}

void MainFrame::OnPeakThreshold(wxCommandEvent& event) {
    GetMenuBar()->Check(cmd::kPeakThreshold, event.IsChecked());
}

void MainFrame::OnSharpnessInfo(wxCommandEvent& event) {
    GetMenuBar()->Check(cmd::kSharpnessInfo, event.IsChecked());
    // The box is created on first use with this frame as parent, which destroys it along with
    // itself; later calls show or hide the same one.
    if (imageInfoDialog == nullptr)
        imageInfoDialog = new ImageInfoDialog(
            this, 10000, _("Image Info"), wxDefaultPosition, wxSize(240, 170),
            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
    imageInfoDialog->Show(IsSharpnessInfoShown());
}

// Unchecks the menu item, so the menu agrees with the closed box and the next toggle opens it
// again.
void MainFrame::OnImageInfoClosed(wxCommandEvent&) {
    if (wxMenuBar* bar = GetMenuBar())
        bar->Check(cmd::kSharpnessInfo, false);
}

// The view keeps its own zoom; during a grab the new factor reaches the status line when OnTimer
// next writes the rate.
void MainFrame::OnZoomIn(wxCommandEvent&) {
    liveView0->ZoomIn();
}
void MainFrame::OnZoomOut(wxCommandEvent&) {
    liveView0->ZoomOut();
}
void MainFrame::OnZoomInPeak1(wxCommandEvent&) {
    liveView1->ZoomIn();
}
void MainFrame::OnZoomOutPeak1(wxCommandEvent&) {
    liveView1->ZoomOut();
}

} // namespace vz3dsuite
