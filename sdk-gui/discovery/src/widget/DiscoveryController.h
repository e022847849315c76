// Joins the discovery and force-IP dialogs to a camera device and the owner's receiver.
#pragma once

#include "DiscoveryDialog.h"
#include "ForceIPDialog.h"
#include "VZDiscoveryBrowserWidget/IEventDiscovery.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// The force-IP failure box; tests replace it.
class IDiscoveryPrompts {
public:
    virtual ~IDiscoveryPrompts() = default;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
};

class DiscoveryController : public QObject {
    Q_OBJECT
public:
    DiscoveryController(QWidget* parent, bool usb, IEventDiscovery* receiver, ICameraDevice* device,
                        int x, int y);
    ~DiscoveryController() override;

    // Runs discovery, sends the list text, fills and shows the dialog.
    void open();
    void setPrompts(std::shared_ptr<IDiscoveryPrompts> prompts) { prompts_ = std::move(prompts); }
    // Called after the dialog closed (a stand-alone run ends its loop with it).
    void setOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

    DiscoveryDialog* dialog() const { return dialog_.data(); }
    ForceIPDialog* forceIpDialog() const { return forceIp_.data(); }
    int selectedIndex() const { return selectedIndex_; }
    const VZNetworkData& networkData() const { return networkData_; }
    const std::vector<DiscoveryItemGEV>& gevList() const { return gev_; }

public slots:
    void OnConnectCamera(QString name);
    void OnCloseDialog();
    void OnRefreshList(QString selectedItem);
    void OnForceIP(QString selectedItem);
    void OnConfigureIP(VZNetworkData& vzNetworkData);
    void OnIgnoreSubnet(bool ignore);
    void OnSelectionChanged(QString selectedItem);

private:
    int discover();
    bool validIndex(int index) const;

    std::vector<DiscoveryItemGEV> gev_;
    std::vector<DiscoveryItemU3V> u3v_;
    // Owned; guarded because an owner window deletes its owned windows with itself.
    QPointer<DiscoveryDialog> dialog_;
    QPointer<ForceIPDialog> forceIp_;
    ICameraDevice* device_;
    IEventDiscovery* receiver_;
    VZNetworkData networkData_;
    int selectedIndex_ = -1;
    // The force-IP target by its camera MAC: list positions shift between discoveries.
    std::string selectedMac_;
    QString selectedText_;
    bool ignoreSubnet_ = false;
    std::shared_ptr<IDiscoveryPrompts> prompts_;
    std::function<void()> onClosed_;
};
