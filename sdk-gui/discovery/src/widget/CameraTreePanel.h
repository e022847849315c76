// The camera tree (adapters with their cameras, the USB branch) beside the details table of
// the selected camera: the part of the "System Cameras" dialog that other camera choosers reuse.
#pragma once

#include "VZDeviceManager/ICameraDevice.h"
#include "adapter_list.h"
#include "discovery_rules.h"

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

class QLabel;
class QTableView;
class QTreeView;

// Draws the details rows without a focus rectangle.
class MyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class CameraTreePanel : public QWidget {
    Q_OBJECT
public:
    explicit CameraTreePanel(QWidget* parent = nullptr);

    // Rebuilds the tree: the PC's adapters, the USB branch when `usb` is set, each GigE Vision
    // camera under the first adapter row whose text holds its adapter MAC (a row made from the
    // camera record when there is none), the USB3 Vision cameras under the USB branch. With no
    // camera at all, what to try shows under the tree.
    void fill(const std::vector<NetworkAdapter>& adapters, const std::vector<DiscoveryItemGEV>& gev,
              const std::vector<DiscoveryItemU3V>& u3v, bool usb);
    void showDetails(const discovery_rules::DetailRows& rows);
    void clearDetails();
    // Selects (whole rows) every camera row whose text equals `label`.
    void selectCameraRows(const QString& label);

    QTreeView* tree() const { return tree_; }
    QTableView* details() const { return details_; }
    QStandardItemModel* treeModel() { return &treeModel_; }
    QStandardItemModel* detailsModel() { return &detailsModel_; }
    QStandardItem* usbRow() const { return usbRow_; }
    QLabel* noCameraLabel() const { return noCamera_; }

private:
    QTreeView* tree_;
    QTableView* details_;
    QLabel* noCamera_;
    QStandardItemModel treeModel_;
    QStandardItemModel detailsModel_;
    QStandardItem* usbRow_ = nullptr;
};
