// The new-address dialog: dotted fields that accept only address-like text, and OK enabled while
// both read as addresses.
#include "klxfinder/ip_dialog.h"

#include "klxfinder/device_view.h"

#include "boxfinder/box_entry.h"
#include "boxfinder/net_socket.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <arpa/inet.h>

// Asks for an address and, if the box's capabilities allow one, a subnet mask. Each edit runs
// UpdateOk, which enables OK only while Read can parse the fields. Accepting runs Read once more,
// this time into the members that hold the result. The constructor calls UpdateOk itself, because
// the address is filled in before the signals are connected.
CIpDlg::CIpDlg(uint32_t address, uint32_t capabilities, uint32_t netmask, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Enter new IP address");
    // Every part is optional so that half-typed text such as "192.168." can be entered. Ranges are
    // not checked here: "999" matches too.
    const QRegularExpression quad(R"(^(\d{1,3}\.){0,3}\d{0,3}$)");
    address_edit_ = new QLineEdit(QString::fromStdString(boxfinder::dotted_address(address)));
    mask_edit_ = new QLineEdit;
    for (QLineEdit* e : {address_edit_, mask_edit_})
        e->setValidator(new QRegularExpressionValidator(quad, e));
    const bool takes_mask = (capabilities & boxfinder::kHasNetmask) != 0;
    if (takes_mask && netmask != 0)
        mask_edit_->setText(QString::fromStdString(boxfinder::dotted_address(netmask)));
    mask_edit_->setEnabled(takes_mask);

    auto* form = new QFormLayout;
    auto* address_label = new QLabel("&IP Address:");
    address_label->setBuddy(address_edit_);
    auto* mask_label = new QLabel("&Subnet Mask:");
    mask_label->setBuddy(mask_edit_);
    form->addRow(address_label, address_edit_);
    form->addRow(mask_label, mask_edit_);

    ok_ = new QPushButton("&OK");
    ok_->setDefault(true);
    auto* cancel = new QPushButton("&Cancel");
    connect(ok_, &QPushButton::clicked, this, &CIpDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CIpDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    controls_ = {
        {kIpAddress, address_edit_}, {kSubnetMask, mask_edit_}, {kOk, ok_}, {kCancel, cancel}};
    for (QLineEdit* e : {address_edit_, mask_edit_})
        connect(e, &QLineEdit::textChanged, this, &CIpDlg::UpdateOk);
    UpdateOk();
}

// An empty or disabled mask field counts as valid and gives netmask 0. The outputs are meaningful
// only after true: address may already be written when the mask fails.
bool CIpDlg::Read(uint32_t& address, uint32_t& netmask) const {
    if (!klxfinder::ParseDottedAddress(address_edit_->text().toStdString(), address))
        return false;
    netmask = 0;
    if (!mask_edit_->isEnabled() || mask_edit_->text().isEmpty())
        return true;
    uint32_t mask = 0;
    if (!klxfinder::ParseDottedAddress(mask_edit_->text().toStdString(), mask))
        return false;
    // Only the mask goes through htonl; the address is handed out as parsed.
    netmask = htonl(mask);
    return true;
}

// Parses into locals, so typing leaves the stored result alone.
void CIpDlg::UpdateOk() {
    uint32_t a = 0, m = 0;
    ok_->setEnabled(Read(a, m));
}

void CIpDlg::accept() {
    if (!Read(address_, netmask_))
        return;
    QDialog::accept();
}
