// The discovery controller: cameras discovered into the dialog, the chosen one connected, the
// list refreshed, and force-IP and the subnet filter applied.
#include "DiscoveryController.h"

#include "qtcall/owner.h"
#include "windowlayout/tool_window_place.h"

#include <QMessageBox>

namespace rules = discovery_rules;

namespace {

// Turns the dialogs' signals into device calls and the results into dialog content and receiver
// events. Opening, refreshing, changing the subnet filter and a successful force-IP each run
// discovery into the same two lists, from which the dialog is filled. Positions can shift between
// those runs, so a camera is remembered by its MAC and its library index is looked up right before
// use. Without a device the slots that need one return early, and opening shows an empty dialog.
class MessageBoxPrompts : public IDiscoveryPrompts {
public:
    // Blocks in the box's own event loop until the user answers.
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.exec();
    }
};

// Remains the result when no force-IP was attempted; being non-zero, it takes the same failure
// path as a device error.
constexpr std::uint32_t kNotFound = 0x80070000u;

} // namespace

DiscoveryController::DiscoveryController(QWidget* parent, bool usb, IEventDiscovery* receiver,
                                         ICameraDevice* device, int x, int y)
    : QObject(parent), dialog_(new DiscoveryDialog(usb)), forceIp_(new ForceIPDialog),
      device_(device), receiver_(receiver), prompts_(std::make_shared<MessageBoxPrompts>()) {
    connect(dialog_, &DiscoveryDialog::ConnectCamera, this, &DiscoveryController::OnConnectCamera);
    connect(dialog_, &DiscoveryDialog::CloseDialog, this, &DiscoveryController::OnCloseDialog);
    connect(dialog_, &DiscoveryDialog::RefreshList, this, &DiscoveryController::OnRefreshList);
    connect(dialog_, &DiscoveryDialog::ForceIP, this, &DiscoveryController::OnForceIP);
    connect(dialog_, &DiscoveryDialog::IgnoreSubnet, this, &DiscoveryController::OnIgnoreSubnet);
    connect(dialog_, &DiscoveryDialog::selectionChanged, this,
            &DiscoveryController::OnSelectionChanged);
    connect(forceIp_, &ForceIPDialog::ConfigureIP, this, &DiscoveryController::OnConfigureIP);
    vzqt::setOwner(dialog_, parent);
    vzqt::setOwner(forceIp_, dialog_);
    dialog_->move(x, y);
}

DiscoveryController::~DiscoveryController() {
    // Disconnected first so that destroying the dialog cannot call back into this half-destroyed
    // controller and raise receiver events.
    if (dialog_)
        disconnect(dialog_, nullptr, this, nullptr);
    // Either pointer may already be null if an owner window deleted the dialog; deleting null does
    // nothing.
    delete forceIp_.data();
    delete dialog_.data();
}

// Zero means success. The device must not be null here, which each caller checks.
int DiscoveryController::discover() {
    return device_->getListOfCameras(gev_, u3v_, ignoreSubnet_);
}

bool DiscoveryController::validIndex(int index) const {
    // The index counts across both lists: with two GigE Vision and one USB3 Vision camera, 0 to 2
    // are valid. The sign is tested before the cast, which would turn -1 into a huge number. 255
    // is the highest index accepted.
    return index >= 0 && index < 256 && static_cast<std::size_t>(index) < gev_.size() + u3v_.size();
}

void DiscoveryController::open() {
    std::string list;
    if (device_ != nullptr)
        list =
            discover() != 0 ? std::string("No Cameras found\n") : rules::cameraListText(gev_, u3v_);
    // The receiver gets the list before the dialog is filled or shown, and gets an empty text when
    // there is no device.
    if (receiver_)
        receiver_->OnCameraListEvent(list);
    selectedIndex_ = -1;
    selectedMac_.clear();
    selectedText_.clear();
    dialog_->fillTree(gev_, u3v_);
    dialog_->prepareOpen();
    windowlayout::showToolWindow(dialog_);
}

void DiscoveryController::OnConnectCamera(QString name) {
    if (device_ == nullptr)
        return;
    std::shared_ptr<DiscoveryItem> record;
    int index = device_->findCameraInList(name.toStdString(), record);
    std::string description, model;
    // An unknown camera is still reported, with index -1 and empty texts, and the dialog closes
    // all the same.
    if (!validIndex(index) || !record)
        index = -1;
    else {
        description = rules::connectDescription(*record);
        model = rules::text(record->modelName).toStdString();
    }
    // Closing sends the closed event first.
    dialog_->close();
    if (receiver_)
        receiver_->OnConnectRequestEvent(index, description, model);
}

// For a chosen camera this runs inside the dialog's close, before the connect request is sent. The
// onClosed_ callback may therefore end the event loop but must not destroy this controller.
void DiscoveryController::OnCloseDialog() {
    gev_.clear();
    u3v_.clear();
    if (receiver_)
        receiver_->OnDiscoveryClosedEvent();
    if (onClosed_)
        onClosed_();
}

void DiscoveryController::OnRefreshList(QString selectedItem) {
    if (device_ == nullptr)
        return;
    gev_.clear();
    u3v_.clear();
    discover();
    dialog_->rebuild(gev_, u3v_);
    // The fresh lists may hold the camera at another position, so index and MAC are worked out
    // again from the text.
    OnSelectionChanged(selectedItem);
}

void DiscoveryController::OnSelectionChanged(QString selectedItem) {
    selectedIndex_ = -1;
    selectedText_ = selectedItem;
    // By the camera MAC in the text: two cameras of one model share the model name.
    selectedIndex_ = rules::findGevByMac(gev_, selectedItem);
    selectedMac_ =
        selectedIndex_ >= 0
            ? rules::text(gev_[static_cast<std::size_t>(selectedIndex_)].cameraMac).toStdString()
            : std::string();
}

void DiscoveryController::OnForceIP(QString selectedItem) {
    if (device_ == nullptr)
        return;
    // The record comes from the GigE Vision list by its MAC, not by the library's position.
    const int g = rules::findGevByMac(gev_, selectedItem);
    selectedIndex_ = g;
    if (g < 0) {
        // With no MAC remembered, a later OnConfigureIP returns without touching a camera.
        selectedMac_.clear();
        return;
    }
    const DiscoveryItemGEV& c = gev_[static_cast<std::size_t>(g)];
    selectedMac_ = rules::text(c.cameraMac).toStdString();
    const std::string adapterIp = rules::text(c.adapterIp).toStdString();
    const std::string gateway = rules::text(c.cameraDefaultGateway).toStdString();
    networkData_.values = {rules::text(c.adapterMac).toStdString(),
                           adapterIp,
                           rules::text(c.adapterSubnetMask).toStdString(),
                           gateway,
                           selectedMac_,
                           adapterIp.substr(0, 12),
                           rules::text(c.adapterSubnetMask).toStdString(),
                           gateway};
    forceIp_->setValues(networkData_);
    forceIp_->show();
}

void DiscoveryController::OnConfigureIP(VZNetworkData& data) {
    networkData_ = data;
    // Needs a target left by OnForceIP or OnSelectionChanged.
    if (device_ == nullptr || selectedIndex_ < 0 || selectedMac_.empty())
        return;
    // The library's position of the camera with that MAC, resolved right before the force-IP.
    int result = static_cast<int>(kNotFound);
    // The lookup goes from MAC to current record, to its label, to the library's index, so a list
    // that changed while the dialog was open cannot redirect the call to another camera.
    const int g = rules::findGevByMac(gev_, QString::fromStdString(selectedMac_));
    if (g >= 0) {
        std::shared_ptr<DiscoveryItem> record;
        const int index = device_->findCameraInList(
            rules::cameraLabel(gev_[static_cast<std::size_t>(g)]).toStdString(), record);
        if (validIndex(index)) {
            NetworkData nd;
            // Must hold at least eight entries, in the order OnForceIP wrote them.
            const auto& v = networkData_.values;
            nd.macAddress = v[0].c_str();
            nd.currentIp = v[1].c_str();
            nd.currentSubnetMask = v[2].c_str();
            nd.currentGateway = v[3].c_str();
            nd.adapter = v[4].c_str();
            nd.newIp = v[5].c_str();
            nd.newSubnetMask = v[6].c_str();
            nd.newGateway = v[7].c_str();
            result = device_->forceIP(index, nd);
        }
    }
    if (result != 0) {
        // Zeroed, so the message just has no detail if the device writes no description.
        char name[256] = {}, description[256] = {};
        device_->getErrorString(result, name, description);
        prompts_->warning(forceIp_, tr("Force IP"),
                          tr("Force IP failed: %1").arg(QString::fromLatin1(description)));
        // The force-IP dialog stays open, so the user can correct the values and try again.
        return;
    }
    forceIp_->close();
    // The address has changed, so the records are read again; if that fails, the tree stays as it
    // was.
    if (discover() != 0)
        return;
    const int now = rules::findGevByMac(gev_, QString::fromStdString(selectedMac_));
    if (now < 0)
        return;
    selectedIndex_ = now;
    const QString label = rules::cameraLabel(gev_[static_cast<std::size_t>(now)]);
    // Set before the rebuild, which selects the row carrying this text.
    dialog_->setSelectionText(label);
    dialog_->rebuild(gev_, u3v_);
    // The rebuild selected the row with the label, which made it the current row.
    const QModelIndex current = dialog_->currentIndex();
    // An invalid index gives null here, and the row update is skipped.
    if (QStandardItem* row = dialog_->panel()->treeModel()->itemFromIndex(current)) {
        row->setText(label);
        row->setEditable(false);
        dialog_->setSelectionText(row->text());
        dialog_->updateDetails(row->text());
        const int g2 = rules::findGevByMac(gev_, row->text());
        // The new address can move the camera into or out of the adapter's subnet, so the icon is
        // chosen again.
        if (g2 >= 0)
            row->setIcon(QIcon(rules::inAdapterSubnet(gev_[static_cast<std::size_t>(g2)])
                                   ? QStringLiteral(":/images/GigE_Vision_Logo_24x24.png")
                                   : QStringLiteral(":/images/NotAvailable_24x24.png")));
    }
}

void DiscoveryController::OnIgnoreSubnet(bool ignore) {
    if (device_ == nullptr)
        return;
    gev_.clear();
    u3v_.clear();
    // Must be set before discovering, which passes it to the device; it also holds for later
    // refreshes and openings.
    ignoreSubnet_ = ignore;
    discover();
    dialog_->rebuild(gev_, u3v_);
}
