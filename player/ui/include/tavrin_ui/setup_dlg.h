// "Setup": the player's role and the GigE Vision stream destination.
#pragma once

#include "tavrin/setup.h"
#include "tavrin_ui/dialog.h"

class QLineEdit;

namespace tavrin {

class SetupDlg : public TavrinDialog {
public:
    enum {
        IDD = 140,
        IDC_ROLE_CTRLDATA = 1067,
        IDC_ROLE_CTRL = 1068,
        IDC_ROLE_DATA = 1070,
        IDC_UNICAST_AUTO = 1086,
        IDC_UNICAST_SPECIFIC = 1087,
        IDC_SPECIFIC_PORT_LABEL = 1092,
        IDC_SPECIFIC_PORT = 1094,
        IDC_UNICAST_OTHER = 1088,
        IDC_UNICAST_IP_LABEL = 1081,
        IDC_UNICAST_IP = 1212,
        IDC_UNICAST_PORT_LABEL = 1083,
        IDC_UNICAST_PORT = 1085,
        IDC_MULTICAST = 1089,
        IDC_MULTICAST_IP_LABEL = 1079,
        IDC_MULTICAST_IP = 1066,
        IDC_MULTICAST_PORT_LABEL = 1080,
        IDC_MULTICAST_PORT = 1076,
        IDC_CHANNEL_LABEL = 1186,
        IDC_CHANNEL = 1176,
        IDOK = 1,
        IDCANCEL = 2,
    };

    SetupDlg(Setup& setup, QWidget* parent = nullptr, IPrompt* prompt = nullptr);

    void EnableControls();
    // Stores the fields; false (and the dialog stays open) after an error message.
    bool OnOK();

    // An IP address control's text as the four bytes it shows ("" when it shows none).
    static QString AddressText(const std::string& dotted);
    static std::string AddressOf(const QString& text);

private:
    std::int32_t CheckedRole() const;
    std::int32_t CheckedDestination() const;
    void CheckDestination(std::int32_t destination);
    Setup& setup_;
};

} // namespace tavrin
