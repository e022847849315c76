// The "System Cameras" dialog: the camera tree and details, "Connect", "Cancel", "ForceIP" and
// "Ignore Subnet", refreshed every 5 s.
#pragma once

#include "CameraTreePanel.h"

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QTimer>

class QCheckBox;
class QPushButton;

class DiscoveryDialog : public QDialog {
    Q_OBJECT
public:
    DiscoveryDialog(bool usb, QWidget* parent = nullptr);

    // Tree from the lists; a selection text is shown again and its rows selected, and the
    // refresh timer restarts.
    void fillTree(const std::vector<DiscoveryItemGEV>& gev,
                  const std::vector<DiscoveryItemU3V>& u3v);
    void rebuild(const std::vector<DiscoveryItemGEV>& gev,
                 const std::vector<DiscoveryItemU3V>& u3v);
    // Before showing: no selection, "ForceIP" off, the refresh timer running.
    void prepareOpen();
    void stopRefresh() { timer_.stop(); }
    void startRefresh() { timer_.start(5000); }
    bool refreshing() const { return timer_.isActive(); }

    // Details and buttons for a selection text.
    void updateDetails(const QString& text);
    const QString& selectionText() const { return selectionText_; }
    void setSelectionText(const QString& text) { selectionText_ = text; }
    QModelIndex currentIndex() const { return current_; }
    CameraTreePanel* panel() const { return panel_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* forceIpButton() const { return forceIp_; }
    QCheckBox* ignoreSubnetBox() const { return ignoreSubnet_; }
    const std::vector<DiscoveryItemGEV>& gevList() const { return gev_; }

signals:
    void ConnectCamera(QString name);
    void CloseDialog();
    void ForceIP(QString selectedItem);
    void IgnoreSubnet(bool ignore);
    void RefreshList(QString selectedItem);
    void selectionChanged(QString selectedItem);

public slots:
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnConnectCamera();
    void OnConnectCameraDblClicked(const QModelIndex& index);
    void OnForceIP();
    void OnCloseDialog();
    void OnRefresh();
    void OnIgnoreSubnet(bool checked);

private:
    CameraTreePanel* panel_;
    QPushButton* connect_;
    QPushButton* cancel_;
    QPushButton* forceIp_;
    QCheckBox* ignoreSubnet_;
    QTimer timer_;
    std::vector<DiscoveryItemGEV> gev_;
    std::vector<DiscoveryItemU3V> u3v_;
    bool usb_;
    QModelIndex current_;
    QString selectionText_;
};
