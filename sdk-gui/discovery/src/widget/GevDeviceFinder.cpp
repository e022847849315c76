#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"

#include "CameraTreePanel.h"
#include "qtcall/owner.h"
#include "qtcall/qtcall.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <deque>
#include <mutex>

namespace rules = discovery_rules;

void initDiscoveryResources();

namespace {

// Owned texts behind the camera records the tree shows.
struct FinderRecord {
    std::string model, version, info, serial, user, mac, ip, mask, gateway, hostIp, hostMask,
        hostName, hostMac;
};

DiscoveryItemGEV recordOf(const FinderRecord& r) {
    DiscoveryItemGEV g;
    g.modelName = r.model.c_str();
    g.deviceVersion = r.version.c_str();
    g.manufacturerInfo = r.info.c_str();
    g.serialNumber = r.serial.c_str();
    g.userDefinedName = r.user.c_str();
    g.cameraMac = r.mac.c_str();
    g.cameraIp = r.ip.c_str();
    g.cameraSubnetMask = r.mask.c_str();
    g.cameraDefaultGateway = r.gateway.c_str();
    g.adapterIp = r.hostIp.c_str();
    g.adapterSubnetMask = r.hostMask.c_str();
    g.adapterName = r.hostName.c_str();
    g.adapterDescription = r.hostName.c_str();
    g.adapterMac = r.hostMac.c_str();
    g.accessStatus = rules::inAdapterSubnet(g) ? 0 : 2;
    g.protocol = 1;
    return g;
}

class FinderDialog : public QDialog {
public:
    FinderDialog(const std::string& title, const std::vector<const PvDeviceInfo*>& devices)
        : panel_(new CameraTreePanel(this)),
          buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
        setWindowTitle(QString::fromStdString(title));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        resize(1000, 400);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(panel_);
        layout->addWidget(buttons_);
        for (const PvDeviceInfo* d : devices) {
            const auto* gev = dynamic_cast<const PvDeviceInfoGEV*>(d);
            if (gev == nullptr)
                continue;
            FinderRecord r;
            r.model = gev->GetModelName().str();
            r.version = gev->GetVersion().str();
            r.info = gev->GetManufacturerInfo().str();
            r.serial = gev->GetSerialNumber().str();
            r.user = gev->GetUserDefinedName().str();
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
            texts_.push_back(std::move(r));
            devices_.push_back(d);
        }
        for (const FinderRecord& r : texts_)
            records_.push_back(recordOf(r));
        panel_->fill({}, records_, {}, false);
        ok()->setEnabled(false);
        connect(panel_->tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { onSelection(); });
        connect(panel_->tree(), &QTreeView::doubleClicked, this, [this] {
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
        chosen_ = nullptr;
        panel_->clearDetails();
        const QModelIndexList rows = panel_->tree()->selectionModel()->selectedIndexes();
        const QString text = rows.isEmpty() ? QString() : rows.first().data().toString();
        // Only camera rows choose; their labels carry the camera's MAC.
        const int i = rules::findGevByMac(records_, text);
        if (i >= 0 && text == rules::cameraLabel(records_[static_cast<std::size_t>(i)])) {
            panel_->showDetails(rules::detailRows(records_[static_cast<std::size_t>(i)]));
            chosen_ = devices_[static_cast<std::size_t>(i)];
        }
        ok()->setEnabled(chosen_ != nullptr);
    }

    CameraTreePanel* panel_;
    QDialogButtonBox* buttons_;
    std::deque<FinderRecord> texts_;
    std::vector<DiscoveryItemGEV> records_;
    std::vector<const PvDeviceInfo*> devices_;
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
            QObject::connect(dialog.get(), &QDialog::finished, [&run] { run.quit(); });
            dialog->show();
        },
        [&] {
            if (dialog->result() == QDialog::Accepted)
                chosen = dialog->chosen();
            dialog.reset();
        });
    return chosen;
}

bool InstallGevDeviceFinder() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    PvDeviceFinderProvider previous = PvSetDeviceFinderProvider(&ShowGevDeviceFinder);
    if (previous) {
        PvSetDeviceFinderProvider(std::move(previous));
        return false;
    }
    return true;
}
