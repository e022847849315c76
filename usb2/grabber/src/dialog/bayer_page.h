#pragma once
// The colour page as the dialog sees it; only the colour library makes one.
#include <functional>

class QWidget;

namespace usb2grabber {
struct FgBoardState;
}

namespace usb2grabber::dialog {

class BayerPage {
public:
    virtual ~BayerPage() = default;
    virtual QWidget* widget() = 0;
    // `run` starts when the page's white-balance button is pressed.
    virtual void onWhiteBalance(std::function<void()> run) = 0;
    virtual void showBayerInit(int v) = 0;
    virtual void showScalingRed(int v) = 0;
    virtual void showScalingBlue(int v) = 0;
    virtual int bayerInit() = 0;
    virtual int scalingRed() = 0;
    virtual int scalingBlue() = 0;
};

// The colour library's page ("frmBayer"), a child of `parent`.
BayerPage* make_bayer_page(FgBoardState* state, QWidget* parent);

} // namespace usb2grabber::dialog
