// The camera chooser: the dialog shown in the running application or stand-alone, and the index
// of the camera the user chose.
#include "VZDiscoveryBrowser/VZDiscoveryBrowser.h"

#include "VZDeviceManager/VZCameraDevice.h"
#include "VZDiscoveryBrowserWidget/DiscoveryCamera.h"
#include "platform/debuglog.h"

#include <atomic>

namespace {

// Puts itself between the chooser dialog and the caller's receiver to remember the last choice.
// Each show resets the index and passes the implementation as receiver; events come back on the
// dialog's thread, update the index and are then forwarded when there is a receiver. The index
// survives a choice because the dialog reports its closing before the connect request.
struct LoadNote {
    LoadNote() { platform::debug_output("Load DiscoveryCamera!\n"); }
    ~LoadNote() { platform::debug_output("Unload DiscoveryCamera!\n"); }
} g_loadNote;

} // namespace

class VZDiscoveryBrowser::VZDiscoveryBrowserImpl : public IEventDiscovery {
public:
    // device_ is chosen from owned_, so owned_ must stay declared before it. An owned device wins
    // over the borrowed pointer.
    VZDiscoveryBrowserImpl(ICameraDevice* device, std::unique_ptr<VZCameraDevice> owned,
                           std::uintptr_t parent, IEventDiscovery* receiver, int x, int y)
        : owned_(std::move(owned)), device_(owned_ ? owned_.get() : device),
          chooser_(std::make_unique<DiscoveryCamera>(parent, false, x, y)), receiver_(receiver) {}
    ~VZDiscoveryBrowserImpl() override {
        // The device goes first, then the chooser.
        owned_.reset();
        // Until this line the chooser still holds a pointer to the destroyed device, so nothing in
        // its teardown may call the device.
        chooser_.reset();
    }

    void showDialog() {
        selected_ = -1;
        chooser_->showDialog(this, device_);
    }
    void showStandalone() {
        selected_ = -1;
        chooser_->showStandalone(this, device_);
    }
    // Reaches only a dialog opened by showDialog; a stand-alone run keeps its controller local to
    // the call.
    void hide() { chooser_->HideDialog(); }
    int selected() const { return selected_; }

    void OnCameraListEvent(std::string list) override {
        if (receiver_)
            receiver_->OnCameraListEvent(list);
    }
    void OnConnectRequestEvent(int index, std::string description, std::string model) override {
        // Stored before forwarding, so the receiver can already read the new index inside its
        // callback.
        selected_ = index;
        if (receiver_)
            receiver_->OnConnectRequestEvent(index, description, model);
    }
    void OnDiscoveryClosedEvent() override {
        // A plain close ends at -1. After a choice this runs first and the connect request then
        // sets the index.
        selected_ = -1;
        if (receiver_)
            receiver_->OnDiscoveryClosedEvent();
    }

private:
    std::unique_ptr<VZCameraDevice> owned_;
    ICameraDevice* device_;
    std::unique_ptr<DiscoveryCamera> chooser_;
    // Atomic because the dialog's thread writes it while the caller may read it from another.
    std::atomic<int> selected_{-1};
    IEventDiscovery* receiver_;
};

VZDiscoveryBrowser::VZDiscoveryBrowser(ICameraDevice* device, std::uintptr_t parent,
                                       IEventDiscovery* receiver, int x, int y)
    : impl_(std::make_shared<VZDiscoveryBrowserImpl>(device, nullptr, parent, receiver, x, y)) {}

VZDiscoveryBrowser::VZDiscoveryBrowser(VZCameraDLL::VZDiscovery* discovery,
                                       VZCameraDLL::VZCamera* camera, std::uintptr_t parent,
                                       IEventDiscovery* receiver, int x, int y)
    : impl_(std::make_shared<VZDiscoveryBrowserImpl>(
          nullptr, std::make_unique<VZCameraDevice>(camera, discovery), parent, receiver, x, y)) {}

VZDiscoveryBrowser::~VZDiscoveryBrowser() = default;
void VZDiscoveryBrowser::showDialog() {
    impl_->showDialog();
}
void VZDiscoveryBrowser::showStandalone() {
    impl_->showStandalone();
}
void VZDiscoveryBrowser::hideDialog() {
    impl_->hide();
}
int VZDiscoveryBrowser::GetSelectedCameraIndex() {
    return impl_->selected();
}
