// A push button that draws a bitmap centred above its caption in the style's push-button look:
// white in the bitmap is transparent; a disabled button shows the bitmap in the style's disabled
// form and the caption in the disabled text colour.
//
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace tavrin {

// The player's bitmaps by resource identifier: 133 (Play), 134 (Stop); null for others.
QPixmap PlayerBitmap(int resource_id);

class BitmapButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    void SetBitmap(int resource_id);
    void SetBitmap(const QPixmap& bitmap);
    QSize BitmapSize() const { return bitmap_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap bitmap_;
};

} // namespace tavrin
