// The action command window: its fields over the command object, the send, and each
// acknowledgement listed with its status text.
#include "tavrin_app/action_command_dlg.h"

#include "tavrin_app/hex_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tavrin {

namespace {
enum : int {
    kSend = 1057,
    kScheduled = 1105,
    kRequestAcks = 1110,
    kDeviceKey = 1178,
    kGroupMask = 1182,
    kGroupKey = 1183,
    kScheduledTime = 1185,
    kAcknowledgements = 1190,
    kTimeLabel = 1191,
    kInterfaces = 1192,
};
} // namespace

// PvActionAckStatusUnknown, which OnSend presets before each query, falls into the default branch
// with any unlisted value. The result is therefore never null and can go straight into a %s
// format.
const char* AckStatusText(PvActionAckStatus status) {
    switch (status) {
    case PvActionAckStatusOK:
        return "OK";
    case PvActionAckStatusLate:
        return "Late";
    case PvActionAckStatusOverflow:
        return "Overflow";
    case PvActionAckStatusNoRefTime:
        return "No ref time";
    default:
        return "Unknown";
    }
}

// InitWindow must stay the last call: it writes into the controls made here and ends in
// EnableRule, which reads the list, the check box and the Send button.
ActionCommandDlg::ActionCommandDlg(QWidget* parent)
    : TavrinDialog(parent, "GigE Vision Action Command", 328, 256, nullptr) {
    Add(new QGroupBox("Local Interfaces", this), -1, 7, 4, 314, 71);
    interfaces_ = Add(new QListWidget(this), kInterfaces, 15, 17, 298, 51);
    Add(new QGroupBox("Action command", this), -1, 7, 76, 314, 64);
    Add(new QLabel("Device Key", this), -1, 14, 90, 50, 8);
    Add(new QLabel("Group Key", this), -1, 14, 105, 50, 8);
    Add(new QLabel("Group Mask", this), -1, 14, 121, 50, 8);
    device_key_ = Add(new CHexEdit(this), kDeviceKey, 66, 88, 68, 12);
    group_key_ = Add(new CHexEdit(this), kGroupKey, 66, 103, 68, 12);
    group_mask_ = Add(new CHexEdit(this), kGroupMask, 66, 119, 68, 12);
    acks_ = Add(new QCheckBox("Request Acknowledgements", this), kRequestAcks, 156, 91, 133, 10);
    scheduled_ = Add(new QCheckBox("Scheduled", this), kScheduled, 156, 105, 133, 10);
    time_label_ = Add(new QLabel("Scheduled Time", this), kTimeLabel, 165, 120, 57, 8);
    time_ = Add(new CHexEdit(this), kScheduledTime, 238, 119, 76, 12);
    send_ = Add(new QPushButton("Send", this), kSend, 7, 144, 314, 18);
    Add(new QGroupBox("Acknowledgements", this), -1, 7, 169, 314, 80);
    acknowledgements_ = Add(new QListWidget(this), kAcknowledgements, 14, 182, 300, 59);
    // A push button in a QDialog is auto-default unless told otherwise, so Enter pressed in one of
    // the key fields could otherwise trigger a send.
    send_->setAutoDefault(false);

    connect(send_, &QPushButton::clicked, this, &ActionCommandDlg::OnSend);
    // clicked comes only from the user, not from setChecked, which is why InitWindow has to call
    // EnableRule itself.
    connect(scheduled_, &QCheckBox::clicked, this, &ActionCommandDlg::EnableRule);
    connect(interfaces_, &QListWidget::itemChanged, this, &ActionCommandDlg::EnableRule);
    InitWindow();
}

// Loads the controls from the command object. Row i of the list stands for interface i, and OnSend
// writes the ticks back by that same index, so the rows must not be sorted or filtered.
void ActionCommandDlg::InitWindow() {
    // Changing the flags or check state of an item already in the list emits itemChanged, which
    // would run EnableRule on a half-filled list. The blocker lasts until the function returns.
    const QSignalBlocker quiet(interfaces_);
    interfaces_->clear();
    for (std::uint32_t i = 0; i < command_.GetInterfaceCount(); ++i) {
        PvString description, ip;
        bool enabled = false;
        command_.GetInterfaceDescription(i, description);
        command_.GetInterfaceIPAddress(i, ip);
        command_.GetInterfaceEnabled(i, enabled);
        // Giving the list as parent appends the item and makes the list its owner, so clear()
        // above deletes the old rows.
        auto* item = new QListWidgetItem(
            QString::asprintf("%s, %s", description.GetAscii(), ip.GetAscii()), interfaces_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    }
    device_key_->SetValue32(command_.GetDeviceKey(), true);
    group_key_->SetValue32(command_.GetGroupKey(), true);
    group_mask_->SetValue32(command_.GetGroupMask(), true);
    time_->SetValue64(command_.GetScheduledTime());
    // A stored time of 0 counts as not scheduled; any other value ticks the box and opens the time
    // field.
    const bool timed = command_.GetScheduledTime() != 0;
    time_->setEnabled(timed);
    time_label_->setEnabled(timed);
    scheduled_->setChecked(timed);
    // The acknowledgement box is not read from the command; it starts ticked whenever the fields
    // are loaded.
    acks_->setChecked(true);
    EnableRule();
}

// Send needs at least one ticked interface, so an empty list leaves it disabled. The time field
// keeps its value while disabled.
void ActionCommandDlg::EnableRule() {
    time_->setEnabled(scheduled_->isChecked());
    time_label_->setEnabled(scheduled_->isChecked());
    bool any = false;
    for (int i = 0; i < interfaces_->count(); ++i)
        any = any || interfaces_->item(i)->checkState() == Qt::Checked;
    send_->setEnabled(any);
}

void ActionCommandDlg::OnSend() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    acknowledgements_->clear();
    command_.SetDeviceKey(device_key_->GetValue32());
    command_.SetGroupKey(group_key_->GetValue32());
    command_.SetGroupMask(group_mask_->GetValue32());
    command_.SetScheduledTimeEnabled(scheduled_->isChecked());
    // The time is handed over even when the box is clear; the flag set just before says whether it
    // is scheduled.
    command_.SetScheduledTime(time_->GetValue64());
    // Unticked rows are written too, otherwise an interface chosen for an earlier send would stay
    // enabled in the command.
    for (int i = 0; i < interfaces_->count(); ++i)
        command_.SetInterfaceEnabled(static_cast<std::uint32_t>(i),
                                     interfaces_->item(i)->checkState() == Qt::Checked);
    // The list was cleared at the start, so after a failed send it stays empty instead of showing
    // the answers to an earlier command.
    if (command_.Send(1000, 0, acks_->isChecked()).IsOK()) {
        for (std::uint32_t i = 0; i < command_.GetAcknowledgementCount(); ++i) {
            PvActionAckStatus status = PvActionAckStatusUnknown;
            PvString ip;
            command_.GetAcknowledgementStatus(i, status);
            command_.GetAcknowledgementIPAddress(i, ip);
            acknowledgements_->addItem(
                QString::asprintf("[ %s ] from %s", AckStatusText(status), ip.GetAscii()));
        }
    }
    // Override cursors are stacked in Qt, so each set needs its restore; a return added above this
    // line would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
}

// QDialog routes Escape here. Hiding without the base call keeps the window and its field contents
// and emits no finished or rejected signal.
void ActionCommandDlg::reject() {
    hide();
}

} // namespace tavrin
