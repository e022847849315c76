#pragma once
// The product picture of the about box: the viewer's camera and name, drawn at its size.
#include <QPixmap>

// 125 x 226 pixels.
QPixmap productPicture();
