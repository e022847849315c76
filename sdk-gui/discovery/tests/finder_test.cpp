// The vAZI layer's device finder window over found devices.
#include "VZDiscoveryBrowserWidget/GevDeviceFinder.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Built on first use and shared by the tests of this program. The arguments are static because
// QApplication refers to them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "finder_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The MAC must have the 17-character form, since the serial is cut from its last two digits:
// "00:0a:bc:de:f1:23" gives "S-23". A text shorter than 15 characters would make substr throw. The
// adapter is handed on as a pointer, so callers keep it alive alongside the device.
PvDeviceInfoGEV device(const std::string& mac, const std::string& ip, const PvInterface* nic) {
    vazi::detail::DeviceInfoData d;
    d.vendor = "Velzora AG";
    d.model = "Tesk 3D F4";
    d.serial = "S-" + mac.substr(15);
    d.macText = mac;
    d.ipText = ip;
    d.maskText = "255.255.255.0";
    d.gatewayText = "0.0.0.0";
    d.connectionId = mac;
    return PvDeviceInfoGEV(d, nic);
}

// Must be called before ShowGevDeviceFinder(), which returns only once its window is closed. The
// timer then finds the window by its title from within that call and runs the step there.
void whenShown(const QString& title, std::function<void(QDialog*)> step) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, title, step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == title) {
                timer->stop();
                timer->deleteLater();
                step(qobject_cast<QDialog*>(w));
                // Leaves the loop at once, because the step usually closes the window and the list
                // being walked was taken before that.
                return;
            }
    });
    timer->start(5);
}

// Looks only under the first top-level row, so it suits tests whose devices share one adapter. A
// row number past the end gives nullptr.
QStandardItem* cameraRow(QDialog* d, int n) {
    auto* tree = d->findChild<QTreeView*>();
    auto* model = qobject_cast<QStandardItemModel*>(tree->model());
    return model->item(0)->child(n);
}

class GevFinder : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    // One adapter object shared by the GigE Vision devices of a test, which puts them under a
    // single top-level row. It outlives the devices, which are locals of the test bodies.
    PvInterface nic_{PvInterfaceTypeNetworkAdapter, "lo", "127.0.0.1", "255.0.0.0",
                     "00:00:00:00:00:00"};
};

TEST_F(GevFinder, OffersTheFoundDevicesUnderTheirAdapterAndReturnsTheChosenOne) {
    const PvDeviceInfoGEV a = device("00:0a:bc:de:f1:23", "127.0.0.1", &nic_);
    const PvDeviceInfoGEV b = device("00:0a:bc:de:f1:24", "127.0.0.2", &nic_);
    // The start values are the opposite of what is expected below, so the test also fails if the
    // step never runs.
    bool okAtStart = true;
    int detailRows = 0;
    QString label;
    whenShown(QStringLiteral("GEV Device Selection"), [&](QDialog* d) {
        // Read before anything is selected. The later click is itself a check: Qt ignores click()
        // on a disabled button, so a result of &b means the selection enabled OK.
        auto* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        okAtStart = ok->isEnabled();
        QStandardItem* row = cameraRow(d, 1);
        label = row->text();
        d->findChild<QTreeView*>()->selectionModel()->select(
            row->index(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        detailRows = d->findChild<QTableView*>()->model()->rowCount();
        ok->click();
    });
    const PvDeviceInfo* chosen = ShowGevDeviceFinder("GEV Device Selection", {&a, &b});
    // Compares addresses: the finder returns the caller's own pointer, not a copy of the device.
    EXPECT_EQ(chosen, &b);
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(detailRows, 10);
    EXPECT_EQ(label, QStringLiteral("Tesk 3D F4 [00:0a:bc:de:f1:24]  [127.0.0.2]"));
}

// USB3 Vision devices come under the USB branch with their details and are chosen like the
// others; the branch row itself chooses nothing.
TEST_F(GevFinder, OffersUsb3VisionDevicesUnderTheUsbBranch) {
    const PvDeviceInfoGEV a = device("00:0a:bc:de:f1:23", "127.0.0.1", &nic_);
    vazi::detail::DeviceInfoData d;
    d.type = PvDeviceTypeU3V;
    d.vendor = "Velzora AG";
    d.model = "Tesk U3";
    d.serial = "U-1";
    // The GUID also serves as the connection id, as the MAC does for the GigE Vision devices
    // above.
    d.guid = "VZ-U3V-0001";
    d.connectionId = d.guid;
    PvInterface usb{PvInterfaceTypeUSBHostController, "USB3 Vision", "", "", ""};
    const PvDeviceInfoU3V u(d, &usb);
    // Starts as true so that the false expected below can only come from the step.
    bool okOnBranch = true;
    QString label, guidRow;
    whenShown(QStringLiteral("Device Selection"), [&](QDialog* dialog) {
        auto* tree = dialog->findChild<QTreeView*>();
        auto* model = qobject_cast<QStandardItemModel*>(tree->model());
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        auto select = [&](QStandardItem* row) {
            tree->selectionModel()->select(row->index(), QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        };
        ASSERT_EQ(model->rowCount(), 2); // the camera's adapter, the USB branch
        // Found by its text, so the test does not fix which of the two branches comes first.
        // findItems() without flags matches the exact text and looks at top-level rows only.
        const QList<QStandardItem*> branches = model->findItems("USB Interface");
        ASSERT_EQ(branches.size(), 1);
        QStandardItem* branch = branches[0];
        select(branch);
        // Has to be read while the branch is still selected, because selecting its child below is
        // what makes OK usable.
        okOnBranch = ok->isEnabled();
        ASSERT_EQ(branch->rowCount(), 1);
        label = branch->child(0)->text();
        select(branch->child(0));
        auto* details = dialog->findChild<QTableView*>()->model();
        // Column 0 holds the name and column 1 the value. Searching by name keeps the test
        // independent of where the GUID row stands.
        for (int r = 0; r < details->rowCount(); ++r)
            if (details->index(r, 0).data().toString() == "Device GUID")
                guidRow = details->index(r, 1).data().toString();
        ok->click();
    });
    EXPECT_EQ(ShowGevDeviceFinder("Device Selection", {&a, &u}), &u);
    EXPECT_FALSE(okOnBranch);
    // The USB form differs from the GigE Vision one: the model is in quotes and the GUID follows
    // without brackets.
    EXPECT_EQ(label, "'Tesk U3' VZ-U3V-0001");
    EXPECT_EQ(guidRow, "VZ-U3V-0001");
}

TEST_F(GevFinder, CancelAndAdapterRowsChooseNothing) {
    const PvDeviceInfoGEV a = device("00:0a:bc:de:f1:23", "127.0.0.1", &nic_);
    bool okOnAdapter = true;
    whenShown(QStringLiteral("Finder"), [&](QDialog* d) {
        auto* tree = d->findChild<QTreeView*>();
        auto* model = qobject_cast<QStandardItemModel*>(tree->model());
        // Selects the adapter itself, a top-level row, where the other tests select one of its
        // children.
        tree->selectionModel()->select(model->item(0)->index(),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
        okOnAdapter = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        // Closing by reject() must give nullptr even though a row is selected at that moment.
        d->reject();
    });
    EXPECT_EQ(ShowGevDeviceFinder("Finder", {&a}), nullptr);
    EXPECT_FALSE(okOnAdapter);
}

// The cameras show by address whatever order their answers came in ("127.0.0.10" after
// "127.0.0.9"); with none found, the window says so and what to try.
TEST_F(GevFinder, ShowsTheCamerasByAddressAndSaysWhenNoneAnswered) {
    const PvDeviceInfoGEV a = device("00:0a:bc:de:f1:23", "127.0.0.10", &nic_);
    const PvDeviceInfoGEV b = device("00:0a:bc:de:f1:24", "127.0.0.9", &nic_);
    const PvDeviceInfoGEV c = device("00:0a:bc:de:f1:25", "127.0.0.2", &nic_);
    // Opens the finder on the given devices, notes the camera labels from top to bottom and the
    // state of the hint, then cancels. The finder's return value is of no interest here.
    const auto shown = [&](const std::vector<const PvDeviceInfo*>& found) {
        QStringList rows;
        bool hint = true;
        whenShown(QStringLiteral("Order"), [&](QDialog* d) {
            auto* model = qobject_cast<QStandardItemModel*>(d->findChild<QTreeView*>()->model());
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->item(r)->rowCount(); ++c)
                    rows << model->item(r)->child(c)->text();
            // isVisibleTo() asks whether the label would show when the dialog does, so the answer
            // reflects the label's own hidden state and not whether the window is on screen yet.
            hint = d->findChild<QLabel*>("NoCameraAnswered")->isVisibleTo(d);
            d->reject();
        });
        ShowGevDeviceFinder("Order", found);
        return std::make_pair(rows, hint);
    };
    const auto [ordered, hintWithCameras] = shown({&a, &b, &c});
    EXPECT_EQ(ordered, QStringList({"Tesk 3D F4 [00:0a:bc:de:f1:25]  [127.0.0.2]",
                                    "Tesk 3D F4 [00:0a:bc:de:f1:24]  [127.0.0.9]",
                                    "Tesk 3D F4 [00:0a:bc:de:f1:23]  [127.0.0.10]"}));
    EXPECT_FALSE(hintWithCameras);
    // The same three devices in another order must give the same rows, so the display depends on
    // the addresses and not on the order of arrival.
    EXPECT_EQ(shown({&c, &a, &b}).first, ordered);
    const auto [none, hintWithout] = shown({});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(hintWithout);
}

TEST_F(GevFinder, InstallsOnlyWhereNoFinderIsInstalled) {
    // The provider is shared by the whole process. The setter returns the one it replaces, which
    // is kept so that the last line can put it back for other tests. The stub only has to occupy
    // the place.
    auto previous =
        PvSetDeviceFinderProvider([](const std::string&, const std::vector<const PvDeviceInfo*>&,
                                     PvWindowHandle) -> const PvDeviceInfo* { return nullptr; });
    EXPECT_FALSE(InstallGevDeviceFinder());
    // An empty function clears the place, so the next install finds none there and succeeds.
    PvSetDeviceFinderProvider({});
    EXPECT_TRUE(InstallGevDeviceFinder());
    PvSetDeviceFinderProvider(previous);
}

} // namespace
