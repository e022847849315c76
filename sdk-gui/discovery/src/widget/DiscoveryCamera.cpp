// The dialog library's entry point: the controller made over the device and shown embedded or
// with an event loop of its own.
#include "VZDiscoveryBrowserWidget/DiscoveryCamera.h"

#include "DiscoveryController.h"
#include "platform/debuglog.h"
#include "qtcall/qtcall.h"

// Outside any namespace: the macro declares the resource's registration function.
void initDiscoveryResources() {
    // Runs on every show, before a controller is made, because the tree's icons are read from
    // these resources.
    Q_INIT_RESOURCE(images);
}

namespace {

// The library's load and unload notes.
struct LoadNote {
    LoadNote() { platform::debug_output("Load DiscoveryCamera!\n"); }
    ~LoadNote() { platform::debug_output("Unload DiscoveryCamera!\n"); }
} g_loadNote;

} // namespace

// The controller here belongs to showDialog alone and is kept between shows; showStandalone makes
// its own for each run.
struct DiscoveryCamera::Impl {
    bool usb = false;
    QWidget* parent = nullptr;
    std::unique_ptr<DiscoveryController> controller;
    int x = 0, y = 0;
    vzqt::StandaloneRun run{"DiscoveryCamera"};
};

DiscoveryCamera::DiscoveryCamera(std::uintptr_t parent, bool usb, int x, int y)
    : impl_(std::make_unique<Impl>()) {
    impl_->usb = usb;
    // QWidget::find knows only widgets of this process, so any other window id gives null and the
    // dialog has no parent.
    impl_->parent = parent != 0 ? QWidget::find(static_cast<WId>(parent)) : nullptr;
    impl_->x = x;
    impl_->y = y;
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
DiscoveryCamera::~DiscoveryCamera() = default;

void DiscoveryCamera::showDialog(IEventDiscovery* receiver, ICameraDevice* device) {
    initDiscoveryResources();
    if (!impl_->controller)
        impl_->controller = std::make_unique<DiscoveryController>(
            impl_->parent, impl_->usb, receiver, device, impl_->x, impl_->y);
    // Discovery runs again on each show, even when the controller is reused.
    impl_->controller->open();
}

void DiscoveryCamera::showStandalone(IEventDiscovery* receiver, ICameraDevice* device) {
    std::unique_ptr<DiscoveryController> controller;
    impl_->run.run(
        [&] {
            initDiscoveryResources();
            controller = std::make_unique<DiscoveryController>(nullptr, impl_->usb, receiver,
                                                               device, impl_->x, impl_->y);
            // Set before the dialog opens; without it, closing the dialog would not end the run's
            // event loop.
            controller->setOnClosed([this] { impl_->run.quit(); });
            controller->open();
        },
        [&] { controller.reset(); });
}

void DiscoveryCamera::HideDialog() {
    if (!impl_->controller)
        return;
    // The dialog is only hidden and stays alive for the next showDialog, so its refresh is stopped
    // explicitly.
    impl_->controller->dialog()->stopRefresh();
    impl_->controller->dialog()->hide();
}
