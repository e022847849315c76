// The device finder window over the layer's found devices, installed as its finder provider.
#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"

#include "CameraTreePanel.h"
#include "qtcall/owner.h"
#include "qtcall/qtcall.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <tuple>

namespace rules = discovery_rules;

// Lets the user pick one of the devices a caller has already found, and returns that caller's own
// pointer or null. The devices are sorted, their texts copied into FinderRecords, and camera
// records pointing into those copies are given to the tree panel. A selected row's label is looked
// up in the records, and the index found leads back to the device. InstallGevDeviceFinder
// registers this chooser unless another provider is already in place.
void initDiscoveryResources();

namespace {

// Owned texts behind the camera records the tree shows.
struct FinderRecord {
    std::string model, version, info, serial, user, mac, ip, mask, gateway, hostIp, hostMask,
        hostName, hostMac, guid, vendor;
};

// The texts every kind of camera record has.
void fillCommon(DiscoveryItem& item, const FinderRecord& r) {
    // These are borrowed pointers into r, so the record must neither move nor change while the
    // item is in use.
    item.modelName = r.model.c_str();
    item.deviceVersion = r.version.c_str();
    item.manufacturerInfo = r.info.c_str();
    item.serialNumber = r.serial.c_str();
    item.userDefinedName = r.user.c_str();
}

DiscoveryItemGEV gevRecordOf(const FinderRecord& r) {
    DiscoveryItemGEV g;
    fillCommon(g, r);
    g.cameraMac = r.mac.c_str();
    g.cameraIp = r.ip.c_str();
    g.cameraSubnetMask = r.mask.c_str();
    g.cameraDefaultGateway = r.gateway.c_str();
    g.adapterIp = r.hostIp.c_str();
    g.adapterSubnetMask = r.hostMask.c_str();
    g.adapterName = r.hostName.c_str();
    // The adapter's row label is built from the description, so the interface name is used for it
    // as well.
    g.adapterDescription = r.hostName.c_str();
    g.adapterMac = r.hostMac.c_str();
    g.accessStatus = rules::inAdapterSubnet(g) ? 0 : 2;
    // connectDescription takes 1 as the sign that the record is a DiscoveryItemGEV and casts on
    // it.
    g.protocol = 1;
    return g;
}

DiscoveryItemU3V u3vRecordOf(const FinderRecord& r) {
    DiscoveryItemU3V u;
    fillCommon(u, r);
    u.deviceGUID = r.guid.c_str();
    u.vendorName = r.vendor.c_str();
    u.protocol = 2;
    return u;
}

FinderRecord commonTexts(const PvDeviceInfo& d) {
    FinderRecord r;
    r.model = d.GetModelName().str();
    r.version = d.GetVersion().str();
    r.info = d.GetManufacturerInfo().str();
    r.serial = d.GetSerialNumber().str();
    r.user = d.GetUserDefinedName().str();
    r.vendor = d.GetVendorName().str();
    return r;
}

// A device's IPv4 address as a number (0 for none), for ordering.
std::uint32_t addressOf(const PvDeviceInfoGEV& d) {
    in_addr a{};
    return inet_pton(AF_INET, d.GetIPAddress().str().c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

// The order the devices are shown in, the same at every opening whatever order their answers
// came in: GigE Vision devices by adapter, then address, then MAC; USB3 Vision ones by GUID.
std::vector<const PvDeviceInfo*> shownOrder(std::vector<const PvDeviceInfo*> devices) {
    // Tuples compare field by field, so the leading 0 or 1 puts GigE Vision devices ahead of the
    // rest. Both returns must build the same tuple type, hence the empty string and the typed zero
    // in the second one. A device without an interface has an empty adapter MAC and sorts before
    // those with one.
    const auto key = [](const PvDeviceInfo* d) {
        if (const auto* gev = dynamic_cast<const PvDeviceInfoGEV*>(d)) {
            const PvInterface* nic = gev->GetInterface();
            return std::make_tuple(0, nic != nullptr ? nic->GetMACAddress().str() : std::string(),
                                   addressOf(*gev), gev->GetMACAddress().str());
        }
        const auto* u3v = dynamic_cast<const PvDeviceInfoU3V*>(d);
        return std::make_tuple(1, std::string(), std::uint32_t{0},
                               u3v != nullptr ? u3v->GetDeviceGUID().str() : std::string());
    };
    // Devices with equal keys stay in the order in which they were passed in.
    std::stable_sort(devices.begin(), devices.end(),
                     [&](const PvDeviceInfo* a, const PvDeviceInfo* b) { return key(a) < key(b); });
    return devices;
}

class FinderDialog : public QDialog {
public:
    FinderDialog(const std::string& title, const std::vector<const PvDeviceInfo*>& found)
        : panel_(new CameraTreePanel(this)),
          buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
        setWindowTitle(QString::fromStdString(title));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        resize(1000, 400);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(panel_);
        layout->addWidget(buttons_);
        // GigE Vision devices under their adapters, USB3 Vision devices under the USB branch.
        for (const PvDeviceInfo* d : shownOrder(found)) {
            // A device that is neither GigE Vision nor USB3 Vision matches no branch and is left
            // out of the tree.
            if (const auto* gev = dynamic_cast<const PvDeviceInfoGEV*>(d)) {
                FinderRecord r = commonTexts(*gev);
                r.mac = gev->GetMACAddress().str();
                r.ip = gev->GetIPAddress().str();
                r.mask = gev->GetSubnetMask().str();
                r.gateway = gev->GetDefaultGateway().str();
                if (const PvInterface* nic = gev->GetInterface()) {
                    r.hostIp = nic->GetIPAddress().str();
                    r.hostMask = nic->GetSubnetMask().str();
                    r.hostName = nic->GetName().str();
                    r.hostMac = nic->GetMACAddress().str();
                }
                // Text, device and later the record are appended in step, so one index addresses
                // the same camera in all three lists.
                gevTexts_.push_back(std::move(r));
                gevDevices_.push_back(d);
            } else if (const auto* u3v = dynamic_cast<const PvDeviceInfoU3V*>(d)) {
                FinderRecord r = commonTexts(*u3v);
                r.guid = u3v->GetDeviceGUID().str();
                u3vTexts_.push_back(std::move(r));
                u3vDevices_.push_back(d);
            }
        }
        // Records are made once all texts are in place, since they keep pointers into them.
        for (const FinderRecord& r : gevTexts_)
            gevRecords_.push_back(gevRecordOf(r));
        for (const FinderRecord& r : u3vTexts_)
            u3vRecords_.push_back(u3vRecordOf(r));
        // With no adapter list passed, the adapter rows come from the cameras' own adapter fields.
        // The USB branch is asked for only when a USB3 Vision camera is there.
        panel_->fill({}, gevRecords_, u3vRecords_, !u3vRecords_.empty());
        ok()->setEnabled(false);
        connect(panel_->tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { onSelection(); });
        connect(panel_->tree(), &QTreeView::doubleClicked, this, [this] {
            // OK is enabled only for a camera row, so a double-click on an adapter or the USB
            // branch does not accept.
            if (ok()->isEnabled())
                accept();
        });
        connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    const PvDeviceInfo* chosen() const { return chosen_; }
    QPushButton* ok() const { return buttons_->button(QDialogButtonBox::Ok); }

private:
    void onSelection() {
        // Cleared first, so a row that is no camera leaves nothing chosen and OK disabled.
        chosen_ = nullptr;
        panel_->clearDetails();
        const QModelIndexList rows = panel_->tree()->selectionModel()->selectedIndexes();
        const QString text = rows.isEmpty() ? QString() : rows.first().data().toString();
        // Only camera rows choose; their labels carry the camera's MAC or device GUID.
        const int g = rules::findGevByMac(gevRecords_, text);
        const int u = rules::findU3vByGuid(u3vRecords_, text);
        // The lookup only tests that the MAC occurs in the text; comparing with the full label
        // keeps other rows that happen to contain it from choosing the camera.
        if (g >= 0 && text == rules::cameraLabel(gevRecords_[static_cast<std::size_t>(g)])) {
            panel_->showDetails(rules::detailRows(gevRecords_[static_cast<std::size_t>(g)]));
            chosen_ = gevDevices_[static_cast<std::size_t>(g)];
        } else if (u >= 0 && text == rules::cameraLabel(u3vRecords_[static_cast<std::size_t>(u)])) {
            panel_->showDetails(rules::detailRows(u3vRecords_[static_cast<std::size_t>(u)]));
            chosen_ = u3vDevices_[static_cast<std::size_t>(u)];
        }
        ok()->setEnabled(chosen_ != nullptr);
    }

    CameraTreePanel* panel_;
    QDialogButtonBox* buttons_;
    // A deque keeps its elements in place when it grows at the end, so c_str() pointers into them
    // stay valid. The texts must not change once the records exist.
    std::deque<FinderRecord> gevTexts_, u3vTexts_;
    std::vector<DiscoveryItemGEV> gevRecords_;
    std::vector<DiscoveryItemU3V> u3vRecords_;
    std::vector<const PvDeviceInfo*> gevDevices_, u3vDevices_;
    const PvDeviceInfo* chosen_ = nullptr;
};

} // namespace

const PvDeviceInfo* ShowGevDeviceFinder(const std::string& title,
                                        const std::vector<const PvDeviceInfo*>& devices,
                                        PvWindowHandle parent) {
    const PvDeviceInfo* chosen = nullptr;
    std::unique_ptr<FinderDialog> dialog;
    vzqt::StandaloneRun run("GEV Device Selection");
    run.run(
        [&] {
            initDiscoveryResources();
            dialog = std::make_unique<FinderDialog>(title, devices);
            // Modal over its owner: a host's modal dialog would otherwise keep its input.
            vzqt::setOwner(dialog.get(), vzqt::ownerWidget(parent), true);
            // finished comes after accepting and rejecting alike, so either way ends the run.
            QObject::connect(dialog.get(), &QDialog::finished, [&run] { run.quit(); });
            dialog->show();
        },
        [&] {
            // Read before the dialog is destroyed, because the choice is its member; the device it
            // points to belongs to the caller and outlives the dialog.
            if (dialog->result() == QDialog::Accepted)
                chosen = dialog->chosen();
            dialog.reset();
        });
    return chosen;
}

bool InstallGevDeviceFinder() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Setting returns the provider that was there, so finding one means putting it back. A second
    // call finds this finder itself, restores it and returns false.
    PvDeviceFinderProvider previous = PvSetDeviceFinderProvider(&ShowGevDeviceFinder);
    if (previous) {
        PvSetDeviceFinderProvider(std::move(previous));
        return false;
    }
    return true;
}
