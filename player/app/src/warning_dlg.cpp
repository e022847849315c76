// The warning dialog and the unsaved-settings reminder, each with its "Don't show me this again"
// box, in the device's or the preferences' wording.
#include "tavrin_app/warning_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace tavrin {

namespace {
const char kDeviceMessage[] = "You have changed the configuration of your device, communication "
                              "parameters or stream parameters.";
const char kDeviceTitle[] = "Session Configuration Changed";
const char kPreferenceMessage[] =
    "You have changed application preferences for either application setup, image filtering, "
    "image saving, event monitor, GenApi browsers, buffer or display options.";
const char kPreferenceTitle[] = "Application Preferences Changed";

QPushButton* ok_button(TavrinDialog* d, QPushButton* b) {
    b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, d, &QDialog::accept);
    return b;
}
} // namespace

WarningDlg::WarningDlg(QWidget* parent) : TavrinDialog(parent, "Warning", 186, 93, nullptr) {
    text_ = Add(new QLabel("", this), 1187, 7, 7, 172, 35);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box_ = Add(new QCheckBox("", this), 1104, 7, 49, 172, 19);
    ok_button(this, Add(new QPushButton("OK", this), 1, 68, 72, 50, 14));
}

// The controls get their texts at once, not when the dialog opens: the room a wrapped text needs
// is given before the first show, when the texts set on opening would come too late for it.
void WarningDlg::SetMessage(const QString& text) {
    message_ = text;
    text_->setText(message_);
}

void WarningDlg::SetCheckBoxText(const QString& text) {
    check_box_text_ = text;
    box_->setText(check_box_text_);
}

void WarningDlg::showEvent(QShowEvent* event) {
    box_->setText(check_box_text_);
    text_->setText(message_);
    TavrinDialog::showEvent(event);
}

void WarningDlg::accept() {
    dont_show_again_ = box_->isChecked();
    TavrinDialog::accept();
}

PersistenceInfoDlg::PersistenceInfoDlg(QWidget* parent)
    : TavrinDialog(parent, kDeviceTitle, 293, 102, nullptr), message_(kDeviceMessage),
      title_(kDeviceTitle) {
    text_ = Add(new QLabel(message_, this), 1215, 7, 7, 282, 20);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box_ = Add(new QCheckBox("Don't show me this again", this), 1214, 7, 86, 93, 10);
    ok_button(this, Add(new QPushButton("OK", this), 1, 236, 81, 50, 14));
}

// As the warning's, the texts go to the controls at once, for the room they need.
void PersistenceInfoDlg::UseDeviceTexts() {
    message_ = kDeviceMessage;
    title_ = kDeviceTitle;
    text_->setText(message_);
}

void PersistenceInfoDlg::UsePreferenceTexts() {
    message_ = kPreferenceMessage;
    title_ = kPreferenceTitle;
    text_->setText(message_);
}

void PersistenceInfoDlg::showEvent(QShowEvent* event) {
    setWindowTitle(title_);
    text_->setText(message_);
    TavrinDialog::showEvent(event);
}

void PersistenceInfoDlg::accept() {
    dont_show_again_ = box_->isChecked();
    TavrinDialog::accept();
}

} // namespace tavrin
