// The Image Filtering dialog: the histogram control, gain and offset sliders and edits kept in
// step, and every change applied at once (a typed gain when its typing ends).
#include "tavrin_ui/filtering_dlg.h"

#include "platform/numbers.h"
#include "qtcall/number_fields.h"
#include "vazi/tap_filter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tavrin {

// Edits the filters of an ImageFiltering object and draws the range filter's histogram. A colour
// slider or spin writes its text into the edit; the edit's textChanged handler calls
// ApplyControls, which copies the controls into the filters, and then moves the other control.
// Typed gains go through GainTaken when typing ends. spin_echo_ and slider_echo_ tell a handler
// which control wrote the edit, and suppress_ mutes the handlers while LoadControls fills the
// controls from the filters. The range controls bypass ApplyControls: they set their filter
// directly, and RefreshRange reads it back.
HistogramCtrl::HistogramCtrl(PvRangeFilter& filter, QWidget* parent)
    : QWidget(parent), filter_(filter) {
    setObjectName(QString::number(IDD));
    setAttribute(Qt::WA_OpaquePaintEvent); // no background erase
}

void HistogramCtrl::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_)
        update();
}

void HistogramCtrl::showEvent(QShowEvent* event) {
    if (timer_ == 0)
        timer_ = startTimer(TimerInterval());
    QWidget::showEvent(event);
}

void HistogramCtrl::hideEvent(QHideEvent* event) {
    if (timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    }
    QWidget::hideEvent(event);
}

void HistogramCtrl::paintEvent(QPaintEvent*) {
    QImage image(size(), QImage::Format_RGB32);
    // The new image holds undefined pixels; Render fills all of it before drawing, and
    // WA_OpaquePaintEvent relies on that too.
    Render(image);
    QPainter(this).drawImage(0, 0, image);
}

void HistogramCtrl::Render(QImage& image) const {
    QPainter painter(&image);
    const int w = image.width(), h = image.height();
    if (!filter_.IsEnabled()) {
        painter.fillRect(0, 0, w, h, palette().color(QPalette::Window));
        return;
    }
    painter.fillRect(0, 0, w, h, Qt::black);
    std::uint32_t bins[256] = {};
    std::uint32_t max = 0;
    filter_.GetHistogram(bins, 256, max);
    // Leaves head room of a sixth: with a highest bin of 1000 the scale is 1200, and in a 120
    // pixel image that bin is 100 high. Taking at least 1 for max keeps an empty histogram from
    // dividing by zero.
    const auto scale = static_cast<unsigned>(std::max<std::uint32_t>(max, 1) * 1.2 + 0.5);
    const int dark = filter_.GetDark(), light = filter_.GetLight();
    for (int x = 0; x < w; ++x) {
        // Spreads the bins over any width: in 600 pixels, x = 300 shows bin 127. As x is below w,
        // the index stays within bins.
        const int bin = 255 * x / w;
        // The product is taken in 64 bits: 20 million pixels in a bin times 300 rows would
        // overflow 32.
        const auto bar = static_cast<unsigned>(std::uint64_t(bins[bin]) * unsigned(h) / scale);
        if (bar == 0)
            continue;
        // Bars from dark to light, both included, brighten with the bin (bin 200 gives 228); those
        // outside are a flat dark grey.
        const int grey = bin >= dark && bin <= light ? 128 + bin / 2 : 64;
        painter.fillRect(x, h - int(bar), 1, int(bar), QColor(grey, grey, grey));
    }
    // A limit gets its green line only once moved off its end; a line for 255 would fall at x = w,
    // outside the image.
    if (dark != 0)
        painter.fillRect(dark * w / 255, 0, 1, h, QColor(0, 255, 0));
    if (light != 255)
        painter.fillRect(light * w / 255, 0, 1, h, QColor(0, 255, 0));
}

namespace {
struct Colour {
    int gain_slider, gain_edit, gain_spin, offset_slider, offset_edit, offset_spin;
};
// The index is the colour number used throughout: 0 red, 1 green, 2 blue. gain_of, offset_of, the
// setters chosen in ApplyControls and the constructor's names and label_ids follow the same order,
// so reordering the rows would need the same change there.
const Colour kColours[3] = {
    {FilteringDlg::IDC_RED_GAIN_SLIDER, FilteringDlg::IDC_RED_GAIN, FilteringDlg::IDC_RED_GAIN_SPIN,
     FilteringDlg::IDC_RED_OFFSET_SLIDER, FilteringDlg::IDC_RED_OFFSET,
     FilteringDlg::IDC_RED_OFFSET_SPIN},
    {FilteringDlg::IDC_GREEN_GAIN_SLIDER, FilteringDlg::IDC_GREEN_GAIN,
     FilteringDlg::IDC_GREEN_GAIN_SPIN, FilteringDlg::IDC_GREEN_OFFSET_SLIDER,
     FilteringDlg::IDC_GREEN_OFFSET, FilteringDlg::IDC_GREEN_OFFSET_SPIN},
    {FilteringDlg::IDC_BLUE_GAIN_SLIDER, FilteringDlg::IDC_BLUE_GAIN,
     FilteringDlg::IDC_BLUE_GAIN_SPIN, FilteringDlg::IDC_BLUE_OFFSET_SLIDER,
     FilteringDlg::IDC_BLUE_OFFSET, FilteringDlg::IDC_BLUE_OFFSET_SPIN},
};

enum Source { FromEdit, FromSpin, FromSlider };

// Gains are shown in the desktop's notation (its decimal separator, no group separators) and read
// in it or in the point form every keyboard has: "2.5" and "2,5" are both 2.5 on a German desktop.
// A text is a gain only as a whole, never read up to a character it cannot take.
constexpr int kGainDecimals = 6;

QString gain_text(double gain) {
    return vzqt::numberLocale().toString(gain, 'f', 3);
}

// The typed gain in the C form: "" while nothing but a sign is typed, nullopt for text that no
// further typing makes a gain.
std::optional<std::string> plain_gain(const QString& text) {
    const std::optional<std::string> desktop =
        vzqt::plainDecimal(vzqt::numberLocale(), text, kGainDecimals);
    if (desktop && !desktop->empty())
        return desktop;
    const std::optional<std::string> point = vzqt::plainDecimal(QLocale::c(), text, kGainDecimals);
    // A text that is refused in point form but merely unfinished in the desktop's gives "" and not
    // a refusal.
    return point ? point : desktop;
}

std::optional<double> parse_gain(const QString& text) {
    // An empty or unfinished text gives no gain, the same as a refused one; callers then leave the
    // filter's gain alone.
    const std::optional<std::string> plain = plain_gain(text);
    if (!plain || plain->empty())
        return std::nullopt;
    return platform::parse_double(*plain);
}

// A spin or slider writes its edit; the edit's change handler then skips that source.
void write_edit(int& echo, QLineEdit* edit, const QString& text) {
    // An equal text raises no textChanged, so no handler would take the echo back, and the next
    // change would be put down to the wrong source.
    if (edit->text() == text)
        return;
    // Counted before setText, because the change handler runs inside that call.
    ++echo;
    edit->setText(text);
}

double gain_of(PvBufferConverterRGBFilter& f, int colour) {
    return colour == 0 ? f.GetGainR() : colour == 1 ? f.GetGainG() : f.GetGainB();
}
int offset_of(PvBufferConverterRGBFilter& f, int colour) {
    return colour == 0 ? f.GetOffsetR() : colour == 1 ? f.GetOffsetG() : f.GetOffsetB();
}
} // namespace

FilteringDlg::FilteringDlg(ImageFiltering& filtering, DisplayThread* display_thread,
                           QWidget* parent)
    : TavrinDialog(parent, "Image Filtering", 300, 290, nullptr), filtering_(filtering),
      display_thread_(display_thread) {
    auto* rgb = Add(new QGroupBox("RGB Filtering", this), -1, 7, 7, 286, 104);
    Add(new QCheckBox("Enabled", rgb), IDC_RGB_ENABLED, 7, 11, 50, 10);
    QFont bold = font();
    bold.setBold(true);
    auto label = [&](const char* text, int id, int x, int y) {
        auto* l = Add(new QLabel(text, rgb), id, x, y, 50, 8);
        l->setFont(bold);
    };
    label("Gains", IDC_LABEL_GAINS, 40, 25);
    label("Offsets", IDC_LABEL_OFFSETS, 160, 25);
    const char* names[] = {"Red", "Green", "Blue"};
    const int label_ids[] = {IDC_LABEL_RED, IDC_LABEL_GREEN, IDC_LABEL_BLUE};
    for (int c = 0; c < 3; ++c) {
        const int y = 37 + 14 * c;
        label(names[c], label_ids[c], 7, y + 2);
        auto* gs = Add(new QSlider(Qt::Horizontal, rgb), kColours[c].gain_slider, 36, y, 60, 12);
        // Slider and spin have ranges of their own, 0 to 1000 and 0 to 2550, so a position means a
        // gain only through the conversion for that control.
        gs->setRange(0, 1000);
        Add(new QLineEdit(rgb), kColours[c].gain_edit, 98, y, 32, 12);
        auto* gspin = Add(new QSpinBox(rgb), kColours[c].gain_spin, 131, y, 12, 12);
        gspin->setRange(0, 2550);
        gspin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        auto* os = Add(new QSlider(Qt::Horizontal, rgb), kColours[c].offset_slider, 156, y, 60, 12);
        os->setRange(0, 510);
        Add(new QLineEdit(rgb), kColours[c].offset_edit, 218, y, 32, 12);
        auto* ospin = Add(new QSpinBox(rgb), kColours[c].offset_spin, 251, y, 12, 12);
        ospin->setRange(-255, 255);
    }
    Add(new QPushButton("White Balance", rgb), IDC_WHITE_BALANCE, 160, 84, 60, 14);
    Add(new QPushButton("Reset", rgb), IDC_RESET, 224, 84, 50, 14);

    auto* bayer_group = Add(new QGroupBox("Bayer Interpolation", this), -1, 7, 115, 140, 28);
    auto* bayer = Add(new QComboBox(bayer_group), IDC_BAYER, 7, 11, 126, 12);
    bayer->addItem("Simple (2x2)", 1);
    bayer->addItem("Interpolation (3x3)", 2);
    auto* tap_group = Add(new QGroupBox("Tap Reconstruction", this), -1, 153, 115, 140, 28);
    auto* tap = Add(new QComboBox(tap_group), IDC_TAP, 7, 11, 126, 12);
    tap->addItem("Disabled", -1);
    // The entry's data holds the geometry value, so LoadControls finds it with findData, whatever
    // its place in the list.
    for (std::uint32_t i = 0; i < PvTapFilter::GetSupportedGeometryCount(); ++i)
        tap->addItem(PvTapFilter::GetSupportedGeometryName(i).GetAscii(),
                     PvTapFilter::GetSupportedGeometryValue(i));

    auto* hist_group = Add(new QGroupBox("Histogram", this), -1, 7, 147, 286, 136);
    auto* area = Add(new QFrame(hist_group), IDC_HISTOGRAM, 7, 11, 272, 80);
    histogram_ = new HistogramCtrl(filtering_.GetRangeFilter(), area);
    histogram_->setGeometry(0, 0, area->width(), area->height());
    histogram_->show();
    Add(new QCheckBox("Enabled", hist_group), IDC_RANGE_ENABLED, 7, 95, 50, 10);
    Add(new QLabel("Dark", hist_group), -1, 60, 96, 20, 8);
    auto* dark = Add(new QSlider(Qt::Horizontal, hist_group), IDC_DARK, 82, 94, 80, 12);
    Add(new QLabel("Light", hist_group), -1, 60, 112, 20, 8);
    auto* light = Add(new QSlider(Qt::Horizontal, hist_group), IDC_LIGHT, 82, 110, 80, 12);
    dark->setRange(0, 255);
    light->setRange(0, 255);
    Add(new QPushButton("Auto Configure", hist_group), IDC_AUTO_CONFIGURE, 190, 100, 80, 14);

    // Events.
    connect(Item<QCheckBox>(IDC_RGB_ENABLED), &QCheckBox::clicked, this, [this] {
        ApplyControls();
        EnableControls();
    });
    for (int c = 0; c < 3; ++c) {
        const Colour& k = kColours[c];
        auto* gain_edit = Item<QLineEdit>(k.gain_edit);
        // textChanged also reports texts set by write_edit, and that is how a spin or slider
        // reaches the filter.
        connect(gain_edit, &QLineEdit::textChanged, this, [this, c] { GainEdited(c); });
        connect(gain_edit, &QLineEdit::editingFinished, this, [this, c] { GainTaken(c); });
        // Only text that cannot become a gain is marked: an empty field or a lone sign makes
        // plain_gain return "", which is no refusal.
        vzqt::markRefusals(gain_edit, [](const QString& text) { return !plain_gain(text); });
        connect(Item<QLineEdit>(k.offset_edit), &QLineEdit::textChanged, this,
                [this, c] { OffsetEdited(c, FromEdit); });
        // The path of a spin click: write_edit raises spin_echo_ and sets the text, GainEdited
        // applies it, takes the echo back and moves only the slider.
        connect(Item<QSpinBox>(k.gain_spin), qOverload<int>(&QSpinBox::valueChanged), this,
                [this, k](int position) {
                    write_edit(spin_echo_, Item<QLineEdit>(k.gain_edit),
                               gain_text(SpinPositionToGain(position)));
                });
        connect(Item<QSlider>(k.gain_slider), &QSlider::valueChanged, this,
                [this, k](int position) {
                    write_edit(slider_echo_, Item<QLineEdit>(k.gain_edit),
                               gain_text(SliderPositionToGain(position)));
                });
        connect(Item<QSpinBox>(k.offset_spin), qOverload<int>(&QSpinBox::valueChanged), this,
                [this, k](int offset) {
                    write_edit(spin_echo_, Item<QLineEdit>(k.offset_edit), QString::number(offset));
                });
        connect(Item<QSlider>(k.offset_slider), &QSlider::valueChanged, this,
                [this, k](int position) {
                    write_edit(slider_echo_, Item<QLineEdit>(k.offset_edit),
                               QString::number(SliderPositionToOffset(position)));
                });
    }
    // Connected after the entries were added: the first entry added becomes the current one, and
    // ApplyControls would then replace the filter's stored choice before LoadControls had read it.
    connect(bayer, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ApplyControls(); });
    connect(tap, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { ApplyControls(); });
    connect(Item<QPushButton>(IDC_WHITE_BALANCE), &QPushButton::clicked, this, [this] {
        // There may be no display thread; the click then only reloads the fields.
        if (display_thread_ != nullptr)
            display_thread_->RequestWhiteBalance(&filtering_.GetRGBFilter());
        LoadControls();
    });
    connect(Item<QPushButton>(IDC_RESET), &QPushButton::clicked, this, [this] {
        filtering_.ResetRGBFilter();
        LoadControls();
    });
    connect(Item<QCheckBox>(IDC_RANGE_ENABLED), &QCheckBox::clicked, this, [this](bool on) {
        EnableControls();
        filtering_.GetRangeFilter().SetEnabled(on);
    });
    connect(dark, &QSlider::valueChanged, this, [this](int value) {
        // The test avoids setting a limit the filter already holds. RefreshRange then reads both
        // limits back, so the sliders show what the filter holds even if it took a different
        // value.
        if (value != filtering_.GetRangeFilter().GetDark())
            filtering_.GetRangeFilter().SetDark(static_cast<std::uint8_t>(value));
        RefreshRange();
    });
    connect(light, &QSlider::valueChanged, this, [this](int value) {
        if (value != filtering_.GetRangeFilter().GetLight())
            filtering_.GetRangeFilter().SetLight(static_cast<std::uint8_t>(value));
        RefreshRange();
    });
    connect(Item<QPushButton>(IDC_AUTO_CONFIGURE), &QPushButton::clicked, this, [this] {
        filtering_.GetRangeFilter().AutoConfigure();
        RefreshRange();
    });

    LoadControls();
    spin_echo_ = slider_echo_ = 0;
}

void FilteringDlg::RefreshRange() {
    PvRangeFilter& range = filtering_.GetRangeFilter();
    // Without the blockers a changed slider value would call that slider's handler, which calls
    // RefreshRange again.
    const QSignalBlocker a(GetDlgItem(IDC_DARK)), b(GetDlgItem(IDC_LIGHT)),
        c(GetDlgItem(IDC_RANGE_ENABLED));
    Item<QCheckBox>(IDC_RANGE_ENABLED)->setChecked(range.IsEnabled());
    Item<QSlider>(IDC_DARK)->setValue(range.GetDark());
    Item<QSlider>(IDC_LIGHT)->setValue(range.GetLight());
    EnableControls();
}

void FilteringDlg::LoadControls() {
    // The setText and setCurrentIndex calls below run handlers as soon as a value changes;
    // unsuppressed, ApplyControls would write controls not yet loaded over the filter's values.
    suppress_ = true;
    PvBufferConverterRGBFilter& rgb = filtering_.GetRGBFilter();
    Item<QCheckBox>(IDC_RGB_ENABLED)->setChecked(filtering_.IsRGBFilterEnabled());
    for (int c = 0; c < 3; ++c) {
        Item<QLineEdit>(kColours[c].gain_edit)->setText(gain_text(gain_of(rgb, c)));
        Item<QLineEdit>(kColours[c].offset_edit)->setText(QString::number(offset_of(rgb, c)));
    }
    Item<QComboBox>(IDC_BAYER)->setCurrentIndex(filtering_.GetBayerFilter() == 2 ? 1 : 0);
    auto* tap = Item<QComboBox>(IDC_TAP);
    const int index = tap->findData(filtering_.GetTapGeometry());
    // A geometry that is not in the list shows as Disabled.
    tap->setCurrentIndex(index >= 0 ? index : 0);
    suppress_ = false;
    // Spins and sliders in step with the edits.
    for (int c = 0; c < 3; ++c) {
        const Colour& k = kColours[c];
        // suppress_ is off again, so the blockers do the muting here: a spin's valueChanged would
        // write its gain, rounded to a whole position, into the edit and the filter.
        const QSignalBlocker a(GetDlgItem(k.gain_spin)), b(GetDlgItem(k.gain_slider)),
            d(GetDlgItem(k.offset_spin)), e(GetDlgItem(k.offset_slider));
        // Read from the filter and not from the edit, whose text has only three decimals.
        const double gain = gain_of(rgb, c);
        Item<QSpinBox>(k.gain_spin)->setValue(GainToSpinPosition(gain));
        Item<QSlider>(k.gain_slider)->setValue(GainToSliderPosition(gain));
        const int offset = offset_of(rgb, c);
        Item<QSpinBox>(k.offset_spin)->setValue(std::clamp(offset, -255, 255));
        Item<QSlider>(k.offset_slider)->setValue(OffsetToSliderPosition(offset));
    }
    RefreshRange();
}

void FilteringDlg::ApplyControls() {
    if (suppress_)
        return;
    PvBufferConverterRGBFilter& rgb = filtering_.GetRGBFilter();
    filtering_.SetRGBFilterEnabled(Item<QCheckBox>(IDC_RGB_ENABLED)->isChecked());
    for (int c = 0; c < 3; ++c) {
        // A gain still being typed is not taken yet.
        const QLineEdit* gain_edit = Item<QLineEdit>(kColours[c].gain_edit);
        // setText clears the modified mark, so a text written by a spin, a slider or LoadControls
        // passes, while one the user is typing does not. Text that is no gain leaves the filter's
        // value alone.
        if (const auto gain =
                gain_edit->isModified() ? std::nullopt : parse_gain(gain_edit->text()))
            (rgb.*(c == 0   ? &PvBufferConverterRGBFilter::SetGainR
                   : c == 1 ? &PvBufferConverterRGBFilter::SetGainG
                            : &PvBufferConverterRGBFilter::SetGainB))(*gain);
        int offset = 0;
        // %i reads a leading number, also 0x10 as 16 and 010 as 8. A text without one, such as a
        // lone "-", leaves the offset unchanged.
        if (std::sscanf(Item<QLineEdit>(kColours[c].offset_edit)->text().toStdString().c_str(),
                        "%i", &offset) == 1)
            (rgb.*(c == 0   ? &PvBufferConverterRGBFilter::SetOffsetR
                   : c == 1 ? &PvBufferConverterRGBFilter::SetOffsetG
                            : &PvBufferConverterRGBFilter::SetOffsetB))(offset);
    }
    const int bayer = Item<QComboBox>(IDC_BAYER)->currentIndex();
    if (bayer >= 0)
        filtering_.SetBayerFilter(bayer == 1 ? 2 : 1);
    auto* tap = Item<QComboBox>(IDC_TAP);
    filtering_.SetTapGeometry(tap->currentIndex() >= 0 ? tap->currentData().toInt() : -1);
}

void FilteringDlg::GainEdited(int colour) {
    // Typed text is taken when the typing ends (GainTaken): applied at each key, "2.5" would set
    // 2 first, and a text refused halfway would leave that.
    if (suppress_ || (spin_echo_ == 0 && slider_echo_ == 0))
        return;
    ApplyControls();
    const Colour& k = kColours[colour];
    const std::optional<double> gain = parse_gain(Item<QLineEdit>(k.gain_edit)->text());
    // The control that wrote the edit is left where it is and its echo is used up; the other one
    // follows. Setting the writer back from the text, rounded to three decimals, could shift it
    // under the user's hand.
    if (spin_echo_ > 0) {
        --spin_echo_;
    } else if (gain) {
        const QSignalBlocker b(GetDlgItem(k.gain_spin));
        Item<QSpinBox>(k.gain_spin)->setValue(GainToSpinPosition(*gain));
    }
    if (slider_echo_ > 0) {
        --slider_echo_;
    } else if (gain) {
        const QSignalBlocker b(GetDlgItem(k.gain_slider));
        Item<QSlider>(k.gain_slider)->setValue(GainToSliderPosition(*gain));
    }
}

void FilteringDlg::GainTaken(int colour) {
    const Colour& k = kColours[colour];
    auto* edit = Item<QLineEdit>(k.gain_edit);
    // Leaving a field that was not typed into takes nothing: a gain that white balance computed
    // keeps its digits beyond the three shown.
    if (suppress_ || !edit->isModified())
        return;
    // Has to come before ApplyControls, which skips a modified edit. It also makes a second
    // editingFinished, such as leaving the field after Return, do nothing.
    edit->setModified(false);
    const std::optional<double> gain = parse_gain(edit->text());
    if (!gain)
        return; // refused: it shows in red, the gain stays as it was
    ApplyControls();
    const QSignalBlocker a(GetDlgItem(k.gain_spin)), b(GetDlgItem(k.gain_slider));
    Item<QSpinBox>(k.gain_spin)->setValue(GainToSpinPosition(*gain));
    Item<QSlider>(k.gain_slider)->setValue(GainToSliderPosition(*gain));
}

void FilteringDlg::OffsetEdited(int colour, int) {
    // Offsets, unlike gains, are applied at each key: typing -12 passes through "-", which is
    // skipped, and -1.
    ApplyControls();
    if (suppress_)
        return;
    const Colour& k = kColours[colour];
    int offset = 0;
    const bool parsed = std::sscanf(Item<QLineEdit>(k.offset_edit)->text().toStdString().c_str(),
                                    "%i", &offset) == 1;
    if (spin_echo_ > 0) {
        --spin_echo_;
    } else if (parsed) {
        const QSignalBlocker b(GetDlgItem(k.offset_spin));
        // The spin stops at its ends: a typed 300 shows as 255 there, while the edit keeps 300.
        Item<QSpinBox>(k.offset_spin)->setValue(std::clamp(offset, -255, 255));
    }
    if (slider_echo_ > 0) {
        --slider_echo_;
    } else if (parsed) {
        const QSignalBlocker b(GetDlgItem(k.offset_slider));
        Item<QSlider>(k.offset_slider)->setValue(OffsetToSliderPosition(offset));
    }
}

void FilteringDlg::EnableControls() {
    // Goes by the check boxes and not by the filters, so RefreshRange calls this only after
    // setting its box.
    const bool rgb = Item<QCheckBox>(IDC_RGB_ENABLED)->isChecked();
    for (const Colour& k : kColours)
        for (int id : {k.gain_slider, k.gain_edit, k.gain_spin, k.offset_slider, k.offset_edit,
                       k.offset_spin})
            GetDlgItem(id)->setEnabled(rgb);
    for (int id :
         {int(IDC_WHITE_BALANCE), int(IDC_RESET), int(IDC_LABEL_GAINS), int(IDC_LABEL_OFFSETS),
          int(IDC_LABEL_RED), int(IDC_LABEL_GREEN), int(IDC_LABEL_BLUE)})
        GetDlgItem(id)->setEnabled(rgb);
    const bool range = Item<QCheckBox>(IDC_RANGE_ENABLED)->isChecked();
    // Changes only the widget's state; whether bars are drawn depends on the filter itself, which
    // Render asks.
    histogram_->setEnabled(range);
    for (int id : {int(IDC_DARK), int(IDC_LIGHT), int(IDC_AUTO_CONFIGURE)})
        GetDlgItem(id)->setEnabled(range);
}

} // namespace tavrin
