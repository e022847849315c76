#pragma once
// "Device Properties": one entry's address, description and MAC address, and the actions its
// capabilities allow. A confirmed reset closes the dialog; the caller then resets the entry.
#include "klxfinder/finder_settings.h"
#include "klxfinder/launcher.h"
#include "klxfinder/prompts.h"

#include "boxfinder/box_entry.h"
#include "boxfinder/update_frame.h"

#include "klxfinder/dialog_controls.h"

#include <QDialog>

class QPushButton;

namespace klxfinder {

// What the actions need besides the entry; all outlive the dialog.
struct ActionContext {
    Prompts* prompts = nullptr;
    const FinderSettings* settings = nullptr;
    const RemoteDisplay* remote_display = nullptr;
    boxfinder::UpdateTimeouts update_timeouts;
};

} // namespace klxfinder

class CActionDlg : public QDialog, public klxfinder::DialogControls {
    Q_OBJECT
public:
    static constexpr int kIpAddress = 1001;
    static constexpr int kDescription = 1003;
    static constexpr int kMacAddress = 1009;
    static constexpr int kTcpDisplay = 1004;
    static constexpr int kChangeIp = 1005;
    static constexpr int kReset = 1006;
    static constexpr int kWebBrowser = 1007;
    static constexpr int kFirmwareUpdate = 1008;
    static constexpr int kClose = 2;

    CActionDlg(boxfinder::iKLXBox& entry, klxfinder::ActionContext context,
               QWidget* parent = nullptr);

    bool ResetConfirmed() const { return reset_confirmed_; }

    void OnReset();
    void OnChangeIp();
    void OnTcpDisplay();
    void OnWebBrowser();
    void OnFirmwareUpdate();

private:
    QPushButton* AddButton(int id, const char* text, bool enabled, void (CActionDlg::*handler)());

    boxfinder::iKLXBox& entry_;
    klxfinder::ActionContext context_;
    bool reset_confirmed_ = false;
};
