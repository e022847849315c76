// The update service's thread: accepts connections, reads the upload and start requests whole,
// and answers each as its script says, faults included.
#include "boxfinder/simulated/fake_update_server.h"

#include "platform/clock.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace boxfinder::simulated {

namespace {

// Plays the peer of an upload client over TCP, one connection at a time, on a thread the
// constructor starts and the destructor joins. run() waits for a connection and hands it to
// serve(), which takes an 8-byte header, the file bytes and a 4-byte start command, with a
// scripted reply() after the file and after the command. What arrives goes into record_ under
// mutex_, from which the test's thread copies it. The wake_ event ends the waits for input, so
// that the destructor can join.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Appends the low byte first, the order le32() reads: 0x12345678 goes out as 78 56 34 12.
void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

FakeUpdateServer::FakeUpdateServer(UpdateServerScript script, uint32_t address)
    : script_(std::move(script)) {
    // The socket stays local until it listens. A failed step returns with no thread started and
    // port_ not set, and the destructor then has nothing to join.
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 lets the system choose a free port; getsockname() below finds out which one it took.
    const sockaddr_in local = make_address(address, 0);
    if (!s.valid() || ::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) ||
        ::listen(s.fd(), 4) != 0)
        return;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    listener_ = std::move(s);
    wake_ = Socket(::eventfd(0, EFD_CLOEXEC));
    // Started last, because run() reads listener_ and wake_ without a lock.
    thread_ = std::thread([this] { run(); });
}

FakeUpdateServer::~FakeUpdateServer() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Nothing reads the event back, so it stays readable: a read_exact() waiting inside
        // serve() sees it first, and the poll in run() sees it again and returns.
        [[maybe_unused]] const ssize_t n = ::write(wake_.fd(), &one, sizeof one);
        thread_.join();
    }
}

void FakeUpdateServer::run() {
    for (;;) {
        pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the listener, so a stop wins over a connection that is waiting as well.
        if (fds[1].revents != 0)
            return;
        // Non-blocking, so that read_exact() does its waiting in poll(), where the wake-up event
        // can interrupt it. The flag is given here because an accepted socket does not take it
        // from the listener.
        Socket connection(
            ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection.valid())
            continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
            // Each connection starts a fresh record, so record() shows the latest one, while the
            // two counters run on.
            record_ = {};
        }
        serve(connection.fd());
        {
            std::lock_guard lock(mutex_);
            ++closed_;
        }
        changed_.notify_all();
    }
}

// Reads exactly `size` bytes from the non-blocking `fd`, or stops when the peer closes or the
// server is told to stop. `sink` takes each piece.
template <typename Sink>
static bool read_exact(int fd, int wake, size_t size, Sink&& sink) {
    // At most 1 MiB is held at once: a 3 MiB upload reaches the sink in three pieces or more. A
    // size of 0 skips the loop and counts as read.
    std::vector<uint8_t> buffer(std::min<size_t>(size, 1 << 20));
    while (size > 0) {
        const ssize_t n = ::recv(fd, buffer.data(), std::min(size, buffer.size()), 0);
        if (n > 0) {
            sink(buffer.data(), static_cast<size_t>(n));
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        // Nothing to read yet: waits for bytes or the stop event. If poll() itself fails, the loop
        // just tries recv() again.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) > 0 && fds[1].revents != 0)
            return false;
    }
    return true;
}

void FakeUpdateServer::serve(int fd) {
    const int wake = wake_.fd();
    uint8_t header[8];
    size_t got = 0;
    const auto into_header = [&](const uint8_t* p, size_t n) {
        std::copy(p, p + n, header + got);
        got += n;
    };
    if (!read_exact(fd, wake, 8, into_header))
        return;
    {
        std::lock_guard lock(mutex_);
        record_.upload_command = le32(header);
        record_.file_length = le32(header + 4);
        if (script_.keep_file)
            record_.file.reserve(record_.file_length);
    }
    // The lock is taken for each piece, not for the whole upload, so record() can be called
    // meanwhile and shows the bytes so far. They are counted even when the script does not keep
    // the file.
    const bool whole = read_exact(fd, wake, le32(header + 4), [&](const uint8_t* p, size_t n) {
        std::lock_guard lock(mutex_);
        record_.file_bytes += n;
        if (script_.keep_file)
            record_.file.insert(record_.file.end(), p, p + n);
    });
    if (!whole || !reply(fd, script_.upload))
        return;
    // into_header writes at header + got, so without this reset the start command would land
    // behind the 8-byte array.
    got = 0;
    if (!read_exact(fd, wake, 4, into_header))
        return;
    {
        std::lock_guard lock(mutex_);
        record_.start_received = true;
        record_.start_command = le32(header);
    }
    if (!reply(fd, script_.start))
        return;
    // The finder closes the connection after the start step's reply.
    uint8_t rest;
    // Here a failed read is the expected end: no further byte came before the connection ended or
    // the server was stopped. One more byte from the peer makes it false.
    const bool closed = !read_exact(fd, wake, 1, [&](const uint8_t* p, size_t) { rest = *p; });
    std::lock_guard lock(mutex_);
    record_.closed = closed;
}

// Sends a status, a text length and the text, or the part of them the fault leaves. With the text
// "error", close_mid_text announces 5 bytes and sends 2; huge_length announces 4294967295 and
// sends all 5.
bool FakeUpdateServer::reply(int fd, const UpdateStepScript& step) {
    std::vector<uint8_t> out;
    switch (step.fault) {
    case ReplyFault::none:
        put_le32(out, step.status);
        put_le32(out, static_cast<uint32_t>(step.text.size()));
        out.insert(out.end(), step.text.begin(), step.text.end());
        break;
    case ReplyFault::short_header:
        put_le32(out, step.status);
        break;
    case ReplyFault::huge_length:
        put_le32(out, step.status);
        put_le32(out, 0xFFFFFFFFu);
        out.insert(out.end(), step.text.begin(), step.text.end());
        break;
    case ReplyFault::close_mid_text:
        put_le32(out, step.status);
        put_le32(out, static_cast<uint32_t>(step.text.size()));
        out.insert(out.end(), step.text.begin(), step.text.begin() + step.text.size() / 2);
        break;
    case ReplyFault::silent: {
        // Holds the connection until the finder gives up or the server stops.
        uint8_t ignored;
        read_exact(fd, wake_.fd(), 1 << 30, [&](const uint8_t* p, size_t) { ignored = *p; });
        return false;
    }
    }
    size_t sent = 0;
    while (sent < out.size()) {
        // A peer that has already closed must give an error here; without MSG_NOSIGNAL it would
        // raise SIGPIPE, which by default ends the whole test process.
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
    }
    // A faulty reply returns false even when its bytes went out, so serve() returns and the
    // connection closes at the point the script wants.
    return step.fault == ReplyFault::none;
}

FakeUpdateServer::Record FakeUpdateServer::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

int FakeUpdateServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// Compares with the total since the server was made, so connections that ended before the call
// count too.
bool FakeUpdateServer::wait_closed(int n, uint64_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return platform::clock::wait_for(lock, changed_, timeout_ms, [&] { return closed_ >= n; });
}

} // namespace boxfinder::simulated
