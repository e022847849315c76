// The Device Properties dialog: the entry's read-only fields and one button per action, each
// enabled as the entry's capabilities allow and opening its own dialog or program.
#include "klxfinder/action_dialog.h"

#include "klxfinder/device_view.h"
#include "klxfinder/ip_dialog.h"
#include "klxfinder/update_dialog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using klxfinder::PromptIcon;

// Presents one found box and carries out what the user picks for it. The row text and the allowed
// actions are worked out once, here, so the buttons do not follow later changes of the entry.
// Change IP, the remote display, the browser and the update run from their handlers while this
// dialog stays open. Reset differs: its handler only records the confirmation and closes, and the
// main dialog then sends the reset and clears its list.
CActionDlg::CActionDlg(boxfinder::iKLXBox& entry, klxfinder::ActionContext context, QWidget* parent)
    : QDialog(parent), entry_(entry), context_(context) {
    setWindowTitle("Device Properties");
    const klxfinder::DeviceRow row = klxfinder::RowOf(entry);
    auto* form = new QFormLayout;
    // Fills one form row and registers the edit under its template id, which is how GetDlgItem
    // finds it.
    const auto field = [&](int id, const char* label, const std::string& text) {
        auto* edit = new QLineEdit(QString::fromStdString(text));
        edit->setReadOnly(true);
        edit->setMinimumWidth(260);
        form->addRow(label, edit);
        controls_[id] = edit;
    };
    field(kIpAddress, "IP Address:", row.address);
    field(kDescription, "Description:", row.description);
    field(kMacAddress, "MAC Address:", row.mac);

    // A null remote display counts as no archive, which keeps the TCP display button disabled even
    // for a box that has the capability.
    const bool archive = context_.remote_display && context_.remote_display->available();
    const klxfinder::DeviceActions can = klxfinder::ActionsOf(entry, archive);
    auto* grid = new QGridLayout;
    grid->addWidget(AddButton(kChangeIp, "Change &IP", can.change_ip, &CActionDlg::OnChangeIp), 0,
                    0);
    grid->addWidget(AddButton(kReset, "&Reset Device", can.reset, &CActionDlg::OnReset), 0, 1);
    grid->addWidget(
        AddButton(kTcpDisplay, "Open &TCP Display", can.tcp_display, &CActionDlg::OnTcpDisplay), 1,
        0);
    grid->addWidget(
        AddButton(kWebBrowser, "Open &Web Browser", can.web_browser, &CActionDlg::OnWebBrowser), 1,
        1);
    grid->addWidget(AddButton(kFirmwareUpdate, "Firmware &Update", can.firmware_update,
                              &CActionDlg::OnFirmwareUpdate),
                    2, 0);
    auto* close = new QPushButton("&Close");
    connect(close, &QPushButton::clicked, this, &CActionDlg::reject);
    controls_[kClose] = close;
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(grid);
    layout->addLayout(bottom);
}

// An action the box lacks is disabled, not left out, so the grid keeps its layout and each id
// still finds its button.
QPushButton* CActionDlg::AddButton(int id, const char* text, bool enabled,
                                   void (CActionDlg::*handler)()) {
    auto* button = new QPushButton(text);
    button->setEnabled(enabled);
    connect(button, &QPushButton::clicked, this, handler);
    controls_[id] = button;
    return button;
}

// Answering No leaves the dialog open with nothing recorded.
void CActionDlg::OnReset() {
    if (!context_.prompts->AskYesNo(this, "Really reset device?"))
        return;
    reset_confirmed_ = true;
    accept();
}

void CActionDlg::OnChangeIp() {
    CIpDlg dialog(entry_.address, entry_.capabilities, entry_.netmask, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A failed send has told its own message; the reminder only follows a sent request.
    if (entry_.ChangeIP(dialog.EnteredAddress(), dialog.EnteredNetmask()))
        context_.prompts->Message(this, "Reset the device to use the new IP-Address.",
                                  PromptIcon::information);
}

// The null test must come first, as launch() is called through that pointer.
void CActionDlg::OnTcpDisplay() {
    if (context_.remote_display == nullptr ||
        !context_.remote_display->launch(context_.settings->java_launcher(), entry_.address))
        context_.prompts->Message(this, "Error CreateProcess()", PromptIcon::none);
}

void CActionDlg::OnWebBrowser() {
    klxfinder::open_web_page(context_.settings->web_opener(), entry_.address);
}

// The update dialog takes the prompts by reference, so the context's pointer must not be null
// here.
void CActionDlg::OnFirmwareUpdate() {
    // The dialog's session closes its connection when the dialog goes.
    KLXUpdateDlg dialog(entry_.address, entry_.update_port, *context_.prompts,
                        context_.update_timeouts, this);
    dialog.exec();
}
