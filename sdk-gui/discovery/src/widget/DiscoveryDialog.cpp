// The System Cameras dialog's buttons, selection, details, refresh timer and subnet switch.
#include "DiscoveryDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>

namespace rules = discovery_rules;

// Builds the camera window and turns widget events into signals for its owner, which runs the
// discovery and hands the results back through rebuild. The selection is remembered as the row's
// text, not as an index, so it survives a refill of the tree; camera lookups and outgoing signals
// work with that text too. The refresh timer runs in a loop: a tick stops it and emits
// RefreshList, and rebuild starts it again. Calling prepareOpen before showing clears the
// selection left from an earlier use.
DiscoveryDialog::DiscoveryDialog(bool usb, QWidget* parent)
    : QDialog(parent), panel_(new CameraTreePanel(this)),
      connect_(new QPushButton(tr("Connect"), this)), cancel_(new QPushButton(tr("Cancel"), this)),
      forceIp_(new QPushButton(tr("ForceIP"), this)),
      ignoreSubnet_(new QCheckBox(tr("Ignore Subnet"), this)), usb_(usb) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(panel_, 0, 0);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {connect_, cancel_, forceIp_}) {
        b->setFixedWidth(90);
        buttons->addWidget(b);
    }
    buttons->addWidget(ignoreSubnet_);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 0);
    connect_->setEnabled(false);
    forceIp_->setEnabled(false);
    setWindowTitle(tr("System Cameras"));
    resize(1000, 400);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    connect(panel_->tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DiscoveryDialog::SelectionChanged);
    connect(connect_, &QPushButton::clicked, this, &DiscoveryDialog::OnConnectCamera);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    connect(forceIp_, &QPushButton::clicked, this, &DiscoveryDialog::OnForceIP);
    // clicked, unlike toggled, fires for the user's click but not for setChecked, so setting the
    // box from code emits no IgnoreSubnet.
    connect(ignoreSubnet_, &QCheckBox::clicked, this, &DiscoveryDialog::OnIgnoreSubnet);
    // Cancel and the title bar's close button both end in QDialog's reject, so finished covers
    // them.
    connect(this, &QDialog::finished, this, &DiscoveryDialog::OnCloseDialog);
    connect(&timer_, &QTimer::timeout, this, &DiscoveryDialog::OnRefresh);
    connect(panel_->tree(), &QTreeView::doubleClicked, this,
            &DiscoveryDialog::OnConnectCameraDblClicked);
}

void DiscoveryDialog::fillTree(const std::vector<DiscoveryItemGEV>& gev,
                               const std::vector<DiscoveryItemU3V>& u3v) {
    // The records hold plain char pointers, so these copies share the texts with the caller's
    // lists; the texts must live until the next fill.
    gev_ = gev;
    u3v_ = u3v;
    current_ = QModelIndex();
    panel_->fill(networkAdapters(), gev_, u3v_, usb_);
}

void DiscoveryDialog::rebuild(const std::vector<DiscoveryItemGEV>& gev,
                              const std::vector<DiscoveryItemU3V>& u3v) {
    timer_.stop();
    // Taken before the refill, so a selection signal raised while the rows change cannot lose the
    // text.
    const QString keep = selectionText_;
    fillTree(gev, u3v);
    selectionText_ = keep;
    if (!selectionText_.isEmpty()) {
        updateDetails(selectionText_);
        panel_->selectCameraRows(selectionText_);
    }
    timer_.start(5000);
}

void DiscoveryDialog::prepareOpen() {
    selectionText_.clear();
    forceIp_->setEnabled(false);
    timer_.start(5000);
}

void DiscoveryDialog::SelectionChanged(const QItemSelection& selected, const QItemSelection&) {
    // A pure deselection returns here and leaves the last text in place.
    if (selected.indexes().isEmpty())
        return;
    current_ = selected.indexes().first();
    selectionText_ = current_.data(Qt::DisplayRole).toString();
    updateDetails(selectionText_);
}

void DiscoveryDialog::updateDetails(const QString& text) {
    panel_->clearDetails();
    connect_->setEnabled(false);
    forceIp_->setEnabled(false);
    const int g = rules::findGevByMac(gev_, text);
    if (g >= 0) {
        panel_->showDetails(rules::detailRows(gev_[static_cast<std::size_t>(g)]));
        const std::int32_t status = gev_[static_cast<std::size_t>(g)].accessStatus;
        // Status 0 enables both buttons, 2 leaves only ForceIP usable, and other values such as 1
        // leave both off.
        connect_->setEnabled(status == 0);
        forceIp_->setEnabled(status == 0 || status == 2);
    }
    const int u = rules::findU3vByGuid(u3v_, text);
    if (u >= 0) {
        panel_->showDetails(rules::detailRows(u3v_[static_cast<std::size_t>(u)]));
        connect_->setEnabled(true);
    }
    // SelectionChanged and rebuild pass the stored text itself, so the signal is for callers with
    // a different one.
    if (text != selectionText_)
        emit selectionChanged(text);
}

void DiscoveryDialog::OnConnectCamera() {
    emit ConnectCamera(selectionText_);
}

void DiscoveryDialog::OnConnectCameraDblClicked(const QModelIndex&) {
    if (connect_->isEnabled())
        OnConnectCamera();
}

void DiscoveryDialog::OnForceIP() {
    // Refreshing stays off until rebuild, startRefresh or prepareOpen starts the timer again, so
    // no tick replaces the list meanwhile.
    timer_.stop();
    connect_->setEnabled(false);
    emit ForceIP(selectionText_);
}

void DiscoveryDialog::OnCloseDialog() {
    timer_.stop();
    emit CloseDialog();
}

void DiscoveryDialog::OnRefresh() {
    timer_.stop();
    emit RefreshList(selectionText_);
}

void DiscoveryDialog::OnIgnoreSubnet(bool checked) {
    connect_->setEnabled(false);
    emit IgnoreSubnet(checked);
}
