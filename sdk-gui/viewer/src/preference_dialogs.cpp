/*
 * Builds the viewer's two preference dialogs, fills them from a settings object the caller owns,
 * and copies the controls back only when Apply is pressed, so Cancel leaves the settings as they
 * were. The image dialog then writes the settings to disk and resizes itself whenever the chosen
 * folder changes. The stream dialog edits a second borrowed object, the stream configuration,
 * which has to be handed over after construction before its time-outs can be applied. Both share
 * the window flags, the button row and a validator that stops too large numbers at the keystroke.
 */
#include "preference_dialogs.h"

#include "viewer_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vzviewer {

// CustomizeWindowHint turns off the platform's default title bar hints, so just the ones named
// here remain.
Qt::WindowFlags toolDialogFlags() {
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
           Qt::WindowCloseButtonHint;
}

namespace {

// The top margin leaves room for the title, which is placed from the margin's edge and so sits on
// the border line.
const char* kGroupStyle = "QGroupBox {  border: 1px solid gray; margin-top: 0.5em; }   "
                          "QGroupBox::title{  subcontrol-origin: margin;  left: 10px; padding: 0 "
                          "3px 0 3px;  }";

// What the stream dialog says of the camera's stream (VZStreamChannelConfig::channelFlag2).
QString receivingText(bool packetSocket) {
    return packetSocket ? "Images are received through a packet socket."
                        : "Images are received through a UDP socket: this program may not open "
                          "packet sockets.";
}

// Integers up to `top`: a number above it is refused while typing, not only on leaving the field.
// Digits only, as the fields are read: a group separator ("1.000" on a German desktop) is not
// taken, where it would pass the check and then read as no number.
class BoundedIntValidator : public QIntValidator {
public:
    BoundedIntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {
        // Even the C locale accepts "1,000" when parsing unless group separators are rejected,
        // while QString::toInt reads that text as 0.
        QLocale digits = QLocale::c();
        digits.setNumberOptions(QLocale::RejectGroupSeparator);
        setLocale(digits);
    }
    State validate(QString& input, int& pos) const override {
        const State state = QIntValidator::validate(input, pos);
        bool ok = false;
        // QIntValidator may call a number above the top merely Intermediate, which a line edit
        // lets stand. With a top of 1000, "999" keeps the base verdict, but "2000" turns Invalid
        // and its last digit is not taken. Empty or unparsable text also keeps the base verdict.
        const qlonglong value = input.toLongLong(&ok);
        return ok && value > top() ? Invalid : state;
    }
};

// The row has no parent yet; the caller's addLayout takes ownership. The stretches on both sides
// keep the buttons centred.
QHBoxLayout* buttonRow(QPushButton* a, QPushButton* b) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(a, 0, Qt::AlignCenter);
    row->addWidget(b, 0, Qt::AlignCenter);
    row->addStretch();
    return row;
}

} // namespace

// Keeps the settings pointer without owning it, so the object must outlive the dialog. The folder
// is copied into currentPath_, where a new choice waits for Apply.
ImagePreferencesDialog::ImagePreferencesDialog(ViewerSettings* settings, QWidget* parent,
                                               ViewerPrompts* prompts)
    : QDialog(parent, toolDialogFlags()), settings_(settings),
      prompts_(prompts ? prompts : &standardPrompts()), currentPath_(settings->Image_Directory) {
    auto* layout = new QVBoxLayout(this);
    saving_ = new QCheckBox("Enable Image Saving");
    layout->addWidget(saving_);

    directoryGroup_ = new QGroupBox("Save Image Directory");
    auto* dirRow = new QHBoxLayout(directoryGroup_);
    directory_ = new QLineEdit(currentPath_);
    directory_->setReadOnly(true);
    auto* browse = new QPushButton("...");
    browse->setFixedWidth(50);
    dirRow->addWidget(directory_);
    dirRow->addWidget(browse);
    layout->addWidget(directoryGroup_);

    formatGroup_ = new QGroupBox("Format");
    auto* formatRow = new QHBoxLayout(formatGroup_);
    format_ = new QComboBox;
    format_->addItems({"Raw binary data", "BMP", "PNG"});
    formatRow->addWidget(format_);
    layout->addWidget(formatGroup_);

    auto* display = new QGroupBox("Display options");
    auto* displayRows = new QVBoxLayout(display);
    wheelDown_ = new QCheckBox("ZoomIn Wheel Down");
    corrupted_ = new QCheckBox("Display Corrupted Frames");
    lostFrames_ = new QCheckBox("Show Lost Frames");
    allImages_ = new QCheckBox("Show All Images");
    for (QCheckBox* box : {wheelDown_, corrupted_, lostFrames_, allImages_})
        displayRows->addWidget(box, 0, Qt::AlignLeft);
    auto* rateRow = new QFormLayout;
    frameRate_ = new QLineEdit;
    frameRate_->setValidator(new BoundedIntValidator(1, 1000, frameRate_));
    rateRow->addRow("Frame rate :", frameRate_);
    displayRows->addLayout(rateRow);
    layout->addWidget(display);

    apply_ = new QPushButton("Apply preferences");
    cancel_ = new QPushButton("Cancel");
    layout->addLayout(buttonRow(apply_, cancel_));

    // Styled before fitToFolder measures, because borders and margins change the size hints.
    for (QGroupBox* g : {directoryGroup_, formatGroup_, display})
        g->setStyleSheet(kGroupStyle);

    saving_->setChecked(settings->Enable_Saving);
    wheelDown_->setChecked(settings->Zoom_WheelDown);
    corrupted_->setChecked(settings->Enable_Corrupted_Frames);
    lostFrames_->setChecked(settings->Show_LostFrames);
    allImages_->setChecked(settings->Show_AllImages);
    frameRate_->setText(QString::number(settings->FPS));

    // The boxes are connected through clicked, which setChecked does not emit, so the dependent
    // controls are brought in step by hand here and below.
    enableSaving(settings->Enable_Saving);
    // File types are stored from 1 and combo entries count from 0: type 2 selects entry 1, BMP.
    format_->setCurrentIndex(settings->File_Type - 1); // no entry for an unknown type
    enableShowImages(settings->Show_AllImages);

    fitToFolder();
    setWindowTitle("Image Preferences");
    setObjectName("ImagePreferencesDialog");

    connect(saving_, &QCheckBox::clicked, this, &ImagePreferencesDialog::enableSaving);
    connect(allImages_, &QCheckBox::clicked, this, &ImagePreferencesDialog::enableShowImages);
    connect(browse, &QPushButton::clicked, this, &ImagePreferencesDialog::selectFolder);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    connect(apply_, &QPushButton::clicked, this, &ImagePreferencesDialog::onSetPreferences);
}

// Greys the two groups out only; Apply still stores their folder and format.
void ImagePreferencesDialog::enableSaving(bool checked) {
    directoryGroup_->setEnabled(checked);
    formatGroup_->setEnabled(checked);
}

// The render worker keeps no minimum interval when it shows all images, so the rate has no effect
// then. Otherwise a limit of 25 gives 1000 / 25 = 40 ms between images.
void ImagePreferencesDialog::enableShowImages(bool checked) {
    frameRate_->setEnabled(!checked);
}

// An empty result keeps the current folder. A new one reaches the settings only through
// onSetPreferences.
void ImagePreferencesDialog::selectFolder() {
    const QString chosen = prompts_->selectFolder(this);
    if (chosen.isEmpty())
        return;
    currentPath_ = chosen;
    directory_->setText(chosen);
    fitToFolder();
}

void ImagePreferencesDialog::fitToFolder() {
    // The field's own hint holds 17 'x' inside its frame and margins: the path takes their place,
    // with the cursor's pixel after it.
    const QFontMetrics fm = directory_->fontMetrics();
    // With a hint of 150 pixels and an 'x' of 7, the frame and margins take 150 - 119 = 31; a path
    // 300 wide then needs 31 + 300 + 1 = 332.
    const int whole = directory_->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) +
                      fm.horizontalAdvance(directory_->text()) + 1;
    // The hints are read at once: the group's cached size goes with the field's width.
    const auto setFieldWidth = [this](int width) {
        directory_->setMinimumWidth(width);
        directoryGroup_->updateGeometry();
    };
    // Drops the minimum left by an earlier folder, which would otherwise count into the dialog's
    // hint and distort the space measured beside the field.
    setFieldWidth(0);
    const int besideField = sizeHint().width() - directory_->sizeHint().width();
    const int room = screen()->availableGeometry().width() - besideField;
    // On a screen with 1920 usable pixels and 100 beside the field, the path may take up to 1820;
    // a longer one is cut off and scrolls in the field.
    setFieldWidth(std::max(0, std::min(whole, room)));
    // Worked out anew each time, so the dialog also shrinks again after a shorter path, down to
    // 400 by 460.
    setFixedSize(QSize(400, 460).expandedTo(sizeHint())); // never cutting a control
}

void ImagePreferencesDialog::onSetPreferences() {
    settings_->Enable_Saving = saving_->isChecked();
    // No entry chosen (an unknown stored type) keeps the stored type.
    if (format_->currentIndex() >= 0)
        settings_->File_Type = format_->currentIndex() + 1;
    settings_->Image_Directory = currentPath_;
    settings_->Zoom_WheelDown = wheelDown_->isChecked();
    settings_->Show_AllImages = allImages_->isChecked();
    settings_->Enable_Corrupted_Frames = corrupted_->isChecked();
    settings_->Show_LostFrames = lostFrames_->isChecked();
    // Typed values stay within 1000 and so fit 16 bits. An emptied field reads as 0.
    settings_->FPS = static_cast<std::uint16_t>(frameRate_->text().toInt());
    // write() returns the error text, empty on success. After a failure the new values still hold
    // in memory and the dialog closes all the same.
    if (const QString failed = settings_->write(); !failed.isEmpty())
        prompts_->critical(this, windowTitle(), failed);
    close();
}

StreamPreferencesDialog::StreamPreferencesDialog(ViewerSettings* settings, QWidget* parent)
    : QDialog(parent, toolDialogFlags()), settings_(settings) {
    auto* layout = new QVBoxLayout(this);
    showTimeout_ = new QCheckBox("Show Image Timeout");
    showTimeout_->setChecked(settings->Show_ImageTimeout);
    layout->addWidget(showTimeout_);
    auto* form = new QFormLayout;
    // Placeholder figures, replaced when setStreamChannelConfig supplies the real ones.
    imageTimeout_ = new QLineEdit("1000");
    packetTimeout_ = new QLineEdit("1000");
    for (QLineEdit* e : {imageTimeout_, packetTimeout_})
        e->setValidator(new BoundedIntValidator(0, 5000, e));
    form->addRow("Image timeout (ms) :", imageTimeout_);
    form->addRow("Stream channel packet timeout (ms) :", packetTimeout_);
    layout->addLayout(form);
    receiving_ = new QLabel;
    receiving_->setWordWrap(true);
    layout->addWidget(receiving_);
    apply_ = new QPushButton("Apply preferences");
    cancel_ = new QPushButton("Cancel");
    layout->addLayout(buttonRow(apply_, cancel_));
    // Sized for the longer of the two texts the label can show.
    receiving_->setText(receivingText(false));
    setFixedSize(QSize(400, 300).expandedTo(sizeHint()));
    setWindowTitle("Stream Preferences");
    setObjectName("StreamPreferencesDialog");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &StreamPreferencesDialog::onSetPreferences);
}

// The configuration must not be null, and it is borrowed: onSetPreferences writes through this
// pointer later, so it has to stay alive until then or be replaced by another call.
void StreamPreferencesDialog::setStreamChannelConfig(VZStreamChannelConfig* config) {
    config_ = config;
    imageTimeout_->setText(QString::number(config->imageTimeoutMs));
    packetTimeout_->setText(QString::number(config->packetTimeoutMs));
    receiving_->setText(receivingText(config->channelFlag2));
}

void StreamPreferencesDialog::onSetPreferences() {
    // Without a configuration only the report switch is stored.
    if (config_ != nullptr) {
        bool ok = false;
        const uint image = imageTimeout_->text().toUInt(&ok);
        // A field that does not parse, such as an empty one, leaves its time-out unchanged, and
        // each field is judged by itself: an empty image field with "2000" for packets changes the
        // packet time-out alone.
        if (ok)
            config_->imageTimeoutMs = image;
        const uint packet = packetTimeout_->text().toUInt(&ok);
        if (ok)
            config_->packetTimeoutMs = packet;
    }
    // Changes the shared settings in memory; unlike the image dialog, nothing is written to disk
    // here.
    settings_->Show_ImageTimeout = showTimeout_->isChecked();
    accept();
}

} // namespace vzviewer
