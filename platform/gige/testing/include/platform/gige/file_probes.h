// Test support for the readers of the GigE stack's files: a reader called where a FIFO may stand
// in for its file, and a reader called by a user without the rights the test process has.
// Threads: one call at a time per test.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::gige::testing {

// What a reader gave and the errno it left on its own thread.
template <class T>
struct ReaderOutcome {
    T result{};
    int error = 0;
};

// Runs `read()` on a thread of its own; its outcome, or nothing when it had not returned within
// ten seconds (a reader waiting on a FIFO at `path`). Then both ends of the FIFO are opened once,
// so that a blocked reader ends and the test goes on.
template <class Fn>
auto returns_at_once(Fn read, const std::filesystem::path& path)
    -> std::optional<ReaderOutcome<std::invoke_result_t<Fn>>> {
    using T = std::invoke_result_t<Fn>;
    auto done = std::async(std::launch::async, [&] {
        errno = 0;
        ReaderOutcome<T> o;
        o.result = read();
        o.error = errno;
        return o;
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return done.get();
    for (const int mode : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
        const int fd = ::open(path.c_str(), mode);
        if (fd >= 0)
            ::close(fd);
    }
    done.wait();
    return std::nullopt;
}

// Runs `read()` in a child process as the user and group 65534 (nobody), which must reach what
// the reader opens; its result (a value of a trivially copyable type), or nothing when the child
// could not take that user or ended otherwise. Needs root.
template <class Fn>
auto as_unprivileged_user(Fn read) -> std::optional<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    static_assert(std::is_trivially_copyable_v<T>);
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const T result = read();
        ::_exit(::write(fds[1], &result, sizeof result) == sizeof result ? 0 : 4);
    }
    ::close(fds[1]);
    T result{};
    const bool got = ::read(fds[0], &result, sizeof result) == sizeof result;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

} // namespace platform::gige::testing
