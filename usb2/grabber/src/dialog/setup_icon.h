#pragma once
// The window icon of the camera libraries' setup dialogs.
#include <QIcon>

namespace usb2grabber::dialog {

// The libraries' 16 × 16 window icon.
QIcon setup_icon();

} // namespace usb2grabber::dialog
