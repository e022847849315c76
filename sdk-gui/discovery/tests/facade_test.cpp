// The camera chooser: the index the user's choice leaves, embedded and stand-alone.
#include "VZDiscoveryBrowser/VZDiscoveryBrowser.h"
#include "scripted_device.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so these are static
// rather than locals. The application is built on the first call, and later calls return that same
// one, which matters because a process may hold only one.
QApplication& app() {
    static int argc = 1;
    static char name[] = "facade_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: windows deleted late must not outlive the toolkit at exit.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Records the callbacks in the order they arrive, so a test can compare the whole sequence at
// once. The index starts at -2, which is neither the -1 of "no choice" nor a list position, so a
// connect callback that never came can be told from one that did.
struct Receiver : IEventDiscovery {
    std::vector<std::string> events;
    int index = -2;
    void OnCameraListEvent(std::string) override { events.push_back("list"); }
    void OnConnectRequestEvent(int i, std::string, std::string) override {
        events.push_back("connect");
        index = i;
    }
    void OnDiscoveryClosedEvent() override { events.push_back("closed"); }
};

QDialog* camerasDialog() {
    // Hidden windows are skipped, so a dialog that is closed but not yet deleted counts as gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("System Cameras"))
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Selects the camera row with that label and clicks "Connect".
void connectTo(QDialog* dialog, const QString& label) {
    auto* tree = dialog->findChild<QTreeView*>();
    auto* model = qobject_cast<QStandardItemModel*>(tree->model());
    // The tree has two levels: adapters or branches on top, cameras as their children. Only
    // children are compared with the label.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int k = 0; k < model->item(r)->rowCount(); ++k)
            if (model->item(r)->child(k)->text() == label)
                tree->selectionModel()->select(model->item(r)->child(k)->index(),
                                               QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    // The click has to follow the selection, because it acts on the row selected at that moment.
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Connect"))
            b->click();
}

// Runs `step` once the stand-alone dialog shows.
void whenShown(std::function<void(QDialog*)> step) {
    // Polling is needed because showStandalone() returns only after its dialog has closed. Call
    // this before showing, so that the timer fires from the dialog's own event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (QDialog* d = camerasDialog()) {
            // Stopped before the step runs, so that events handled inside the step cannot start it
            // again. The deletion is deferred because this lambda, with the step it holds, belongs
            // to the timer's connection and is still running.
            timer->stop();
            timer->deleteLater();
            step(d);
        }
    });
    timer->start(5);
}

class DiscoveryBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // The two cameras share model and adapter and differ only in MAC and IP, so a label picks
        // exactly one: ".20" at index 0, ".21" at index 1.
        device_.cameras = {gevCamera("00:0A:00:00:00:01", "192.168.1.20"),
                           gevCamera("00:0A:00:00:00:02", "192.168.1.21")};
    }
    // The browser gets raw pointers to these two. As fixture members they outlive the browser that
    // each test makes on its stack.
    ScriptedDevice device_;
    Receiver receiver_;
};

TEST_F(DiscoveryBrowser, CancelLeavesNoChoice) {
    VZDiscoveryBrowser browser(&device_, 0, &receiver_, 0, 0);
    browser.showDialog();
    QDialog* d = camerasDialog();
    ASSERT_NE(d, nullptr);
    d->reject();
    EXPECT_EQ(browser.GetSelectedCameraIndex(), -1);
    EXPECT_EQ(receiver_.events, (std::vector<std::string>{"list", "closed"}));
}

TEST_F(DiscoveryBrowser, ConnectOnTheSecondCameraGivesIndexOne) {
    VZDiscoveryBrowser browser(&device_, 0, &receiver_, 0, 0);
    browser.showDialog();
    QDialog* d = camerasDialog();
    ASSERT_NE(d, nullptr);
    connectTo(d, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.1.21]"));
    EXPECT_EQ(browser.GetSelectedCameraIndex(), 1);
    // The order is part of the expectation: the dialog reports itself closed before the connect
    // request goes out.
    EXPECT_EQ(receiver_.events, (std::vector<std::string>{"list", "closed", "connect"}));
    EXPECT_EQ(receiver_.index, 1);
}

TEST_F(DiscoveryBrowser, EachStandaloneShowStartsWithoutAChoice) {
    VZDiscoveryBrowser browser(&device_, 0, nullptr, 0, 0);
    int atOpen = -2;
    whenShown([&](QDialog* d) {
        atOpen = browser.GetSelectedCameraIndex();
        connectTo(d, QStringLiteral("VZ-3D [00:0A:00:00:00:02]  [192.168.1.21]"));
    });
    browser.showStandalone();
    EXPECT_EQ(atOpen, -1);
    EXPECT_EQ(browser.GetSelectedCameraIndex(), 1);

    // Set back to -2 so that the -1 read in the first run cannot satisfy the second check. The
    // browser holds index 1 by now, so reading -1 at opening shows that showing the dialog clears
    // the earlier choice.
    atOpen = -2;
    whenShown([&](QDialog* d) {
        atOpen = browser.GetSelectedCameraIndex();
        d->reject();
    });
    browser.showStandalone();
    EXPECT_EQ(atOpen, -1);
    EXPECT_EQ(browser.GetSelectedCameraIndex(), -1);
    EXPECT_EQ(camerasDialog(), nullptr); // torn down with its run
}

} // namespace
