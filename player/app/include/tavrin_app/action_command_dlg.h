// The modeless "GigE Vision Action Command" window: sends an action command on the chosen local
// interfaces and lists the acknowledgements that come back. The keys, mask, scheduled time and
// interface choice live in the PvActionCommand, so they come back when the window is created
// again on the same object.
//
// GUI thread only; the window owns its PvActionCommand.
#pragma once

#include "tavrin_ui/dialog.h"
#include "vazi/action_command.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tavrin {

class CHexEdit;

// "OK", "Late", "Overflow", "No ref time"; "Unknown" for any other status.
const char* AckStatusText(PvActionAckStatus status);

class ActionCommandDlg : public TavrinDialog {
    Q_OBJECT
public:
    explicit ActionCommandDlg(QWidget* parent = nullptr);

    PvActionCommand& command() { return command_; }
    // Fills the window from the command (the window's creation).
    void InitWindow();
    void EnableRule();
    void OnSend();

    // Enter does nothing; Esc and the close box hide the window, keeping the object.
    void accept() override {}
    void reject() override;

private:
    PvActionCommand command_;
    CHexEdit *device_key_, *group_key_, *group_mask_, *time_;
    QCheckBox *acks_, *scheduled_;
    QLabel* time_label_;
    QPushButton* send_;
    QListWidget *acknowledgements_, *interfaces_;
};

} // namespace tavrin
