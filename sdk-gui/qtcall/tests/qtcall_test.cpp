// Each case leaves the process without a QApplication of its own making, so they may run in one
// process in file order or each in a process of its own.
#include "qtcall/qtcall.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shows a window and closes it from its own loop, as a user would.
void showAndCloseSoon(std::unique_ptr<QWidget>& window) {
    window = std::make_unique<QWidget>();
    window->show();
    QTimer::singleShot(0, window.get(), [w = window.get()] { w->close(); });
}

// A host whose QApplication runs on a thread of its own, from construction to destruction.
struct HostOnAThread {
    HostOnAThread() {
        std::promise<QThread*> started;
        gui = std::thread([&] {
            int argc = 1;
            char name[] = "host";
            char* argv[] = {name, nullptr};
            QApplication app(argc, argv);
            app.setQuitOnLastWindowClosed(false);
            QTimer::singleShot(0, [&] { started.set_value(QThread::currentThread()); });
            app.exec();
        });
        thread = started.get_future().get();
    }
    ~HostOnAThread() {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); });
        gui.join();
    }
    std::thread gui;
    QThread* thread = nullptr;
};

TEST(StandaloneRun, MakesAnApplicationWhenThereIsNoneAndRunsAgain) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    vzqt::StandaloneRun run("TestRun");
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<QWidget> window;
        bool finished = false;
        run.run(
            [&] {
                EXPECT_NE(run.ownApplication(), nullptr);
                EXPECT_EQ(QCoreApplication::applicationName(), "TestRun");
                showAndCloseSoon(window);
            },
            [&] { finished = true; });
        EXPECT_TRUE(finished);
        EXPECT_FALSE(run.running());
        EXPECT_FALSE(window->isVisible());
    }
}

TEST(StandaloneRun, QuitBeforeTheLoopAndQuitFromTheWindow) {
    vzqt::StandaloneRun run("TestRun");
    std::unique_ptr<QWidget> window;
    run.run([&] {
        window = std::make_unique<QWidget>();
        window->show();
        run.quit(); // the window asks to end while it is being built
    });
    EXPECT_FALSE(run.running());
    // A later window of the same application ends its loop through quit() alone.
    run.run([&] { QTimer::singleShot(0, [&] { run.quit(); }); });
    EXPECT_FALSE(run.running());
}

TEST(StandaloneRun, RunsOnTheThreadOfAnApplicationElsewhere) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    HostOnAThread host;
    QThread* guiThread = host.thread;
    vzqt::StandaloneRun run("TestRun");
    QThread* openedOn = nullptr;
    QThread* finishedOn = nullptr;
    run.run(
        [&] {
            openedOn = QThread::currentThread();
            QTimer::singleShot(0, [&] { run.quit(); });
        },
        [&] { finishedOn = QThread::currentThread(); });
    EXPECT_EQ(openedOn, guiThread);
    EXPECT_EQ(finishedOn, guiThread);
    EXPECT_EQ(run.ownApplication(), nullptr);
}

TEST(StandaloneRun, LeavesTheLoopOfAnApplicationElsewhereToTheHost) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    HostOnAThread host;
    vzqt::StandaloneRun run("TestRun");
    std::unique_ptr<QWidget> window;
    int levelWhileOpen = 0;
    run.run(
        [&] {
            window = std::make_unique<QWidget>();
            window->show();
            // The host's own work on its thread, while the window is open, comes from the
            // host's loop rather than from one inside the run.
            QTimer::singleShot(0, [&] {
                levelWhileOpen = QThread::currentThread()->loopLevel();
                run.quit();
            });
        },
        [&] { window.reset(); });
    EXPECT_EQ(levelWhileOpen, 1);
    EXPECT_FALSE(run.running());
}

TEST(GuiThread, StartsOneThreadWhenThereIsNoApplication) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QThread* first = nullptr;
    vzqt::invokeOnGuiThread([&] { first = QThread::currentThread(); });
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, QThread::currentThread());
    EXPECT_TRUE(vzqt::guiThreadIsOwn());
    std::mutex m;
    std::condition_variable cv;
    QThread* posted = nullptr;
    vzqt::postToGuiThread([&] {
        std::lock_guard lock(m);
        posted = QThread::currentThread();
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return posted != nullptr; });
    EXPECT_EQ(posted, first);
    // Nested: work on the GUI thread that asks for the GUI thread runs at once.
    bool nested = false;
    lock.unlock();
    vzqt::invokeOnGuiThread([&] { vzqt::invokeOnGuiThread([&] { nested = true; }); });
    EXPECT_TRUE(nested);
}

TEST(RunOnThreadOf, EachSideSeesTheOthersWritesAndAGoneContextDropsTheWork) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    HostOnAThread host;
    QObject* app = QCoreApplication::instance();
    std::vector<int> data{1, 2, 3};
    std::vector<int> seen;
    QThread* ranOn = nullptr;
    vzqt::runOnThreadOf(
        app,
        [&] {
            seen = data;
            data.push_back(4);
            ranOn = QThread::currentThread();
        },
        true);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(data, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ranOn, host.thread);

    // The GUI thread is held until the context has gone, so the work for it finds it gone.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto* context = new QObject;
    context->moveToThread(host.thread);
    vzqt::runOnThreadOf(
        app,
        [released, context] {
            released.wait();
            delete context;
        },
        false);
    bool ran = false;
    vzqt::runOnThreadOf(
        context, [&] { ran = true; }, false);
    release.set_value();
    vzqt::runOnThreadOf(
        app, [] {}, true);
    EXPECT_FALSE(ran);
}

} // namespace
