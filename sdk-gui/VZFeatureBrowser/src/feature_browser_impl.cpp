// The feature browser: rows loaded from the repository, edits written through the device with
// what they invalidate read back, feature states refreshed, errors reported to the owner.
#include "feature_browser_impl.h"

#include "feature_rows.h"
#include "platform/clock.h"
#include "platform/debuglog.h"

#include <cinttypes>

using namespace vzfeatures;

namespace {

// The device's result for text that names no address: nothing is written.
constexpr int kWrongParameters = int(0x803B0000u);

// Gives null for a null device and for an ICameraDevice that is not a VZCameraDevice; the
// repository is then built on a null camera.
VZCameraDLL::VZCamera* cameraOf(ICameraDevice* device) {
    auto* vz = dynamic_cast<VZCameraDevice*>(device);
    return vz != nullptr ? vz->getCamera() : nullptr;
}

} // namespace

// Serves both public constructors: either `device` is set and the camera is taken from it, or
// `ownDevice` and `camera` are set and `device` is null. device_ is declared before ownDevice_, so
// its raw pointer is read from the argument before the move empties it. Reordering those two
// members would break this.
VZFeatureBrowser::VZFeatureBrowserImpl::VZFeatureBrowserImpl(
    ICameraDevice* device, std::unique_ptr<VZCameraDevice> ownDevice, VZCameraDLL::VZCamera* camera,
    std::uintptr_t parent, IEventFeatureReceiver* owner)
    : tree(parent), device_(ownDevice ? ownDevice.get() : device), ownDevice_(std::move(ownDevice)),
      repository_(camera != nullptr ? camera : cameraOf(device)), owner_(owner) {}

// The dialog holds this object as its receiver, so it is closed here in the body, while the
// device, repository and owner pointer still exist to serve a last callback.
VZFeatureBrowser::VZFeatureBrowserImpl::~VZFeatureBrowserImpl() {
    tree.closeDialog();
}

int VZFeatureBrowser::VZFeatureBrowserImpl::load() {
    repository_.clearRepository();
    // The early return comes before the dialog is closed or a row is removed, which is what keeps
    // the old rows on failure.
    if (const int result = repository_.loadRepository(); result != 0)
        return result;
    // The dialog is closed before its rows are dropped and refilled, so a reload while it is open
    // leaves it closed and the host has to show it again.
    tree.closeDialog();
    tree.clearFeatureItems();
    fillLevel(tree, *repository_.getBeginnerFeatures(), LEVEL_BEGINNER);
    fillLevel(tree, *repository_.getExpertFeatures(), LEVEL_EXPERT);
    fillLevel(tree, *repository_.getGuruFeatures(), LEVEL_GURU);
    platform::debug_output("Fill finished !!!");
    return 0;
}

// Reads the item from the camera again and passes its value to the row, with the modifyFeature
// overload that fits its type. Callers may pass a repository lookup straight in, since null is
// only logged. If the repository cannot update the item, the row is left as it is.
void VZFeatureBrowser::VZFeatureBrowserImpl::refreshRow(FeatureItem* item) {
    if (item == nullptr) {
        platform::debug_output("Feature item is NULL !!!");
        return;
    }
    if (!repository_.updateFeature(item))
        return;
    const std::string name = *item->name;
    const std::string value = *item->value;
    const bool readOnly = isReadOnly(*item);
    switch (item->type) {
    case TypeInteger:
        if (isAddressRow(*item)) {
            tree.modifyFeature(name, isMacRow(*item) ? macText(value) : ipv4Text(value), VALUE_TEXT,
                               readOnly);
            break;
        }
        // Value text that is not a whole decimal number leaves the row unchanged.
        if (const auto v = intValue(value))
            tree.modifyFeature(name, std::int64_t(*v), item->intMin, item->intMax,
                               item->intIncrement, readOnly);
        // After one of these rows is refreshed, the current Height is read and written back
        // unchanged. It goes straight to the device, so neither the owner nor the rows hear of it,
        // and it happens on each refresh of these names, not just after an edit.
        if (name == "Width" || name == "Height" || name == "Window_W") {
            std::int64_t height = 0;
            if (device_->getFeatureInt("Height", height) == 0)
                device_->setFeatureInt("Height", height);
        }
        break;
    case TypeFloat:
        if (const auto v = doubleValue(value))
            tree.modifyFeature(name, *v, item->floatMin, item->floatMax, item->floatIncrement,
                               readOnly);
        break;
    case TypeString:
        tree.modifyFeature(name, value, VALUE_TEXT, readOnly);
        break;
    case TypeEnumeration:
    case TypeBoolean:
        tree.modifyFeature(name, value, VALUE_ENUMERATION, readOnly);
        break;
    case TypeCommand:
        tree.modifyFeature(name, value, TYPE_VALUE(-1), readOnly);
        break;
    default:
        break;
    }
}

// Refreshes the rows that a change of `name` makes stale. It goes one step deep: refreshRow does
// not follow the lists of the items it reads.
void VZFeatureBrowser::VZFeatureBrowserImpl::refreshInvalidated(const std::string& name) {
    // Copied: a refresh may ask the repository for another list, which overwrites this one.
    const FeatureItemList* list = repository_.getInvalidatedNodes(name);
    const FeatureItemList items = list != nullptr ? *list : FeatureItemList{};
    for (FeatureItem* item : items)
        refreshRow(item);
    // PayloadSize is read again whether or not the list names it. If the repository has no such
    // item, refreshRow just logs the null.
    refreshRow(repository_.getFeatureItem("PayloadSize"));
}

// Counterpart of refreshInvalidated for selectors: it refreshes the rows the selector governs,
// copying the list for the same reason, but does not read PayloadSize again.
void VZFeatureBrowser::VZFeatureBrowserImpl::refreshSelected(const std::string& name) {
    const FeatureItemList* list = repository_.getSelectorNodes(name);
    const FeatureItemList items = list != nullptr ? *list : FeatureItemList{};
    for (FeatureItem* item : items)
        refreshRow(item);
}

// Refresh asked for by the host: the row first, then what depends on it. An unknown name does
// nothing, and the owner is not told.
void VZFeatureBrowser::VZFeatureBrowserImpl::refreshFeature(const std::string& name) {
    FeatureItem* item = repository_.getFeatureItem(name);
    if (item == nullptr)
        return;
    refreshRow(item);
    platform::debug_output("Refresh feature in repository: " + name + " value: " + *item->value +
                           "\n");
    refreshInvalidated(name);
}

// The repository is refreshed even when the dialog is not visible; the tree gets the states only
// while visible, because show() passes the state map again when it opens the dialog.
void VZFeatureBrowser::VZFeatureBrowserImpl::refreshStates() {
    repository_.refreshRepository();
    if (tree.isVisible())
        tree.modifyFeatureStates(*repository_.getMapOfStates());
}

// Does nothing while the dialog is visible, so a second call changes neither position nor level.
// Passing `this` makes this object the dialog's receiver, which is how edits arrive at the On...
// methods below.
void VZFeatureBrowser::VZFeatureBrowserImpl::show(int x, int y, TYPE_LEVEL level, bool standalone) {
    if (tree.isVisible())
        return;
    tree.setNumberOfSteps(1000);
    tree.setVisibility(level);
    if (standalone)
        tree.showStandalone(this, x, y, *repository_.getMapOfStates());
    else
        tree.showDialog(this, x, y, *repository_.getMapOfStates());
}

// The description is looked up for the device's last error, or for `result` if the device reports
// none. The owner still gets `result` as the code: with result 5 and last error 7 it receives 5
// with the text for 7. The zeroed buffers make the description empty if nothing is filled in.
void VZFeatureBrowser::VZFeatureBrowserImpl::reportError(int result) {
    const int code = device_->getLastError();
    char name[256] = {};
    char description[256] = {};
    device_->getErrorString(code != 0 ? code : result, name, description);
    if (owner_ != nullptr)
        owner_->OnFeatureError(result, description);
}

// Callers pass the device call itself as `result`, so the write has already been tried when this
// runs. On false, the edit handlers return before refreshing dependents or telling the owner of a
// change.
bool VZFeatureBrowser::VZFeatureBrowserImpl::written(int result, const std::string& name) {
    if (result == 0)
        return true;
    // Reported before the row is read back, because refreshRow can call the device itself and
    // reportError asks for the device's last error.
    reportError(result);
    // The row shows the camera's value again, not the one it refused.
    refreshRow(repository_.getFeatureItem(name));
    return false;
}

// Shows the order the edit handlers share: write, read back the row, refresh what it invalidates,
// then tell the owner, who therefore finds the rows up to date. The owner gets the value as
// edited, not the one read back.
void VZFeatureBrowser::VZFeatureBrowserImpl::OnIntFeatureChanged(std::string name,
                                                                 std::int64_t value) {
    if (!written(device_->setFeatureInt(name.c_str(), value), name))
        return;
    platform::debug_output("Update feature in camera: " + name +
                           " value: " + std::to_string(value) + "\n");
    FeatureItem* item = repository_.getFeatureItem(name);
    // A binning change is given 300 ms before anything is read back. The wait blocks the calling
    // thread and runs on the platform clock.
    if (item != nullptr && (*item->name == "BinningHorizontal" || *item->name == "BinningVertical"))
        platform::clock::sleep_ms(kBinningPauseMs);
    refreshRow(item);
    if (item != nullptr)
        platform::debug_output("Update feature in repository: " + name + " value: " + *item->value +
                               "\n");
    refreshInvalidated(name);
    if (owner_ != nullptr)
        owner_->OnIntFeatureChanged(name, value);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnEnumFeatureChanged(std::string name,
                                                                  std::string entry, int index) {
    // The device is written by entry text; `index` is only handed on to the owner.
    if (!written(device_->setFeatureEnum(name.c_str(), entry.c_str()), name))
        return;
    FeatureItem* item = repository_.getFeatureItem(name);
    refreshRow(item);
    // A selector refreshes the rows it selects instead of its invalidated list, so PayloadSize is
    // not read again on this path.
    if (item != nullptr && item->isSelector)
        refreshSelected(name);
    else
        refreshInvalidated(name);
    if (owner_ != nullptr)
        owner_->OnEnumFeatureChanged(name, entry, index);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnBoolFeatureChanged(std::string name, int index) {
    // Any non-zero index writes true, while the owner receives the index unchanged.
    if (!written(device_->setFeatureBool(name.c_str(), index != 0), name))
        return;
    refreshRow(repository_.getFeatureItem(name));
    refreshInvalidated(name);
    if (owner_ != nullptr)
        owner_->OnBoolFeatureChanged(name, index);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnStringFeatureChanged(std::string name,
                                                                    std::string text) {
    if (!written(device_->setFeatureString(name.c_str(), text.c_str()), name))
        return;
    refreshRow(repository_.getFeatureItem(name));
    refreshInvalidated(name);
    if (owner_ != nullptr)
        owner_->OnStringFeatureChanged(name, text);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnAddressFeatureChanged(std::string name,
                                                                     std::string text) {
    // Written as shown: the first octet most significant, MAC rows as 48-bit values; text that
    // names no address is refused without a write.
    FeatureItem* item = repository_.getFeatureItem(name);
    // Without a repository item to tell the kind, a colon in the text marks it as a MAC address.
    const bool mac = item != nullptr ? isMacRow(*item) : text.find(':') != std::string::npos;
    const std::optional<std::int64_t> value = mac ? parseMac(text) : parseIpv4(text);
    // No device call has failed here, so the text is requested for kWrongParameters directly
    // instead of through reportError, which would ask for the last error. The refresh then puts
    // the camera's address back in the row.
    if (!value) {
        char label[256] = {};
        char description[256] = {};
        device_->getErrorString(kWrongParameters, label, description);
        if (owner_ != nullptr)
            owner_->OnFeatureError(kWrongParameters, description);
        refreshRow(item);
        return;
    }
    const int result = device_->setFeatureInt(name.c_str(), *value);
    platform::debug_printf("IP Address: %" PRIu64, std::uint64_t(*value));
    if (!written(result, name))
        return;
    refreshRow(item);
    refreshInvalidated(name);
    if (owner_ != nullptr)
        owner_->OnAddressFeatureChanged(name, text);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnDoubleFeatureChanged(std::string name,
                                                                    double value) {
    if (!written(device_->setFeatureDouble(name.c_str(), value), name))
        return;
    refreshRow(repository_.getFeatureItem(name));
    refreshInvalidated(name);
    if (owner_ != nullptr)
        owner_->OnDoubleFeatureChanged(name, value);
}

// Handles three kinds of command: a device reset, starting or stopping acquisition, and all
// others. Only the acquisition commands are passed on to the owner.
void VZFeatureBrowser::VZFeatureBrowserImpl::OnCommandFeatureExecuted(std::string name) {
    platform::debug_printf("Exec command: %s", name.c_str());
    if (name == "DeviceReset") {
        device_->setFeatureCommand(name.c_str(), 1);
        // What follows a reset depends on whether the device is still connected, not on the
        // command's result. If the connection is gone, the dialog is closed and its rows are
        // removed, as they describe a camera that can no longer be read.
        if (device_->isConnected()) {
            refreshInvalidated(name);
        } else {
            tree.closeDialog();
            tree.clearFeatureItems();
        }
        return;
    }
    if (name == "AcquisitionStart" || name == "AcquisitionStop") {
        const bool start = name == "AcquisitionStart";
        // Starting while already grabbing, or stopping while idle, does nothing: for
        // AcquisitionStart with a non-zero isGrabbing() both sides are true and the call returns.
        if (bool(device_->isGrabbing()) == start)
            return;
        // An owner is expected to start or stop the grab itself, so the device is not commanded
        // here as well. Without an owner the command goes to the device.
        if (owner_ != nullptr) {
            platform::debug_output(start ? "Starting to grab..." : "Stopping to grab...");
            owner_->OnCommandFeatureExecuted(name);
        } else {
            written(device_->setFeatureCommand(name.c_str(), 1), name);
        }
        refreshInvalidated(name);
        return;
    }
    // The result of written() is not used: a failed command is reported, and the dependent rows
    // are refreshed either way.
    written(device_->setFeatureCommand(name.c_str(), 1), name);
    refreshInvalidated(name);
}

// The item is read again first so that the tool tip shows current limits. If that fails the old
// text stays, and the owner is told of the selection in both cases.
void VZFeatureBrowser::VZFeatureBrowserImpl::OnFeatureSelected(std::string name) {
    FeatureItem* item = repository_.getFeatureItem(name);
    if (item != nullptr && repository_.updateFeature(item))
        tree.setToolTipText(*item->name, descriptionText(*item));
    if (owner_ != nullptr)
        owner_->OnFeatureSelected(name);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnFeatureDialogClosed(int x, int y, int level) {
    if (owner_ != nullptr)
        owner_->OnFeatureDialogClosed(x, y, level);
}

void VZFeatureBrowser::VZFeatureBrowserImpl::OnFeatureError(int code, std::string text) {
    if (owner_ != nullptr)
        owner_->OnFeatureError(code, text);
}

VZFeatureBrowser::VZFeatureBrowser(ICameraDevice* device, std::uintptr_t parent,
                                   IEventFeatureReceiver* receiver)
    : impl_(std::make_shared<VZFeatureBrowserImpl>(device, nullptr, nullptr, parent, receiver)) {}

// The camera is passed twice: to the device made here, which the implementation owns, and to the
// repository, which needs it because `device` is null.
VZFeatureBrowser::VZFeatureBrowser(VZCameraDLL::VZCamera* camera, std::uintptr_t parent,
                                   IEventFeatureReceiver* receiver)
    : impl_(std::make_shared<VZFeatureBrowserImpl>(
          nullptr, std::make_unique<VZCameraDevice>(camera, nullptr), camera, parent, receiver)) {}

// Copies share impl_, so the dialog closes when the last copy goes, not with each one.
VZFeatureBrowser::~VZFeatureBrowser() = default;

int VZFeatureBrowser::LoadFeatureBrowser() {
    return impl_->load();
}

void VZFeatureBrowser::RefreshFeature(std::string name) {
    impl_->refreshFeature(name);
}

void VZFeatureBrowser::RefreshStates() {
    impl_->refreshStates();
}

void VZFeatureBrowser::ShowDialog(int x, int y, TYPE_LEVEL level) {
    impl_->show(x, y, level, false);
}

void VZFeatureBrowser::ShowStandalone(int x, int y, TYPE_LEVEL level) {
    impl_->show(x, y, level, true);
}

// Calls the facade's overload without arguments, so no receiver, position, level or states are
// passed as show() does.
void VZFeatureBrowser::Show() {
    impl_->tree.showDialog();
}

void VZFeatureBrowser::Hide() {
    impl_->tree.hideDialog();
}

void VZFeatureBrowser::CloseDialog() {
    if (impl_->tree.isVisible())
        impl_->tree.closeDialog();
}

CameraFeatureBrowser& VZFeatureBrowser::featureTree() {
    return impl_->tree;
}
