// The self-pipe between the signal handler and the toolkit's loop.
#include "signal_exit.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int pipe_fds[2] = {-1, -1};

extern "C" void on_signal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalExit::SignalExit(std::function<void()> lastWords) : last_words_(std::move(lastWords)) {
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

SignalExit::~SignalExit() {
    for (int sig : kSignals)
        std::signal(sig, SIG_DFL);
    delete notifier_.data();
    for (int& fd : pipe_fds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void SignalExit::listen() {
    if (pipe_fds[0] < 0 || notifier_)
        return;
    notifier_ =
        new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    connect(notifier_, &QSocketNotifier::activated, this, &SignalExit::take);
}

void SignalExit::take() {
    unsigned char byte = 0;
    while (::read(pipe_fds[0], &byte, 1) == 1) {
        if (received_ != 0) {
            // The loop did not end on the first request (a recording runs inside it, say).
            if (last_words_)
                last_words_();
            endAsSignalled();
        }
        received_ = byte;
        emit ending();
        // Every running loop ends, nested ones (a message box) too.
        QCoreApplication::exit(0);
    }
}

void SignalExit::endAsSignalled() const {
    if (received_ == 0)
        return;
    std::signal(received_, SIG_DFL);
    ::raise(received_);
}
