// The camera tree panel: the tree and the details table, details shown for the selection, and
// a camera's rows selected by its label.
#include "CameraTreePanel.h"

#include "VZDiscoveryBrowserWidget/NoCameraHint.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace rules = discovery_rules;

// Shows discovered cameras as a two-level tree beside a table of name and value rows. A fill
// rebuilds the tree from the discovery lists: top rows for adapters and USB come first, because
// cameras are then hung under them by searching the row texts. Details are not derived from the
// tree here; the owner passes the rows in for the selected camera, and each fill empties them.
// Rows are found again by their label text, so labels serve as keys as well as display.
void MyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

namespace {

// The item has no owner until it is appended to a model or a parent row, which then deletes it.
QStandardItem* readOnlyRow(const QString& text, const QString& icon) {
    auto* item = new QStandardItem(QIcon(icon), text);
    item->setEditable(false);
    return item;
}

// Resource paths resolve only after the images resource is registered, which DiscoveryCamera does
// before it makes a controller.
const QString kAdapterIcon = QStringLiteral(":/images/network_adapter_24x24.png");

} // namespace

// The views are child widgets while the models are members, so the models are destroyed first;
// Qt's views let go of a model when it is destroyed.
CameraTreePanel::CameraTreePanel(QWidget* parent)
    : QWidget(parent), tree_(new QTreeView(this)), details_(new QTableView(this)),
      noCamera_(new QLabel(QString::fromStdString(NoCameraAnsweredText()), this)) {
    QFont small = font();
    small.setPointSize(8);
    treeModel_.setColumnCount(1);
    treeModel_.setHorizontalHeaderLabels({QString()});
    tree_->setModel(&treeModel_);
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(16, 16));
    tree_->setAlternatingRowColors(true);
    tree_->setItemsExpandable(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setFont(small);

    detailsModel_.setColumnCount(2);
    details_->setModel(&detailsModel_);
    details_->horizontalHeader()->hide();
    details_->verticalHeader()->hide();
    details_->setShowGrid(false);
    details_->setAlternatingRowColors(true);
    details_->setSelectionBehavior(QAbstractItemView::SelectRows);
    details_->setSelectionMode(QAbstractItemView::SingleSelection);
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its delegate, so the table is also given as its parent.
    details_->setItemDelegate(new MyDelegate(details_));
    details_->setFont(small);

    noCamera_->setObjectName("NoCameraAnswered");
    noCamera_->setWordWrap(true);
    // Hidden until a fill has shown that there really is no camera.
    noCamera_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(tree_, 1);
    left->addWidget(noCamera_);
    // The stretch factors share the width 60 to 40 between tree and details.
    layout->addLayout(left, 60);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Device Information"), this));
    right->addWidget(details_);
    layout->addLayout(right, 40);
}

void CameraTreePanel::fill(const std::vector<NetworkAdapter>& adapters,
                           const std::vector<DiscoveryItemGEV>& gev,
                           const std::vector<DiscoveryItemU3V>& u3v, bool usb) {
    // Removing the rows deletes their items, including the one usbRow_ points to, so the pointer
    // is cleared below before it can be used again.
    treeModel_.removeRows(0, treeModel_.rowCount());
    clearDetails();
    usbRow_ = nullptr;
    QStandardItem* root = treeModel_.invisibleRootItem();
    for (const NetworkAdapter& a : adapters)
        root->appendRow(readOnlyRow(rules::adapterLabel(a.description, a.mac, a.ip), kAdapterIcon));
    if (usb) {
        usbRow_ = readOnlyRow(QStringLiteral("USB Interface"),
                              QStringLiteral(":/images/USB_alt_2_24x24.png"));
        root->appendRow(usbRow_);
    }
    for (const DiscoveryItemGEV& camera : gev) {
        const QString adapterMac = rules::text(camera.adapterMac);
        QStandardItem* parent = nullptr;
        // Stops at the first match. The row count is read on each pass, so rows added for earlier
        // cameras are searched too. An empty MAC is contained in every text and therefore matches
        // the first row.
        for (int r = 0; r < treeModel_.rowCount() && parent == nullptr; ++r)
            if (treeModel_.item(r)->text().contains(adapterMac))
                parent = treeModel_.item(r);
        if (parent == nullptr) {
            // A row made here comes after the USB branch, since that was appended before the
            // cameras.
            parent = readOnlyRow(rules::adapterLabel(camera), kAdapterIcon);
            root->appendRow(parent);
        }
        parent->appendRow(readOnlyRow(rules::cameraLabel(camera),
                                      rules::inAdapterSubnet(camera)
                                          ? QStringLiteral(":/images/GigE_Vision_Logo_24x24.png")
                                          : QStringLiteral(":/images/NotAvailable_24x24.png")));
    }
    // Without the USB branch there is no row to hang these cameras under, so they are left out of
    // the tree.
    if (usbRow_ != nullptr)
        for (const DiscoveryItemU3V& camera : u3v)
            usbRow_->appendRow(readOnlyRow(rules::cameraLabel(camera),
                                           QStringLiteral(":/images/usb3vision-logo_24x24.png")));
    // Rebuilt rows start collapsed, so the tree is expanded after each fill.
    tree_->expandAll();
    noCamera_->setVisible(gev.empty() && u3v.empty());
}

void CameraTreePanel::clearDetails() {
    detailsModel_.removeRows(0, detailsModel_.rowCount());
}

void CameraTreePanel::showDetails(const rules::DetailRows& rows) {
    clearDetails();
    for (const auto& [name, value] : rows) {
        auto* n = new QStandardItem(name);
        auto* v = new QStandardItem(value);
        n->setEditable(false);
        v->setEditable(false);
        detailsModel_.appendRow({n, v});
    }
    // Heights are set per existing row, so this has to follow the appending.
    for (int r = 0; r < detailsModel_.rowCount(); ++r)
        details_->setRowHeight(r, 20);
    // Every name and value whole: the names' column as wide as they are, the values' at least as
    // wide as they are (scrolled when the panel is narrower) and to the panel's edge.
    details_->resizeColumnToContents(0);
    details_->resizeColumnToContents(1);
    // Column 1 must have been fitted to its contents just before, or an earlier, wider setting
    // would count as its minimum. With a viewport of 400 and names 120 wide, values needing 200
    // get 280, while values needing 350 keep 350 and scroll.
    details_->setColumnWidth(1, std::max(details_->columnWidth(1),
                                         details_->viewport()->width() - details_->columnWidth(0)));
}

// Looks only at the second level, so adapter rows never match. Rows are added to the selection
// without clearing it, so a caller wanting just these must clear it first.
void CameraTreePanel::selectCameraRows(const QString& label) {
    auto* selection = tree_->selectionModel();
    for (int r = 0; r < treeModel_.rowCount(); ++r) {
        QStandardItem* top = treeModel_.item(r);
        for (int c = 0; c < top->rowCount(); ++c)
            if (top->child(c)->text() == label)
                selection->select(top->child(c)->index(),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}
