// The Setup dialog: role and destination buttons, the addresses and ports they enable, and the
// values checked on OK.
#include "tavrin_ui/setup_dlg.h"

#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <cstdio>

namespace tavrin {

namespace {
// The index is the role number itself: CheckedRole returns it, OnOK stores it, and EnableControls
// adds it to EnableRoleCtrlData. Reordering the entries would change the meaning of stored roles.
const int kRoleIds[] = {SetupDlg::IDC_ROLE_CTRLDATA, SetupDlg::IDC_ROLE_CTRL,
                        SetupDlg::IDC_ROLE_DATA};
// Indexed by destination number in the same way, both when the stored destination is shown and
// when the checked one is read.
const int kDestinationIds[] = {SetupDlg::IDC_UNICAST_AUTO, SetupDlg::IDC_UNICAST_SPECIFIC,
                               SetupDlg::IDC_UNICAST_OTHER, SetupDlg::IDC_MULTICAST};

// "%i": optional blanks and sign, then digits (a leading 0x or 0 changes the base).
bool scan_int(const QString& text, long& value) {
    // "0x10" reads as 16 and "010" as 8, and text after the number is ignored. When nothing
    // matches, value keeps what it held, so callers must test the result first.
    const std::string s = text.toStdString();
    return std::sscanf(s.c_str(), "%li", &value) == 1;
}
} // namespace

QString SetupDlg::AddressText(const std::string& dotted) {
    int a = 0, b = 0, c = 0, d = 0;
    // Anything short of four numbers gives an empty text, which leaves the address field blank.
    if (std::sscanf(dotted.c_str(), "%i.%i.%i.%i", &a, &b, &c, &d) != 4)
        return QString();
    return QString("%1.%2.%3.%4")
        .arg(a & 0xFF, 3)
        .arg(b & 0xFF, 3)
        .arg(c & 0xFF, 3)
        .arg(d & 0xFF, 3);
}

// The way back from AddressText. It cannot fail: a missing, blank or unreadable field counts as 0,
// and fields after the fourth are ignored.
std::string SetupDlg::AddressOf(const QString& text) {
    const QStringList fields = text.split('.');
    std::uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        const int byte = i < fields.size() ? fields[i].trimmed().toInt() : 0;
        address = address << 8 | static_cast<std::uint32_t>(byte & 0xFF);
    }
    return FormatIPAddress(address);
}

SetupDlg::SetupDlg(Setup& setup, QWidget* parent, IPrompt* prompt)
    : TavrinDialog(parent, "Setup", 315, 216, prompt), setup_(setup) {
    Add(new QGroupBox("VZ Tavrin Role", this), -1, 7, 7, 301, 52);
    Add(new QRadioButton("Controller and data receiver", this), IDC_ROLE_CTRLDATA, 14, 19, 150, 10);
    Add(new QRadioButton("Controller", this), IDC_ROLE_CTRL, 14, 31, 150, 10);
    Add(new QRadioButton("Data receiver", this), IDC_ROLE_DATA, 14, 43, 150, 10);
    auto* destinations =
        Add(new QGroupBox("GigE Vision Stream Destination", this), -1, 7, 63, 301, 96);
    // The role buttons are the dialog's own; the destination buttons sit in their group box, so
    // each set is exclusive by itself.
    auto radio = [&](const char* text, int id, int y) {
        // y is given in dialog units from the top of the dialog. Taking off 63, the top of the
        // group, makes it relative to the parent, so 75 becomes 12.
        return Add(new QRadioButton(text, destinations), id, 7, y - 63, 140, 10);
    };
    radio("Unicast, automatic", IDC_UNICAST_AUTO, 75);
    radio("Unicast, specific local port", IDC_UNICAST_SPECIFIC, 89);
    radio("Unicast, other destination", IDC_UNICAST_OTHER, 111);
    radio("Multicast", IDC_MULTICAST, 133);
    auto field = [&](const char* label, int label_id, int id, int x, int y, int cx, bool ip) {
        auto* l = new QLabel(label, destinations);
        Add(l, label_id, x, y - 63, 40, 8);
        auto* e = new QLineEdit(destinations);
        // The mask leaves only digits to type between fixed dots. The validator for numbers still
        // lets a field be empty while editing, so OnOK has to parse the text again.
        if (ip)
            e->setInputMask("000.000.000.000");
        else
            e->setValidator(new QIntValidator(0, 0x7FFFFFFF, e));
        // The field is four units taller than its label and starts two higher, which centres both.
        // For y = 89 the label spans 26 to 34 and the field 24 to 36.
        Add(e, id, x + 42, y - 65, cx, 12);
    };
    field("Port", IDC_SPECIFIC_PORT_LABEL, IDC_SPECIFIC_PORT, 160, 89, 50, false);
    field("IP address", IDC_UNICAST_IP_LABEL, IDC_UNICAST_IP, 20, 123, 80, true);
    field("Port", IDC_UNICAST_PORT_LABEL, IDC_UNICAST_PORT, 160, 123, 50, false);
    field("IP address", IDC_MULTICAST_IP_LABEL, IDC_MULTICAST_IP, 20, 145, 80, true);
    field("Port", IDC_MULTICAST_PORT_LABEL, IDC_MULTICAST_PORT, 160, 145, 50, false);
    // Its row starts below the group's title, as the rows of the groups above do.
    auto* channel_group = Add(new QGroupBox("Stream Channel", this), -1, 7, 163, 301, 30);
    auto* channel_label = new QLabel("Default channel", channel_group);
    Add(channel_label, IDC_CHANNEL_LABEL, 14, 14, 60, 8);
    auto* channel = new QLineEdit(channel_group);
    channel->setValidator(new QIntValidator(0, 0x7FFFFFFF, channel));
    Add(channel, IDC_CHANNEL, 80, 12, 50, 12);
    auto* ok = Add(new QPushButton("OK", this), IDOK, 204, 197, 50, 14);
    auto* cancel = Add(new QPushButton("Cancel", this), IDCANCEL, 258, 197, 50, 14);
    ok->setDefault(true);
    // A false result from OnOK keeps the dialog open, with the user's entries still in the fields.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // clicked is not emitted by setChecked, so CheckDestination can set buttons from within
    // EnableControls without starting it again.
    for (int id : kRoleIds)
        connect(Item<QRadioButton>(id), &QRadioButton::clicked, this, [this] { EnableControls(); });
    for (int id : kDestinationIds)
        connect(Item<QRadioButton>(id), &QRadioButton::clicked, this, [this] { EnableControls(); });

    // Initialisation.
    const int role = setup_.GetRole();
    // An unknown role shows as controller and data receiver.
    Item<QRadioButton>(role == RoleCtrl   ? IDC_ROLE_CTRL
                       : role == RoleData ? IDC_ROLE_DATA
                                          : IDC_ROLE_CTRLDATA)
        ->setChecked(true);
    const int destination = setup_.GetDestination();
    // The range test guards the array index. A destination outside 0 to 3 shows as automatic
    // unicast.
    Item<QRadioButton>(destination >= 0 && destination <= 3 ? kDestinationIds[destination]
                                                            : IDC_UNICAST_AUTO)
        ->setChecked(true);
    Item<QLineEdit>(IDC_SPECIFIC_PORT)->setText(QString::number(setup_.GetSpecificPort()));
    Item<QLineEdit>(IDC_CHANNEL)->setText(QString::number(setup_.GetDefaultChannel()));
    Item<QLineEdit>(IDC_UNICAST_PORT)->setText(QString::number(setup_.GetUnicastPort()));
    Item<QLineEdit>(IDC_MULTICAST_PORT)->setText(QString::number(setup_.GetMulticastPort()));
    Item<QLineEdit>(IDC_UNICAST_IP)->setText(AddressText(setup_.GetUnicastIP().str()));
    Item<QLineEdit>(IDC_MULTICAST_IP)->setText(AddressText(setup_.GetMulticastIP().str()));
    // Setting the buttons above emitted no clicked signal, so the first enabled states are worked
    // out here.
    EnableControls();
}

// Returns the position in kRoleIds, which is the role number, or -1 if no button is checked.
std::int32_t SetupDlg::CheckedRole() const {
    for (int i = 0; i < 3; ++i)
        if (Item<QRadioButton>(kRoleIds[i])->isChecked())
            return i;
    return -1;
}

std::int32_t SetupDlg::CheckedDestination() const {
    for (int i = 0; i < 4; ++i)
        if (Item<QRadioButton>(kDestinationIds[i])->isChecked())
            return i;
    return -1;
}

void SetupDlg::CheckDestination(std::int32_t destination) {
    // Checking the wanted button is what clears the others, as Qt does not let the checked button
    // of an exclusive set be unchecked directly.
    for (int i = 0; i < 4; ++i)
        Item<QRadioButton>(kDestinationIds[i])->setChecked(i == destination);
}

// Setup decides what is allowed, and this method carries its answer to the controls. UpdateEnables
// must run first, because the IsControlEnabled queries below depend on it.
void SetupDlg::EnableControls() {
    const std::int32_t role = CheckedRole();
    std::int32_t destination = CheckedDestination();
    setup_.UpdateEnables(role, destination);
    // The destination held after UpdateEnables goes back to the buttons and also selects the
    // fields below, so both follow the same value.
    CheckDestination(destination);
    // Adding i relies on the role members of SetupControl being consecutive and in the order of
    // kRoleIds. The destinations below need the same of kDestinationIds.
    for (int i = 0; i < 3; ++i)
        GetDlgItem(kRoleIds[i])
            ->setEnabled(setup_.IsControlEnabled(SetupControl(EnableRoleCtrlData + i)));
    for (int i = 0; i < 4; ++i)
        GetDlgItem(kDestinationIds[i])
            ->setEnabled(setup_.IsControlEnabled(SetupControl(EnableUnicastAuto + i)));
    const bool channel = setup_.IsControlEnabled(EnableDefaultChannel);
    GetDlgItem(IDC_CHANNEL)->setEnabled(channel);
    GetDlgItem(IDC_CHANNEL_LABEL)->setEnabled(channel);
    // A field opens only if its destination is both selected and permitted. At most one of the
    // three sets is therefore open, and none for automatic unicast.
    const bool specific =
        destination == DestinationUnicastSpecific && setup_.IsControlEnabled(EnableUnicastSpecific);
    // Each label is greyed with its field.
    for (int id : {IDC_SPECIFIC_PORT, IDC_SPECIFIC_PORT_LABEL})
        GetDlgItem(id)->setEnabled(specific);
    const bool other =
        destination == DestinationUnicastOther && setup_.IsControlEnabled(EnableUnicastOther);
    for (int id : {IDC_UNICAST_IP, IDC_UNICAST_IP_LABEL, IDC_UNICAST_PORT, IDC_UNICAST_PORT_LABEL})
        GetDlgItem(id)->setEnabled(other);
    const bool multicast =
        destination == DestinationMulticast && setup_.IsControlEnabled(EnableMulticast);
    for (int id :
         {IDC_MULTICAST_IP, IDC_MULTICAST_IP_LABEL, IDC_MULTICAST_PORT, IDC_MULTICAST_PORT_LABEL})
        GetDlgItem(id)->setEnabled(multicast);
}

bool SetupDlg::OnOK() {
    // With editing not allowed, OK closes the dialog like any other but stores nothing.
    if (!setup_.IsEditingAllowed())
        return true;
    // Returns false so that a check can report and leave OnOK in one statement.
    auto fail = [&](const char* text) {
        prompt().MessageBox(this, text, "Tavrin", IPrompt::Information, IPrompt::Ok);
        return false;
    };
    // Values are stored as they are read, from here downwards. A check that fails ends the method
    // there: what was stored before it stays, and the later values are not touched.
    setup_.SetRole(CheckedRole());
    setup_.SetDestination(CheckedDestination());
    long value = 0;
    // Text that does not parse is stored as port 0 without a message, whereas the channel and the
    // other two ports stop the OK.
    setup_.SetSpecificPort(
        scan_int(Item<QLineEdit>(IDC_SPECIFIC_PORT)->text(), value) ? std::uint16_t(value) : 0);
    if (!scan_int(Item<QLineEdit>(IDC_CHANNEL)->text(), value))
        return fail("Error parsing default channel.");
    // The field's validator admits far larger numbers, so the limit is enforced here: 511 passes
    // and 512 is refused.
    if (value < 0 || value > 511)
        return fail("Default channel out of range. It must be between 0 and 511 inclusively.");
    setup_.SetDefaultChannel(static_cast<std::uint16_t>(value));
    setup_.SetUnicastIP(AddressOf(Item<QLineEdit>(IDC_UNICAST_IP)->text()));
    // Parsed whichever destination is chosen, so this port must hold a number even while its field
    // is disabled. The same goes for the multicast port.
    if (!scan_int(Item<QLineEdit>(IDC_UNICAST_PORT)->text(), value))
        return fail("Error parsing unicast port.");
    setup_.SetUnicastPort(static_cast<std::uint16_t>(value));
    setup_.SetMulticastIP(AddressOf(Item<QLineEdit>(IDC_MULTICAST_IP)->text()));
    if (!scan_int(Item<QLineEdit>(IDC_MULTICAST_PORT)->text(), value))
        return fail("Error parsing multicast port.");
    setup_.SetMulticastPort(static_cast<std::uint16_t>(value));
    return true;
}

} // namespace tavrin
