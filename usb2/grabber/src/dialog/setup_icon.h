#pragma once
#include <QIcon>

namespace usb2grabber::dialog {

// The libraries' 16 × 16 window icon.
QIcon setup_icon();

} // namespace usb2grabber::dialog
