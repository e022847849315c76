// The UI script: steps installed for the process, started on the GUI thread once an application
// exists, each retried on a 20 ms timer.
#include "ui_script.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace hostscript {
namespace {

std::mutex g_mutex;
std::vector<Step> g_steps;
std::size_t g_next = 0;
std::atomic<int> g_done{0};

void tick() {
    Step step;
    {
        std::lock_guard lock(g_mutex);
        if (g_next >= g_steps.size())
            return;
        step = g_steps[g_next];
    }
    if (step()) {
        std::lock_guard lock(g_mutex);
        ++g_next;
        ++g_done;
    }
}

void startTimer() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &tick);
    timer->start(20);
}

// Every QApplication made later, inside a stand-alone call, gets the script's timer too.
void preRoutine() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &startTimer, Qt::QueuedConnection);
}

} // namespace

void install(std::vector<Step> steps) {
    static const bool hooked = [] {
        qAddPreRoutine(&preRoutine);
        return true;
    }();
    (void)hooked;
    std::lock_guard lock(g_mutex);
    g_steps = std::move(steps);
    g_next = 0;
}

int completed() {
    return g_done.load();
}

} // namespace hostscript
