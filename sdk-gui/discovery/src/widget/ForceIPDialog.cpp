// The Force IP dialog: the adapter's settings shown read-only, and the camera's new settings sent
// on only with a dotted-quad IP address.
#include "ForceIPDialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <arpa/inet.h>

// Shows two four-line forms and hands the entered values on as a VZNetworkData. Positions 0 to 3
// of edits_ are the adapter's MAC, address, mask and gateway, 4 to 7 the camera's in the same
// order; setValues and OnConfigureIP copy by these positions. Set does not close the dialog, so
// that is up to the receiver of ConfigureIP.
ForceIPDialog::ForceIPDialog(QWidget* parent) : QDialog(parent) {
    for (auto& e : edits_)
        e = new QLineEdit(this);
    const QString labels[4] = {tr("MAC Address:"), tr("IP Address:"), tr("Subnet Mask:"),
                               tr("Default Gateway:")};
    auto* nic = new QGroupBox(tr("NIC Configuration"), this);
    auto* nicForm = new QFormLayout(nic);
    auto* device = new QGroupBox(tr("GigE Vision Device IP Configuration"), this);
    auto* deviceForm = new QFormLayout(device);
    for (int i = 0; i < 4; ++i) {
        nicForm->addRow(labels[i], edits_[static_cast<std::size_t>(i)]);
        edits_[static_cast<std::size_t>(i)]->setEnabled(false);
        deviceForm->addRow(labels[i], edits_[static_cast<std::size_t>(4 + i)]);
    }
    edits_[4]->setEnabled(false);
    // Under this mask text() leaves blanks out but keeps the dots, so an empty octet reads as in
    // 192.168..30.
    edits_[5]->setInputMask(QStringLiteral("000.000.000.000"));

    auto* set = new QPushButton(tr("Set"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(set, 0, Qt::AlignCenter);
    buttons->addWidget(cancel, 0, Qt::AlignCenter);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nic);
    layout->addWidget(device);
    layout->addLayout(buttons);
    connect(set, &QPushButton::clicked, this, &ForceIPDialog::OnConfigureIP);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    setFixedSize(300, 400);
    setWindowTitle(tr("Force IP"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
}

void ForceIPDialog::setValues(const VZNetworkData& data) {
    for (std::size_t i = 0; i < edits_.size(); ++i)
        edits_[i]->setText(QString::fromStdString(data.values[i]));
    // Cursor positions count the mask's dots: 0-2 digits, 3 dot, 4-6 digits, 7 dot, so 8 is the
    // start of the third octet.
    edits_[5]->setCursorPosition(8);
}

void ForceIPDialog::OnConfigureIP() {
    // ConfigureIP passes it by reference and it ends with this call, so a receiver must use or
    // copy it at once.
    VZNetworkData data;
    for (std::size_t i = 0; i < edits_.size(); ++i)
        data.values[i] = edits_[i]->text().toStdString();
    in_addr parsed{};
    if (inet_pton(AF_INET, data.values[5].c_str(), &parsed) == 1)
        emit ConfigureIP(data);
}
