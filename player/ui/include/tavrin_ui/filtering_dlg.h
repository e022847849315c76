// "Image Filtering": RGB filter, Bayer interpolation, tap reconstruction and the range filter,
// applied at once (a typed gain when its typing ends); the histogram of the range filter.
#pragma once

#include "tavrin/display_thread.h"
#include "tavrin/image_filtering.h"
#include "tavrin_ui/dialog.h"

#include <QWidget>

class QImage;

namespace tavrin {

// Repaints itself every TimerInterval() ms while it is shown; a hidden histogram has nothing to
// draw and takes no ticks.
class HistogramCtrl : public QWidget {
public:
    enum { IDD = 155 };
    explicit HistogramCtrl(PvRangeFilter& filter, QWidget* parent = nullptr);
    // Paints the histogram as the window shows it.
    void Render(QImage& image) const;
    int TimerInterval() const { return 100; }
    bool IsTicking() const { return timer_ != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    PvRangeFilter& filter_;
    int timer_ = 0;
};

class FilteringDlg : public TavrinDialog {
public:
    enum {
        IDD = 141,
        IDC_RGB_ENABLED = 1107,
        IDC_RED_GAIN_SLIDER = 1211,
        IDC_GREEN_GAIN_SLIDER = 1216,
        IDC_BLUE_GAIN_SLIDER = 1217,
        IDC_RED_GAIN = 1116,
        IDC_GREEN_GAIN = 1118,
        IDC_BLUE_GAIN = 1114,
        IDC_RED_GAIN_SPIN = 1117,
        IDC_GREEN_GAIN_SPIN = 1119,
        IDC_BLUE_GAIN_SPIN = 1115,
        IDC_RED_OFFSET_SLIDER = 1072,
        IDC_GREEN_OFFSET_SLIDER = 1073,
        IDC_BLUE_OFFSET_SLIDER = 1074,
        IDC_RED_OFFSET = 1120,
        IDC_GREEN_OFFSET = 1124,
        IDC_BLUE_OFFSET = 1122,
        IDC_RED_OFFSET_SPIN = 1121,
        IDC_GREEN_OFFSET_SPIN = 1125,
        IDC_BLUE_OFFSET_SPIN = 1123,
        IDC_WHITE_BALANCE = 1059,
        IDC_RESET = 1063,
        IDC_LABEL_GAINS = 1126,
        IDC_LABEL_OFFSETS = 1127,
        IDC_LABEL_RED = 1128,
        IDC_LABEL_GREEN = 1130,
        IDC_LABEL_BLUE = 1131,
        IDC_BAYER = 1075,
        IDC_TAP = 1078,
        IDC_HISTOGRAM = 1084,
        IDC_RANGE_ENABLED = 1113,
        IDC_DARK = 1071,
        IDC_LIGHT = 1069,
        IDC_AUTO_CONFIGURE = 1065,
    };

    FilteringDlg(ImageFiltering& filtering, DisplayThread* display_thread,
                 QWidget* parent = nullptr);
    void LoadControls();
    void ApplyControls();
    HistogramCtrl* Histogram() const { return histogram_; }

private:
    void EnableControls();
    // A gain edit's text changed; a change written by its spin or slider is applied at once.
    void GainEdited(int colour);
    // Typing in a gain edit ended (Return, or the field left): a whole gain is applied.
    void GainTaken(int colour);
    void OffsetEdited(int colour, int source);
    void RefreshRange();

    ImageFiltering& filtering_;
    DisplayThread* display_thread_;
    HistogramCtrl* histogram_ = nullptr;
    bool suppress_ = false;
    int spin_echo_ = 0, slider_echo_ = 0;
};

} // namespace tavrin
