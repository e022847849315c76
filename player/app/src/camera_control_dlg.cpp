// The camera control dialog: the bridge's protocol templates by display name, the camera file
// browsed for, power over the cable, and the choice applied on OK under a wait cursor.
#include "tavrin_app/camera_control_dlg.h"

#include "tavrin_app/prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tavrin {

namespace {
enum : int {
    kProtocol = 1169,
    kGenCP = 1170,
    kCameraFile = 1171,
    kManual = 1172,
    kPoCL = 1173,
    kExternalPower = 1174,
    kTemplateList = 1145,
    kPath = 1150,
    kBrowse = 1156,
    kPathLabel = 1184,
    kTemplateLabel = 1189,
    kManualText = 1218,
    kDontShow = 1219,
};

// Shows the wait cursor while it lives.
struct WaitCursor {
    // Qt stacks override cursors, so the destructor removes just the one pushed here, however the
    // scope is left.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// Drops up to two leading parts that end in '#' and turns the remaining marks into spaces:
// "A#B#C#D" becomes "B#C#D", then "C#D", then "C D". A text that starts with '#' loses no part,
// because the position must be above 0. The result can't be turned back into the template, so it
// serves for display only.
QString TemplateDisplayName(const QString& protocol_template) {
    QString text = protocol_template;
    for (int pass = 0; pass < 2; ++pass) {
        const int hash = text.indexOf('#');
        if (hash > 0)
            text.remove(0, hash + 1);
    }
    text.replace('#', ' ');
    return text;
}

// Null prompts fall back to the standard ones, for the base class and for this dialog alike. The
// signals are connected before the initial values are set, so EnableRule can already run while the
// template list fills; the controls it touches must exist by then.
CameraControlDlg::CameraControlDlg(CameraBridgeAccess& bridge, QWidget* parent,
                                   bool offer_camera_files, AppPrompts* prompts)
    : TavrinDialog(parent, "Camera Control", 300, 212,
                   prompts != nullptr ? prompts : &standardPrompts()),
      bridge_(bridge), prompts_(prompts != nullptr ? *prompts : standardPrompts()),
      offer_files_(offer_camera_files) {
    Add(new QGroupBox("Camera control", this), -1, 7, 7, 286, 128);
    protocol_ = Add(new QRadioButton(
                        "I have a CL Protocol library that can be used to control my camera", this),
                    kProtocol, 14, 19, 270, 10);
    template_label_ = Add(new QLabel("Template", this), kTemplateLabel, 26, 34, 40, 8);
    // As high as the row it is in (the template's drop-down height is the list's, not the box's).
    template_list_ = Add(new QComboBox(this), kTemplateList, 70, 32, 214, 14);
    gencp_ = Add(new QRadioButton("My camera is GenCP compliant", this), kGenCP, 14, 50, 270, 10);
    camera_file_ = Add(new QRadioButton("I have a Dozive Camera File for my camera", this),
                       kCameraFile, 14, 64, 270, 10);
    path_label_ = Add(new QLabel("Path", this), kPathLabel, 26, 80, 40, 8);
    path_ = Add(new QLineEdit(this), kPath, 70, 78, 190, 12);
    browse_ = Add(new QPushButton("...", this), kBrowse, 264, 78, 20, 12);
    manual_ = Add(new QRadioButton("I will manually configure how the camera is controlled", this),
                  kManual, 14, 96, 270, 10);
    manual_text_ = Add(
        new QLabel("The camera is not controlled now. Choose how to reach it later from the device "
                   "control settings.",
                   this),
        kManualText, 26, 108, 258, 24);
    manual_text_->setWordWrap(true);
    // Radio buttons with the same parent exclude one another by default. The two button groups
    // keep the control choice and the power choice independent; without them, picking a power
    // source would clear the way of control.
    auto* control_group = new QButtonGroup(this);
    for (QRadioButton* r : {protocol_, gencp_, camera_file_, manual_})
        control_group->addButton(r);

    Add(new QGroupBox("Power", this), -1, 7, 139, 286, 40);
    external_power_ = Add(new QRadioButton("My camera has an external power supply", this),
                          kExternalPower, 14, 151, 270, 10);
    pocl_ = Add(
        new QRadioButton("Power is provided by the frame grabber Camera Link cable (PoCL)", this),
        kPoCL, 14, 164, 270, 10);
    auto* power_group = new QButtonGroup(this);
    power_group->addButton(external_power_);
    power_group->addButton(pocl_);

    dont_show_ = Add(new QCheckBox("Don't show me this again", this), kDontShow, 7, 193, 120, 10);
    ok_ = Add(new QPushButton("OK", this), 1, 186, 191, 50, 14);
    ok_->setDefault(true);
    auto* cancel = Add(new QPushButton("Cancel", this), 2, 243, 191, 50, 14);
    connect(ok_, &QPushButton::clicked, this, &CameraControlDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CameraControlDlg::reject);
    connect(browse_, &QPushButton::clicked, this, &CameraControlDlg::OnBrowse);
    for (QRadioButton* r : {protocol_, gencp_, camera_file_, manual_})
        connect(r, &QRadioButton::clicked, this, &CameraControlDlg::EnableRule);
    // textChanged also fires for setText, so a path put in by OnBrowse updates the OK button just
    // as typing does.
    connect(path_, &QLineEdit::textChanged, this, &CameraControlDlg::EnableRule);
    connect(template_list_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CameraControlDlg::EnableRule);

    // Manual needs no further input, so OK is available as soon as the dialog opens.
    manual_->setChecked(true);
    (bridge_.IsPoCLEnabled() ? pocl_ : external_power_)->setChecked(true);
    // The combo box is filled in the order of templates_, which keeps the full protocol strings.
    // accept uses the row number to find the string behind the shortened name, so both must keep
    // the same order.
    if (bridge_.GetCLProtocolTemplates(templates_).IsOK()) {
        template_list_->clear();
        for (std::uint32_t i = 0; i < templates_.GetSize(); ++i)
            template_list_->addItem(
                TemplateDisplayName(QString::fromStdString(templates_.GetItem(i)->str())));
        if (template_list_->count() > 0)
            template_list_->setCurrentIndex(0);
    } else {
        // With no templates the combo box has no current row (index -1), and EnableRule then keeps
        // OK disabled for the protocol choice.
        templates_.Clear();
    }
    EnableRule();
}

// Derives the state of the controls from the current choice and can be run at any time. When
// camera files are not offered, that option and its path row are hidden as well as disabled.
void CameraControlDlg::EnableRule() {
    camera_file_->setVisible(offer_files_);
    camera_file_->setEnabled(offer_files_);
    for (QWidget* w : std::initializer_list<QWidget*>{path_label_, path_, browse_}) {
        w->setVisible(offer_files_);
        w->setEnabled(offer_files_ && camera_file_->isChecked());
    }
    template_label_->setEnabled(protocol_->isChecked());
    template_list_->setEnabled(protocol_->isChecked());
    manual_text_->setEnabled(manual_->isChecked());
    // OK requires that the chosen way has what it needs: a camera file needs a path, a protocol
    // needs a selected template, while GenCP and manual need nothing more. Choosing the camera
    // file with an empty path makes all four terms false.
    ok_->setEnabled((camera_file_->isChecked() && !path_->text().isEmpty()) ||
                    (protocol_->isChecked() && template_list_->currentIndex() >= 0) ||
                    gencp_->isChecked() || manual_->isChecked());
    pocl_->setEnabled(bridge_.IsPoCLSupported());
}

// A cancelled file prompt returns an empty path, and the one entered before is kept.
void CameraControlDlg::OnBrowse() {
    const QString path =
        prompts_.openFile(this, "Select Dozive Camera File",
                          QtFileFilter("Dozive Camera Files (*.yml)|*.yml|All files (*.*)|*.*||"));
    if (!path.isEmpty())
        path_->setText(path);
}

// Power is set first, then the chosen connection is made. The dialog closes only if that did not
// fail.
void CameraControlDlg::accept() {
    bridge_.SetPoCLEnabled(pocl_->isChecked());
    // The manual choice matches none of the branches below and makes no connection, so r keeps its
    // default value and must not count as a failure.
    PvResult r;
    {
        // The inner block ends before the error box opens, so the user gets the normal cursor back
        // for the message.
        const WaitCursor wait;
        if (protocol_->isChecked()) {
            // Without a selection the index is -1, which would turn into 4294967295 as an unsigned
            // number; it is raised to 0, and a null item ends as INVALID_PARAMETER.
            const PvString* t = templates_.GetItem(
                static_cast<std::uint32_t>(std::max(0, template_list_->currentIndex())));
            r = t != nullptr ? bridge_.ConnectCLProtocol(*t, PvString())
                             : PvResult(PvResult::Code::INVALID_PARAMETER);
        } else if (gencp_->isChecked()) {
            r = bridge_.ConnectGenCP(PvString());
        } else if (camera_file_->isChecked()) {
            // Repeats the rule of the OK button, since accept can also be called without a click
            // on it.
            r = path_->text().isEmpty()
                    ? PvResult(PvResult::Code::INVALID_PARAMETER)
                    : bridge_.ConnectDoziveCameraFile(PvString(path_->text().toStdString()));
        }
    }
    // Returning without the base call keeps the dialog open for another choice, and the "don't
    // show" answer is not taken over yet.
    if (r.IsFailure()) {
        prompts_.errorBox(this, r);
        return;
    }
    dont_show_again_ = dont_show_->isChecked();
    TavrinDialog::accept();
}

// The tick counts on Cancel too. It is stored before the base call ends the dialog, so whoever
// reacts to the closing reads the current answer.
void CameraControlDlg::reject() {
    dont_show_again_ = dont_show_->isChecked();
    TavrinDialog::reject();
}

} // namespace tavrin
