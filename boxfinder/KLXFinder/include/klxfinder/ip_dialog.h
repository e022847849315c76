#pragma once
// "Enter new IP address": the new address and, for boxes that take one, the netmask.
#include "klxfinder/dialog_controls.h"

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QPushButton;

class CIpDlg : public QDialog, public klxfinder::DialogControls {
    Q_OBJECT
public:
    static constexpr int kIpAddress = 1005;
    static constexpr int kSubnetMask = 1006;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    // `address` and `netmask` in network byte order; the mask field is enabled only with the
    // netmask capability.
    CIpDlg(uint32_t address, uint32_t capabilities, uint32_t netmask, QWidget* parent = nullptr);

    // The entered address in host byte order and netmask in network byte order (0: none).
    uint32_t EnteredAddress() const { return address_; }
    uint32_t EnteredNetmask() const { return netmask_; }

    void accept() override;

private:
    void UpdateOk();
    bool Read(uint32_t& address, uint32_t& netmask) const;

    QLineEdit* address_edit_ = nullptr;
    QLineEdit* mask_edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    uint32_t address_ = 0;
    uint32_t netmask_ = 0;
};
