// The browser controllers: the discovery dialog, the histogram window and the feature dialog,
// each over its facade with the facade's events turned into signals.
#include "browser_controllers.h"

#include "VZDiscoveryBrowser/VZDiscoveryBrowser.h"
#include "VZFeatureBrowser/VZFeatureBrowser.h"
#include "VZHistogram/VZHistogram.h"
#include "platform/debuglog.h"

namespace vzviewer {

namespace {
// The facades take the owner as a plain number, with 0 for none. Calling winId makes Qt create the
// native window if it does not exist yet.
std::uintptr_t handleOf(QWidget* parent) {
    return parent ? static_cast<std::uintptr_t>(parent->winId()) : 0;
}

// Puts the real histogram facade behind the HistogramWindow interface, so the controller can
// equally work with another implementation passed to its constructor.
class FacadeHistogramWindow : public HistogramWindow {
public:
    explicit FacadeHistogramWindow(std::uintptr_t owner) : facade_(false, owner) {}
    void init(IEventHistogram* receiver) override { facade_.InitHistogram(receiver); }
    void show() override { facade_.Show(); }
    void hide() override { facade_.Hide(); }
    void close() override { facade_.CloseHistogram(); }
    int setBuffer(VZCameraBuffer* buffer) override { return facade_.SetBuffer(buffer); }

private:
    VZHistogram facade_;
};
} // namespace

// ---- discovery ----

DiscoveryController::DiscoveryController(ICameraDevice* device, QWidget* parent)
    : QWidget(nullptr),
      browser_(std::make_unique<VZDiscoveryBrowser>(device, handleOf(parent), this, 0, 0)),
      device_(device) {
    // The parent serves only for its window handle. The QWidget base gets nullptr, so the parent
    // does not delete this controller and its creator has to.
    setObjectName("DiscoveryController");
}

// Defined here, where the browser's full type is known, because unique_ptr needs it to delete the
// object.
DiscoveryController::~DiscoveryController() = default;

void DiscoveryController::showDialog() {
    // Set before the call, so that a close event arriving while showDialog runs is not overwritten
    // afterwards.
    dialogShown_ = true;
    browser_->showDialog();
}

// Leaves dialogShown_ as it is: hiding does not count as closing, which only the two events below
// record.
void DiscoveryController::hideDialog() {
    browser_->hideDialog();
}

void DiscoveryController::OnCameraListEvent(std::string list) {
    emit discoverCameras(QString::fromStdString(list));
}

void DiscoveryController::OnConnectRequestEvent(int index, std::string cameraName,
                                                std::string modelName) {
    // Cleared before the signal, so directly connected slots already see the dialog as no longer
    // shown.
    dialogShown_ = false;
    emit connectCamera(index, QString::fromStdString(cameraName),
                       QString::fromStdString(modelName));
}

void DiscoveryController::OnDiscoveryClosedEvent() {
    dialogShown_ = false;
    emit closeDiscovery();
}

// ---- histogram ----

HistogramController::HistogramController(QWidget* parent, std::unique_ptr<HistogramWindow> window)
    : QWidget(nullptr),
      window_(window ? std::move(window)
                     : std::make_unique<FacadeHistogramWindow>(handleOf(parent))) {
    setObjectName("HistogramController");
}

HistogramController::~HistogramController() = default;

void HistogramController::initHistogram() {
    window_->init(this);
    visible_ = open_ = true;
}

void HistogramController::showWindow() {
    window_->show();
    visible_ = open_ = true;
}

// Only visible_ is cleared. A hidden window still counts as open until closeWindow or the closed
// event resets both flags.
void HistogramController::hideWindow() {
    window_->hide();
    visible_ = false;
}

void HistogramController::closeWindow() {
    // The window is told to close only while visible; after hideWindow just the flags are reset.
    if (visible_)
        window_->close();
    visible_ = open_ = false;
}

int HistogramController::setBuffer(VZCameraBuffer* buffer) {
    return window_->setBuffer(buffer);
}

void HistogramController::OnHistogramRefreshedEvent() {
    emit refreshedHistogram();
}

// The flags are reset before the signal, so a slot that calls closeWindow in answer does not close
// the window again.
void HistogramController::OnHistogramClosedEvent() {
    visible_ = open_ = false;
    emit closeHistogram();
}

// ---- features ----

PropertyBrowserController::PropertyBrowserController(ICameraDevice* device, QWidget* parent)
    : QWidget(nullptr), device_(device),
      browser_(std::make_unique<VZFeatureBrowser>(device, handleOf(parent), this)) {
    setObjectName("PropertyBrowserController");
}

PropertyBrowserController::~PropertyBrowserController() = default;

int PropertyBrowserController::loadFeatureBrowser() {
    return browser_->LoadFeatureBrowser();
}

void PropertyBrowserController::showDialog(int x, int y, TYPE_LEVEL level) {
    dialogShown_ = true;
    browser_->ShowDialog(x, y, level);
}

void PropertyBrowserController::closeDialog() {
    dialogShown_ = false;
    browser_->CloseDialog();
}

// Unlike closeDialog this keeps dialogShown_, so the dialog still counts as shown while hidden and
// restoreDialog can bring it back.
void PropertyBrowserController::hideDialog() {
    browser_->Hide();
}

void PropertyBrowserController::restoreDialog() {
    browser_->Show();
}

void PropertyBrowserController::refreshStates() {
    browser_->RefreshStates();
}

// The new value is ignored; receivers are only told that the dimensions changed. Other features
// pass without a signal.
void PropertyBrowserController::OnIntFeatureChanged(std::string name, std::int64_t) {
    if (name == "Width" || name == "Height" || name == "Window_W")
        emit changeDimensions();
}

void PropertyBrowserController::OnCommandFeatureExecuted(std::string name) {
    platform::debug_printf("Exec command: %.200s", name.c_str());
    if (name == "AcquisitionStart") {
        // Both the device and the flag have to say that nothing runs, so a second AcquisitionStart
        // after a first emits nothing. The flag changes after the signal, so directly connected
        // slots still see its old value.
        if (device_->isGrabbing() == 0 && !acquisitionActive_) {
            emit acquisitionStart();
            acquisitionActive_ = true;
        }
    } else if (name == "AcquisitionStop") {
        // The mirror case: a stop is signalled only for an acquisition that was started through
        // this handler and is still grabbing.
        if (device_->isGrabbing() != 0 && acquisitionActive_) {
            emit acquisitionStop();
            acquisitionActive_ = false;
        }
    }
}

void PropertyBrowserController::OnFeatureError(int code, std::string text) {
    const QString what =
        selected_.empty() ? QString("A feature") : QString::fromStdString(selected_);
    // The cast to unsigned keeps negative codes at eight hex digits: -1 prints as ffffffff and 5
    // as 00000005. The error text is inserted last, so a "%1" inside it is not taken for a
    // placeholder.
    emit featureRefused(QString("%1 was not written (0x%2): %3")
                            .arg(what)
                            .arg(static_cast<quint32>(code), 8, 16, QChar('0'))
                            .arg(QString::fromStdString(text)));
}

// The event carries the level as a plain int, which is turned back into TYPE_LEVEL for the signal
// together with the dialog's position.
void PropertyBrowserController::OnFeatureDialogClosed(int x, int y, int level) {
    dialogShown_ = false;
    emit closingDialog(x, y, static_cast<TYPE_LEVEL>(level));
}

} // namespace vzviewer
