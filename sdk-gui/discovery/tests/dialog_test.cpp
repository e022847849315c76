// The "System Cameras" and "Force IP" dialogs on a scripted device, offscreen.
#include "DiscoveryController.h"
#include "VZDiscoveryBrowserWidget/DiscoveryCamera.h"
#include "scripted_device.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Drives the real dialogs through a controller, with a scripted device in place of the camera
// library, and checks rows, buttons, events and the device's own records. The fixture installs one
// fixed adapter, and open() builds a controller wired to a Receiver and a Prompts that record what
// they are told. Tests select rows by label and click buttons or call slots directly, so none has
// to wait for the refresh timer. Each test declares its device before the controller, so the
// device is destroyed last.
QApplication& app() {
    // QApplication keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "dialog_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: windows deleted late must not outlive the toolkit at exit.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Stores the order of the events as well as their arguments, because some tests check which came
// first.
struct Receiver : IEventDiscovery {
    std::vector<std::string> events;
    std::string list;
    // Not a possible list position, so it shows that no connect request has arrived.
    int index = -2;
    std::string description, model;
    void OnCameraListEvent(std::string l) override {
        events.push_back("list");
        list = l;
    }
    void OnConnectRequestEvent(int i, std::string d, std::string m) override {
        events.push_back("connect");
        index = i;
        description = d;
        model = m;
    }
    void OnDiscoveryClosedEvent() override { events.push_back("closed"); }
};

// Collects warnings as "title: text" so that a test can compare them and nothing waits for a user.
struct Prompts : IDiscoveryPrompts {
    std::vector<QString> texts;
    void warning(QWidget*, const QString& title, const QString& text) override {
        texts.push_back(title + ": " + text);
    }
};

class DiscoveryDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No widget can be created before the application object exists.
        app();
        // A fixed adapter makes the tree's rows independent of the machine the tests run on.
        setNetworkAdapterSource([] {
            NetworkAdapter a;
            a.description = QStringLiteral("eth0");
            a.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
            a.ip = QStringLiteral("192.168.1.5");
            return std::vector<NetworkAdapter>{a};
        });
    }
    // The source is process-wide; an empty function brings back the system's adapters for whatever
    // runs next.
    void TearDown() override { setNetworkAdapterSource({}); }

    std::unique_ptr<DiscoveryController> open(ScriptedDevice* device) {
        auto c = std::make_unique<DiscoveryController>(nullptr, true, &receiver_, device, 0, 0);
        prompts_ = std::make_shared<Prompts>();
        // Set before open(), so that messages raised from then on reach the recorder.
        c->setPrompts(prompts_);
        c->open();
        return c;
    }
    // Searches top-level rows and their children and returns null if no label matches. The item
    // belongs to the model, so after a rebuild it has to be looked up again.
    static QStandardItem* row(DiscoveryController& c, const QString& label) {
        QStandardItemModel* m = c.dialog()->panel()->treeModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->item(r)->text() == label)
                return m->item(r);
            for (int k = 0; k < m->item(r)->rowCount(); ++k)
                if (m->item(r)->child(k)->text() == label)
                    return m->item(r)->child(k);
        }
        return nullptr;
    }
    static void select(DiscoveryController& c, QStandardItem* item) {
        // Changing the selection model raises selectionChanged just as a mouse click does, so the
        // dialog's own slot runs.
        c.dialog()->panel()->tree()->selectionModel()->select(
            item->index(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The row shows the resource's icon, and the resource is there to be shown.
    static bool iconIs(QStandardItem* item, const char* resource) {
        const QImage wanted = QIcon(QString::fromLatin1(resource)).pixmap(16, 16).toImage();
        // Without the null check a missing resource could pass, since two null images compare
        // equal.
        return !wanted.isNull() && item->icon().pixmap(16, 16).toImage() == wanted;
    }

    Receiver receiver_;
    std::shared_ptr<Prompts> prompts_;
};

TEST_F(DiscoveryDialogTest, TreeListsAdaptersWithTheirCamerasAndTheUsbBranch) {
    ScriptedDevice device;
    device.cameras = {gevCamera("00:0A:00:00:00:01", "192.168.1.20"),
                      gevCamera("00:0A:00:00:00:02", "192.168.2.20"), u3vCamera("GUID-1")};
    // Its adapter is not the one the fixture installs, so the tree has to make a row from the
    // camera's own fields.
    ScriptedCamera elsewhere = gevCamera("00:0A:00:00:00:03", "10.0.0.9");
    elsewhere.adapterMac = "AA:BB:CC:DD:EE:FF";
    elsewhere.adapterIp = "10.0.0.1";
    elsewhere.adapterDescription = "usb-eth";
    device.cameras.push_back(elsewhere);
    auto c = open(&device);
    // The camera added last still counts as the third GigE Vision one, as the USB3 Vision cameras
    // come after them with their own numbering.
    EXPECT_EQ(receiver_.list, "1- VZ-3D\r\n2- VZ-3D\r\n3- VZ-3D\r\n1- VZ-U3\r\n");
    EXPECT_EQ(c->dialog()->windowTitle(), QStringLiteral("System Cameras"));
    QStandardItemModel* m = c->dialog()->panel()->treeModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->item(0)->text(), QStringLiteral("'eth0' [00:11:22:33:44:55]  [192.168.1.5]"));
    EXPECT_EQ(m->item(1)->text(), QStringLiteral("USB Interface"));
    // An adapter known only from a camera comes after the installed ones and the USB branch.
    EXPECT_EQ(m->item(2)->text(), QStringLiteral("'usb-eth' [AA:BB:CC:DD:EE:FF]  [10.0.0.1]"));
    ASSERT_EQ(m->item(0)->rowCount(), 2);
    EXPECT_TRUE(iconIs(m->item(0)->child(0), ":/images/GigE_Vision_Logo_24x24.png"));
    EXPECT_TRUE(iconIs(m->item(0)->child(1), ":/images/NotAvailable_24x24.png"));
    EXPECT_EQ(m->item(1)->child(0)->text(), QStringLiteral("'VZ-U3' GUID-1"));
    EXPECT_TRUE(iconIs(m->item(1)->child(0), ":/images/usb3vision-logo_24x24.png"));
    EXPECT_TRUE(c->dialog()->refreshing());
    EXPECT_FALSE(c->dialog()->connectButton()->isEnabled());
}

TEST_F(DiscoveryDialogTest, SelectionEnablesButtonsByStatusAndShowsDetails) {
    ScriptedDevice device;
    device.cameras = {gevCamera("00:0A:00:00:00:01", "192.168.1.20", 0),
                      gevCamera("00:0A:00:00:00:02", "192.168.2.20", 2),
                      gevCamera("00:0A:00:00:00:04", "192.168.1.22", 1), u3vCamera("GUID-1")};
    auto c = open(&device);
    DiscoveryDialog* d = c->dialog();
    struct Case {
        const char* label;
        bool connect, forceIp;
        int detailRows;
    };
    // Statuses 0, 2 and 1 in turn, then a USB3 Vision camera, which can connect but has no address
    // to force, then two rows that are no cameras. The row counts 10 and 12 are the lengths of the
    // two detailRows lists.
    const Case cases[] = {
        {"VZ-3D [00:0A:00:00:00:01]  [192.168.1.20]", true, true, 10},
        {"VZ-3D [00:0A:00:00:00:02]  [192.168.2.20]", false, true, 10},
        {"VZ-3D [00:0A:00:00:00:04]  [192.168.1.22]", false, false, 10},
        {"'VZ-U3' GUID-1", true, false, 12},
        {"'eth0' [00:11:22:33:44:55]  [192.168.1.5]", false, false, 0},
        {"USB Interface", false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        QStandardItem* item = row(*c, QString::fromLatin1(k.label));
        ASSERT_NE(item, nullptr);
        select(*c, item);
        EXPECT_EQ(d->selectionText(), QString::fromLatin1(k.label));
        EXPECT_EQ(d->connectButton()->isEnabled(), k.connect);
        EXPECT_EQ(d->forceIpButton()->isEnabled(), k.forceIp);
        EXPECT_EQ(d->panel()->detailsModel()->rowCount(), k.detailRows);
    }
    // A double-click connects only while "Connect" is enabled.
    select(*c, row(*c, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.2.20]")));
    // The selected camera has status 2, which leaves Connect disabled, so the slot returns without
    // a request and the dialog stays open.
    d->OnConnectCameraDblClicked(d->currentIndex());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(receiver_.events, std::vector<std::string>{"list"});
}

TEST_F(DiscoveryDialogTest, ConnectSendsTheClosedEventBeforeTheRequest) {
    ScriptedDevice device;
    device.cameras = {u3vCamera("GUID-1"), gevCamera("00:0A:00:00:00:01", "192.168.1.20"),
                      gevCamera("00:0A:00:00:00:02", "192.168.1.21")};
    auto c = open(&device);
    select(*c, row(*c, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.1.21]")));
    c->dialog()->connectButton()->click();
    // A receiver can rely on the dialog having reported its closing before it is asked to connect.
    EXPECT_EQ(receiver_.events, (std::vector<std::string>{"list", "closed", "connect"}));
    // The camera is second among the GigE Vision ones, but the USB3 Vision device at position 0
    // shifts it from 1 to 2.
    EXPECT_EQ(receiver_.index, 2); // the library's position, USB3 Vision device first
    EXPECT_EQ(receiver_.description, "Name: VZ-3D   MAC: 00:0A:00:00:00:02 IP: 192.168.1.21");
    EXPECT_EQ(receiver_.model, "VZ-3D");
    EXPECT_FALSE(c->dialog()->isVisible());
    EXPECT_FALSE(c->dialog()->refreshing());
}

TEST_F(DiscoveryDialogTest, DiscoveryFailureAndMissingDevice) {
    ScriptedDevice device;
    // The cast keeps the bit pattern of a code whose top bit is set, so the result is a negative
    // int.
    device.listResult = static_cast<int>(0x80680000u);
    auto failing = open(&device);
    EXPECT_EQ(receiver_.list, "No Cameras found\n");
    failing->dialog()->close();

    auto none = open(nullptr);
    // The receiver still held the failure text from above, so an empty list shows that a new event
    // came.
    EXPECT_EQ(receiver_.list, "");
    EXPECT_EQ(none->dialog()->panel()->treeModel()->rowCount(), 2); // adapter and USB branch
    // Without a device there is nothing to connect to; the request must leave the dialog open.
    none->OnConnectCamera(QStringLiteral("anything"));
    EXPECT_TRUE(none->dialog()->isVisible());
}

TEST_F(DiscoveryDialogTest, RefreshKeepsTheSelectionAndIgnoreSubnetRediscovers) {
    ScriptedDevice device;
    device.cameras = {gevCamera("00:0A:00:00:00:01", "192.168.1.20")};
    auto c = open(&device);
    const QString label = QStringLiteral("VZ-3D [00:0A:00:00:00:01]  [192.168.1.20]");
    select(*c, row(*c, label));
    // Called directly in place of a timer tick; it is the second discovery after the one made by
    // open().
    c->dialog()->OnRefresh();
    EXPECT_EQ(device.discoveries, 2);
    EXPECT_EQ(c->dialog()->selectionText(), label);
    EXPECT_TRUE(c->dialog()->connectButton()->isEnabled());
    // The label is looked up afresh because the refresh rebuilt the rows.
    EXPECT_TRUE(
        c->dialog()->panel()->tree()->selectionModel()->isSelected(row(*c, label)->index()));
    EXPECT_TRUE(c->dialog()->refreshing());
    c->dialog()->ignoreSubnetBox()->click();
    // The click on the box triggers a discovery of its own, the third.
    EXPECT_EQ(device.discoveries, 3);
}

TEST_F(DiscoveryDialogTest, ForceIpPrefillsTheAdaptersNetworkPart) {
    // The first address is cut after its third dot, leaving the last octet to be typed; the second
    // is expected back whole.
    const std::pair<const char*, const char*> cases[] = {{"192.168.100.17", "192.168.100."},
                                                         {"10.0.0.5", "10.0.0.5"}};
    for (auto [adapterIp, prefill] : cases) {
        SCOPED_TRACE(adapterIp);
        ScriptedDevice device;
        device.cameras = {gevCamera("00:0A:00:00:00:02", "172.16.0.9", 2)};
        // Changed before open(), since the discovery made there reads the device's cameras.
        device.cameras[0].adapterIp = adapterIp;
        device.cameras[0].gateway = "172.16.0.1";
        auto c = open(&device);
        select(*c, row(*c, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [172.16.0.9]")));
        c->dialog()->forceIpButton()->click();
        EXPECT_FALSE(c->dialog()->refreshing());
        EXPECT_TRUE(c->forceIpDialog()->isVisible());
        // Position 5 is the camera's new address, 3 the adapter form's gateway, filled here from
        // the camera's, and 4 the camera's MAC.
        EXPECT_EQ(c->networkData().values[5], prefill);
        EXPECT_EQ(c->networkData().values[3], "172.16.0.1");
        EXPECT_EQ(c->networkData().values[4], "00:0A:00:00:00:02");
        EXPECT_EQ(c->forceIpDialog()->edit(1)->text().toStdString(), adapterIp);
        c->forceIpDialog()->close();
    }
}

TEST_F(DiscoveryDialogTest, ForceIpTargetsTheSelectedCameraByMacAndRelabelsItsRow) {
    // A USB3 Vision device first in the library's list and two cameras of one model.
    ScriptedDevice device;
    device.cameras = {u3vCamera("GUID-1"), gevCamera("00:0A:00:00:00:01", "192.168.1.20"),
                      gevCamera("00:0A:00:00:00:02", "192.168.2.20", 2)};
    auto c = open(&device);
    select(*c, row(*c, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.2.20]")));
    c->dialog()->forceIpButton()->click();
    ForceIPDialog* f = c->forceIpDialog();

    // An empty octet: "Set" does nothing.
    f->edit(5)->setText(QStringLiteral("192.168..30"));
    f->OnConfigureIP();
    EXPECT_TRUE(device.forced.empty());
    EXPECT_TRUE(f->isVisible());

    // A failure must be reported and leave the dialog open, so that the user can try again.
    device.forceResult = static_cast<int>(0x80000000u);
    f->edit(5)->setText(QStringLiteral("192.168.1.30"));
    f->OnConfigureIP();
    ASSERT_EQ(prompts_->texts.size(), 1u);
    EXPECT_EQ(prompts_->texts[0],
              QStringLiteral("Force IP: Force IP failed: scripted failure 80000000"));
    EXPECT_TRUE(f->isVisible());

    device.forceResult = 0;
    // The entered address is still in the field, so the second attempt needs no new input.
    f->OnConfigureIP();
    // The device records the failed attempt too, so the successful one is at index 1. Its 2 is the
    // camera's position in the library's list, with the USB3 Vision device counted.
    ASSERT_EQ(device.forced.size(), 2u);
    EXPECT_EQ(device.forced[1], std::make_pair(2, std::string("192.168.1.30")));
    EXPECT_EQ(device.cameras[1].ip, "192.168.1.20"); // the other camera of the model untouched
    EXPECT_FALSE(f->isVisible());
    const QString label = QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.1.30]");
    QStandardItem* relabelled = row(*c, label);
    ASSERT_NE(relabelled, nullptr);
    // The new address is in the adapter's subnet, so the icon changes from not available to the
    // normal one.
    EXPECT_TRUE(iconIs(relabelled, ":/images/GigE_Vision_Logo_24x24.png"));
    // The stored selection has to follow the new label, as the old text no longer names a row.
    EXPECT_EQ(c->dialog()->selectionText(), label);
    EXPECT_TRUE(c->dialog()->refreshing());
    // The row is changed in place; no second list event is sent.
    EXPECT_EQ(receiver_.events, std::vector<std::string>{"list"});
}

TEST_F(DiscoveryDialogTest, CancelledForceIpLeavesTheListWithoutRefresh) {
    ScriptedDevice device;
    device.cameras = {gevCamera("00:0A:00:00:00:02", "192.168.2.20", 2)};
    auto c = open(&device);
    select(*c, row(*c, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.2.20]")));
    c->dialog()->forceIpButton()->click();
    c->forceIpDialog()->close();
    EXPECT_TRUE(device.forced.empty());
    // OnForceIP stopped the timer, and closing without a new address does not start it again.
    EXPECT_FALSE(c->dialog()->refreshing());
    EXPECT_EQ(receiver_.events, std::vector<std::string>{"list"});
}

TEST_F(DiscoveryDialogTest, ASecondShowDialogKeepsTheFirstDevice) {
    ScriptedDevice first, second;
    first.cameras = {gevCamera("00:0A:00:00:00:01", "192.168.1.20")};
    second.cameras = {gevCamera("00:0A:00:00:00:09", "192.168.1.29")};
    Receiver r;
    DiscoveryCamera camera(0, false, 0, 0);
    // Both calls go to the same object; the device of the first call is expected to stay in use.
    camera.showDialog(&r, &first);
    camera.HideDialog();
    camera.showDialog(&r, &second);
    // Each showing makes one discovery, and both reach the first device while the second is never
    // asked.
    EXPECT_EQ(first.discoveries, 2);
    EXPECT_EQ(second.discoveries, 0);
    EXPECT_EQ(r.events, (std::vector<std::string>{"list", "list"}));
}

} // namespace
