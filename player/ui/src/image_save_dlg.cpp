// The image saving dialog: controls enabled by the saving switch, throttle choice and format, the
// folder browsed for, and values checked on OK.
#include "tavrin_ui/image_save_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace tavrin {

namespace {
// "%d"-style read: a text that is no number gives 0.
std::uint32_t number(const QLineEdit* edit) {
    // The read goes through a 64-bit value and stops at the first character that does not fit, so
    // "25 ms" gives 25. An empty field gives 0 through the failed match.
    long long value = 0;
    if (std::sscanf(edit->text().toStdString().c_str(), "%lld", &value) != 1)
        return 0;
    return static_cast<std::uint32_t>(value);
}
// Indexed by the position in the format list, so its order must follow the addItem calls in the
// constructor. OnOK uses it to turn a position into a format, and the constructor's positions
// table goes the other way.
const int kFormatOfPosition[] = {FormatBMP, FormatTIFF, FormatRaw, FormatMP4};
} // namespace

// Builds all the controls first, then connects the signals, then fills in the values from saving_.
// The order matters because EnableControls looks controls up by id and needs each of them to
// exist. Nothing is written back to saving_ before OnOK.
ImageSaveDlg::ImageSaveDlg(ImageSaving& saving, QWidget* parent, IPrompt* prompt)
    : TavrinDialog(parent, "Image and Video Saving Options", 280, 226, prompt), saving_(saving) {
    Add(new QCheckBox("Enable Image or Video Saving", this), IDC_ENABLED, 7, 7, 150, 10);
    auto* location = Add(new QGroupBox("Location to save images or video", this),
                         IDC_LOCATION_GROUP, 7, 21, 266, 30);
    // Parented to the group box, so the position counts from the group's corner and not from the
    // dialog's.
    Add(new QLineEdit(location), IDC_PATH, 7, 11, 230, 12);
    Add(new QPushButton("...", location), IDC_BROWSE, 241, 11, 18, 12);
    auto* format_group = Add(new QGroupBox("Format", this), IDC_FORMAT_GROUP, 7, 55, 266, 46);
    auto* format = Add(new QComboBox(format_group), IDC_FORMAT, 7, 11, 180, 12);
    format->addItem("Device independent bitmap (BMP)");
    format->addItem("Tagged Image File Format (TIFF)");
    format->addItem("Raw binary data");
    // The video entry comes last, so positions 0 to 2 mean the same with or without it.
    if (saving_.IsVideoAvailable())
        format->addItem("H.264 video in MP4 container");
    Add(new QLabel("Target encoding bitrate", format_group), IDC_BITRATE_LABEL, 7, 29, 80, 8);
    Add(new QLineEdit(format_group), IDC_BITRATE, 90, 27, 70, 12);
    Add(new QLabel("bits/s.", format_group), IDC_BITRATE_UNIT, 164, 29, 30, 8);
    auto* throttle =
        Add(new QGroupBox("Throttling options", this), IDC_THROTTLE_GROUP, 7, 105, 266, 96);
    struct Row {
        int radio, value, unit;
        const char* text;
        const char* after;
        int y;
    };
    // Each row ties a radio button to its value field and unit label. EnableControls opens a value
    // field only while its own radio button is checked.
    const Row rows[] = {
        {IDC_ONE_OUT_OF, IDC_ONE_OUT_OF_VALUE, IDC_ONE_OUT_OF_UNIT, "Save one image out of every",
         "captured images.", 12},
        {IDC_MAX_RATE, IDC_MAX_RATE_VALUE, IDC_MAX_RATE_UNIT, "Save a maximum of one image every ",
         "ms.", 30},
        {IDC_THROUGHPUT, IDC_THROUGHPUT_VALUE, IDC_THROUGHPUT_UNIT,
         "Throttle throughput to HDD. Maintain ", "Mbits/s average.", 48},
    };
    for (const Row& r : rows) {
        Add(new QRadioButton(r.text, throttle), r.radio, 7, r.y, 130, 10);
        // The offsets centre three controls of different heights on one line. For y = 12 the
        // button spans 12 to 22, the field 11 to 23 and the label 13 to 21, all centred on 17.
        Add(new QLineEdit(throttle), r.value, 140, r.y - 1, 40, 12);
        Add(new QLabel(r.after, throttle), r.unit, 184, r.y + 1, 76, 8);
    }
    // Shares the throttle group as parent with the three rows above, which makes Qt treat the four
    // buttons as one exclusive set.
    Add(new QRadioButton("No throttling (Limited by CPU, HDD, etc. Images may be dropped).",
                         throttle),
        IDC_NO_THROTTLE, 7, 68, 252, 10);
    auto* ok = Add(new QPushButton("OK", this), IDOK, 169, 206, 50, 14);
    auto* cancel = Add(new QPushButton("Cancel", this), IDCANCEL, 223, 206, 50, 14);
    ok->setDefault(true);
    // The dialog closes only if OnOK agrees. After a refused path it stays open for a correction.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Item<QPushButton>(IDC_BROWSE), &QPushButton::clicked, this, [this] { OnBrowse(); });
    // clicked comes from the user's action and not from setChecked, so the initialisation below
    // does not trigger it and has to call EnableControls itself.
    for (int id : {IDC_ENABLED, IDC_ONE_OUT_OF, IDC_MAX_RATE, IDC_THROUGHPUT, IDC_NO_THROTTLE})
        connect(qobject_cast<QAbstractButton*>(GetDlgItem(id)), &QAbstractButton::clicked, this,
                [this] { EnableControls(); });
    // Connected after the list is filled: the first addItem moves the current index from -1 to 0,
    // which would run EnableControls before the other controls exist.
    connect(format, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { EnableControls(); });

    // Initialisation.
    const int positions[] = {0, 2, 1, 3}; // by format
    const std::int32_t f = saving_.GetFormat();
    // Stored format 1 selects position 2, the raw data, and format 2 selects position 1, TIFF. A
    // value outside 0 to 3 falls back to position 0, and so does 3 when the list has no video
    // entry, as position 3 is then not below the count of 3.
    format->setCurrentIndex(f >= 0 && f < 4 && positions[f] < format->count() ? positions[f] : 0);
    Item<QLineEdit>(IDC_ONE_OUT_OF_VALUE)->setText(QString::number(saving_.GetOneOutOf()));
    Item<QLineEdit>(IDC_MAX_RATE_VALUE)->setText(QString::number(saving_.GetMaxRate()));
    Item<QLineEdit>(IDC_THROUGHPUT_VALUE)->setText(QString::number(saving_.GetAverageThroughput()));
    const std::int32_t option = saving_.GetThrottleOption();
    // An option other than the three tested selects "one out of", so one button is checked from
    // the start.
    Item<QRadioButton>(option == ThrottleMaxRate             ? IDC_MAX_RATE
                       : option == ThrottleAverageThroughput ? IDC_THROUGHPUT
                       : option == ThrottleNone              ? IDC_NO_THROTTLE
                                                             : IDC_ONE_OUT_OF)
        ->setChecked(true);
    Item<QLineEdit>(IDC_PATH)->setText(QString::fromStdString(saving_.GetSavePath()));
    Item<QCheckBox>(IDC_ENABLED)->setChecked(saving_.IsEnabled());
    Item<QLineEdit>(IDC_BITRATE)->setText(QString::number(saving_.GetVideoBitrate()));
    EnableControls();
}

// Derives every enabled state afresh from the switch, the radio buttons and the format list, so it
// can be called after any change and in any order.
void ImageSaveDlg::EnableControls() {
    const bool on = Item<QCheckBox>(IDC_ENABLED)->isChecked();
    for (int id : {IDC_PATH, IDC_LOCATION_GROUP, IDC_BROWSE, IDC_THROTTLE_GROUP, IDC_ONE_OUT_OF,
                   IDC_MAX_RATE, IDC_THROUGHPUT, IDC_NO_THROTTLE, IDC_ONE_OUT_OF_UNIT,
                   IDC_MAX_RATE_UNIT, IDC_THROUGHPUT_UNIT, IDC_FORMAT})
        GetDlgItem(id)->setEnabled(on);
    GetDlgItem(IDC_ONE_OUT_OF_VALUE)
        ->setEnabled(on && Item<QRadioButton>(IDC_ONE_OUT_OF)->isChecked());
    GetDlgItem(IDC_MAX_RATE_VALUE)->setEnabled(on && Item<QRadioButton>(IDC_MAX_RATE)->isChecked());
    GetDlgItem(IDC_THROUGHPUT_VALUE)
        ->setEnabled(on && Item<QRadioButton>(IDC_THROUGHPUT)->isChecked());
    // Position 3 is the MP4 entry. Without video support the list ends at 2 and the bitrate stays
    // disabled.
    GetDlgItem(IDC_BITRATE)->setEnabled(on && Item<QComboBox>(IDC_FORMAT)->currentIndex() == 3);
}

void ImageSaveDlg::OnBrowse() {
    std::string chosen;
    // A cancelled choice leaves the path as typed. A chosen folder goes only into the field and
    // reaches saving_ with OK.
    if (prompt().ChooseFolder(this, "Save images to folder", chosen))
        Item<QLineEdit>(IDC_PATH)->setText(QString::fromStdString(chosen));
}

// Stores all the values first and judges the path afterwards. A refused path therefore still
// leaves the other settings stored, but with saving switched off, and returns false to keep the
// dialog open.
bool ImageSaveDlg::OnOK() {
    saving_.SetOneOutOf(number(Item<QLineEdit>(IDC_ONE_OUT_OF_VALUE)));
    saving_.SetAverageThroughput(number(Item<QLineEdit>(IDC_THROUGHPUT_VALUE)));
    saving_.SetMaxRate(number(Item<QLineEdit>(IDC_MAX_RATE_VALUE)));
    // With no button checked, the stored option would stay as it was.
    if (Item<QRadioButton>(IDC_ONE_OUT_OF)->isChecked())
        saving_.SetThrottleOption(ThrottleOneOutOf);
    else if (Item<QRadioButton>(IDC_MAX_RATE)->isChecked())
        saving_.SetThrottleOption(ThrottleMaxRate);
    else if (Item<QRadioButton>(IDC_THROUGHPUT)->isChecked())
        saving_.SetThrottleOption(ThrottleAverageThroughput);
    else if (Item<QRadioButton>(IDC_NO_THROTTLE)->isChecked())
        saving_.SetThrottleOption(ThrottleNone);
    const QString path = Item<QLineEdit>(IDC_PATH)->text();
    saving_.SetSavePath(path.toStdString());
    const bool checked = Item<QCheckBox>(IDC_ENABLED)->isChecked();
    bool valid = true;
    // The path matters only while saving is switched on. With the switch off, an empty or unknown
    // folder is stored and accepted.
    if (checked) {
        if (path.isEmpty()) {
            prompt().MessageBox(this,
                                "Location to save images is empty.  Please insert a valid path.",
                                "Error", IPrompt::Error, IPrompt::Ok);
            valid = false;
        } else if (!QDir(path).exists()) {
            // QDir looks for a directory, so a path that names an ordinary file is refused here
            // too.
            prompt().MessageBox(this,
                                "The path \"" + path.toStdString() +
                                    "\" does not exist.  Please insert a valid path.",
                                "Error", IPrompt::Error, IPrompt::Ok);
            valid = false;
        }
    }
    saving_.SetEnabled(checked && valid);
    const int position = Item<QComboBox>(IDC_FORMAT)->currentIndex();
    // The range test covers the -1 that a combo box reports when nothing is selected.
    saving_.SetFormat(position >= 0 && position < 4 ? kFormatOfPosition[position] : FormatBMP);
    saving_.SetVideoBitrate(number(Item<QLineEdit>(IDC_BITRATE)));
    if (!valid)
        return false;
    // Reached only by an accepted OK, after the new format, path and bitrate are stored, and also
    // when saving has just been switched off.
    saving_.CloseVideo();
    return true;
}

} // namespace tavrin
