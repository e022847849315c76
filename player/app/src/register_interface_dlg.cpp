// The register dialog: hexadecimal address and value fields, reads and writes of one register,
// and failures shown through the prompts.
#include "tavrin_app/register_interface_dlg.h"

#include "tavrin_app/prompts.h"
#include "vazi/device.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>
#include <cstdio>

namespace tavrin {

namespace {
// Reads and writes single 32-bit registers of a device from hexadecimal text. The constructor lays
// out the fields under these ids and connects the two buttons to OnRead and OnWrite. Both parse
// their input with ParseHex, report bad text through the prompts and show the device's result code
// in the dialog. The fields are reset whenever the dialog is shown.
enum : int {
    kRead = 1060,
    kWrite = 1064,
    kReadAddress = 1139,
    kReadValue = 1143,
    kReadResult = 1144,
    kWriteAddress = 1148,
    kWriteValue = 1152,
    kWriteResult = 1155,
};

const char kWarning[] =
    "Warning: directly accessing the register map of a GigE Vision device requires advanced "
    "knowledge of that register map. Some operations could corrupt the device or cause "
    "synchronization issues with the GenApi cache.";
} // namespace

// Without prompts from the caller, both the base class and this dialog use the shared standard
// ones, so prompts_ is always bound. Prompts that are passed in must outlive the dialog.
RegisterInterfaceDlg::RegisterInterfaceDlg(QWidget* parent, AppPrompts* prompts)
    : TavrinDialog(parent, "Register Interface", 282, 163,
                   prompts != nullptr ? prompts : &standardPrompts()),
      prompts_(prompts != nullptr ? *prompts : standardPrompts()) {
    Add(new QGroupBox("Read", this), -1, 7, 7, 132, 105);
    Add(new QGroupBox("Write", this), -1, 143, 7, 132, 105);
    // Builds one labelled line and returns its edit field; the positions of label, field and "hex"
    // are offsets from x and y.
    auto row = [&](int x, int y, const char* label, int id, bool read_only, bool hex) {
        Add(new QLabel(label, this), -1, x + 7, y + 2, 30, 8);
        auto* e = Add(new QLineEdit(this), id, x + 40, y, 60, 12);
        e->setReadOnly(read_only);
        if (hex)
            Add(new QLabel("hex", this), -1, x + 104, y + 2, 16, 8);
        return e;
    };
    read_address_ = row(7, 22, "Address", kReadAddress, false, true);
    Add(new QPushButton("Read", this), kRead, 47, 40, 60, 14);
    read_value_ = row(7, 62, "Value", kReadValue, true, true);
    read_result_ = row(7, 80, "Result", kReadResult, true, false);
    write_address_ = row(143, 22, "Address", kWriteAddress, false, true);
    write_value_ = row(143, 40, "Value", kWriteValue, false, true);
    Add(new QPushButton("Write", this), kWrite, 183, 58, 60, 14);
    write_result_ = row(143, 80, "Result", kWriteResult, true, false);
    auto* warning = Add(new QLabel(kWarning, this), -1, 7, 116, 268, 24);
    warning->setWordWrap(true);
    auto* ok = Add(new QPushButton("OK", this), 1, 116, 142, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The buttons are looked up by id, so they must have been added before this point.
    connect(Item<QPushButton>(kRead), &QPushButton::clicked, this, &RegisterInterfaceDlg::OnRead);
    connect(Item<QPushButton>(kWrite), &QPushButton::clicked, this, &RegisterInterfaceDlg::OnWrite);
    // Touches all six fields, so it can run only once they all exist.
    Reset();
}

void RegisterInterfaceDlg::Reset() {
    read_address_->setText("00000000");
    write_address_->setText("00000000");
    for (QLineEdit* e : {read_value_, read_result_, write_value_, write_result_})
        e->clear();
}

void RegisterInterfaceDlg::showEvent(QShowEvent* event) {
    // Clears the previous session's values before the window appears, since they may belong to
    // another device.
    Reset();
    TavrinDialog::showEvent(event);
}

// Accepts hexadecimal digits with or without a prefix: "0x1A" and "1a" both give 26. Empty text, a
// minus sign and values above FFFFFFFF give nullopt.
std::optional<std::uint32_t> RegisterInterfaceDlg::ParseHex(const QString& text) {
    QByteArray t = text.trimmed().toLatin1();
    // std::from_chars does not accept a 0x prefix for base 16, so it is taken off here.
    if (t.size() > 2 && (t.startsWith("0x") || t.startsWith("0X")))
        t.remove(0, 2);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(t.constData(), t.constData() + t.size(), value, 16);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

void RegisterInterfaceDlg::OnRead() {
    const auto address = ParseHex(read_address_->text());
    if (!address) {
        prompts_.message(this, "Error", "Could not parse read address.", MessageIcon::Error);
        return;
    }
    std::uint32_t value = 0;
    // Without a device the read is not attempted, and the result field shows the code for not
    // connected.
    const PvResult r = device_ != nullptr
                           ? device_->ReadRegister(static_cast<std::int64_t>(*address), value)
                           : PvResult(PvResult::Code::NOT_CONNECTED);
    if (r.IsOK()) {
        char buf[16];
        // Eight digits and the terminating zero need 9 of the 16 bytes.
        std::snprintf(buf, sizeof buf, "%08X", value);
        read_value_->setText(buf);
    } else {
        // An earlier value must not stay beside the result of a read that failed.
        read_value_->clear();
    }
    read_result_->setText(r.GetCodeString().GetAscii());
}

void RegisterInterfaceDlg::OnWrite() {
    const auto address = ParseHex(write_address_->text());
    if (!address) {
        prompts_.message(this, "Error", "Could not parse write address.", MessageIcon::Error);
        return;
    }
    // Address and value are both parsed before the device is touched, so bad text in either field
    // leads to no write.
    const auto value = ParseHex(write_value_->text());
    if (!value) {
        prompts_.message(this, "Error", "Could not parse write value.", MessageIcon::Error);
        return;
    }
    const PvResult r = device_ != nullptr
                           ? device_->WriteRegister(static_cast<std::int64_t>(*address), *value)
                           : PvResult(PvResult::Code::NOT_CONNECTED);
    write_result_->setText(r.GetCodeString().GetAscii());
}

} // namespace tavrin
