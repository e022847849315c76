// The main frame's histogram and line-scan windows: created on first use with the main frame's
// icon, then raised. A histogram window goes when closed; a line-scan window is only hidden.
// Every tool window's place and raise.
#include <wx/intl.h>

#include "acquire/error.h"
#include "orv3d/client/frame.h"
#include "vz3dsuite/frame_view_frame.h"
#include "vz3dsuite/histogram.h"
#include "vz3dsuite/histogram_frame.h"
#include "vz3dsuite/main_frame.h"
#include "vz3dsuite/main_frame_commands.h"
#include "vz3dsuite/secondary_placement.h"

namespace vz3dsuite {

namespace {
constexpr int kLinescanPeak1 = 6023;
}

void MainFrame::PlaceToolWindow(wxTopLevelWindow& window) const {
    PlaceSecondaryWindow(*this, window, BarsBottom());
}

void MainFrame::RaiseToolWindow(wxTopLevelWindow& window) {
    window.Iconize(false);
    window.Raise();
    MarkToolWindowRaised(window);
    window.SetFocus();
}

void MainFrame::OnHistogram(wxCommandEvent& event) {
    const int id = event.GetId();
    const bool peak0 = id == cmd::kHistogram;
    auto* window = dynamic_cast<HistogramFrame*>(SecondaryWindow(id));
    if (window == nullptr) {
        // Tall enough for the bars to tell counts apart and the title bar's buttons to fit.
        window = new HistogramFrame(this, id, peak0 ? _("Histogram") : _("Histogram Peak1"),
                                    wxDefaultPosition, wxSize(320, 240));
        window->SetIcon(GetIcon());
        TrackSecondaryWindow(id, window);
    }
    if (window->IsShown()) {
        // Windows > Histogram brings back a histogram that another window hides.
        RaiseToolWindow(*window);
        return;
    }
    PlaceToolWindow(*window);
    window->Show();
    if (peak0 && window->IsShown()) {
        int32_t counts[256];
        try {
            Histogram8Bit(counts, *liveFrame, 0);
            window->SetHistogram(counts);
        } catch (const orv3d::Error&) {
            // A live image deeper than 8 bits has no histogram: the window keeps its counts.
        }
    }
}

void MainFrame::OnLinescanImage(wxCommandEvent& event) {
    const int id = event.GetId();
    auto* window = dynamic_cast<FrameViewFrame*>(SecondaryWindow(id));
    if (window == nullptr) {
        window = new FrameViewFrame(this, id, _("Frame View"));
        window->SetTitle(id == kLinescanPeak1 ? _("Linescan Peak1") : _("Linescan"));
        window->SetIcon(GetIcon());
        TrackSecondaryWindow(id, window);
    }
    if (!window->IsShown()) {
        PlaceToolWindow(*window);
        window->Show();
        UpdateMapWindows();
    }
    window->Iconize(false);
    window->SetFocus();
}

} // namespace vz3dsuite
