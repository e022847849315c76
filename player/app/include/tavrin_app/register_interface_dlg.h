// Reading and writing single 32-bit registers of a connected GigE Vision device by address,
// past the GenICam feature layer. Modal; the main dialog gives it the device before each showing.
//
// GUI thread only; the device stays the caller's.
#pragma once

#include "tavrin_ui/dialog.h"

#include <cstdint>
#include <optional>

class PvDeviceGEV;
class QLineEdit;

namespace tavrin {

class AppPrompts;

class RegisterInterfaceDlg : public TavrinDialog {
    Q_OBJECT
public:
    explicit RegisterInterfaceDlg(QWidget* parent = nullptr, AppPrompts* prompts = nullptr);

    // The device to address (not owned).
    void SetDevice(PvDeviceGEV* device) { device_ = device; }
    // Resets the boxes as at opening.
    void Reset();

    void OnRead();
    void OnWrite();

    // A hexadecimal box's number: blanks at both ends and a "0x" prefix (when more follows)
    // dropped; characters after the number are ignored; nothing when no number is there or it
    // does not fit 32 bits.
    static std::optional<std::uint32_t> ParseHex(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    PvDeviceGEV* device_ = nullptr;
    AppPrompts& prompts_;
    QLineEdit *read_address_, *read_value_, *read_result_;
    QLineEdit *write_address_, *write_value_, *write_result_;
};

} // namespace tavrin
