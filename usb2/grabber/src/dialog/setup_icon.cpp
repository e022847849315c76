// The window icon drawn as a small pixmap in code.
#include "setup_icon.h"

#include <QPixmap>

namespace usb2grabber::dialog {

namespace {

// A camera body with its lens, in seven colours.
const char* const kIcon[] = {
    "16 16 7 1",        ". c None",         "k c #000000",      "g c #808080",
    "w c #FFFFFF",      "b c #0000C0",      "c c #00C0FF",      "r c #FF0000",
    "................", "................", "..kkkk..........", ".kggggk.........",
    "kkkkkkkkkkkkkkk.", "kwwwwwwwwwwwwwk.", "kwgggkkkkkgggwk.", "kwggkbbbbbkggwk.",
    "kwggkbcccbkggwk.", "kwggkbcwcbkggwk.", "kwggkbcccbkgrwk.", "kwggkbbbbbkggwk.",
    "kwgggkkkkkgggwk.", "kwwwwwwwwwwwwwk.", "kkkkkkkkkkkkkkk.", "................",
};

} // namespace

QIcon setup_icon() {
    return QIcon(QPixmap(kIcon));
}

} // namespace usb2grabber::dialog
