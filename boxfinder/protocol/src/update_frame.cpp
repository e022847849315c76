// The update connection: a non-blocking connect, whole sends and reads each bounded by its
// timeout, a reply text of bounded length, and a cancel that any thread may call.
#include "boxfinder/update_frame.h"

#include "platform/clock.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace boxfinder {

namespace clock = platform::clock;

namespace {

// Runs the update dialogue with a box over one TCP connection: commands and lengths go out as
// little-endian 32-bit numbers, and a reply comes back as status, text length and text. Connect
// has to succeed first, since the send and receive methods refuse a closed socket. The mutex
// guards replacing, closing and shutting down the socket, while cancelled_ is checked around the
// blocking steps. No method here clears cancelled_ once Cancel has set it.
void put_le32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get_le32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

} // namespace

UpdateError UpdateConnection::Connect(uint32_t address, uint16_t port) {
    Close();
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid())
        return UpdateError::socket;
    // The address already is in network order, so it is stored directly and make_address only
    // fills in the rest.
    sockaddr_in to = make_address(0, port);
    to.sin_addr.s_addr = address;
    {
        // The socket is stored before connecting so that Cancel can find it and interrupt the wait
        // below.
        std::lock_guard lock(mutex_);
        socket_ = std::move(s);
    }
    const int fd = socket_.fd();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        int error = errno;
        if (error == EINPROGRESS) {
            // Assumed until proven otherwise: a wait that times out, fails or is cancelled leaves
            // this value, and only SO_ERROR replaces it.
            error = ETIMEDOUT;
            // Writable only means that the attempt has ended; a refused connection gets here too,
            // and SO_ERROR is 0 only on success.
            if (wait_writable(fd, timeouts_.connect_ms) == WaitResult::ready && !cancelled_) {
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error != 0 || cancelled_) {
            Close();
            return UpdateError::connect;
        }
    }
    return UpdateError::none;
}

// The timeout starts anew at each wait, so it limits a stall and not the whole transfer; a slow
// upload that keeps moving goes on.
bool UpdateConnection::send_all(const uint8_t* bytes, size_t size) {
    const int fd = socket_.fd();
    while (size > 0) {
        if (cancelled_)
            return false;
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_writable(fd, timeouts_.send_idle_ms) == WaitResult::ready)
            continue;
        return false;
    }
    return true;
}

// One deadline covers all the bytes, unlike in send_all, so a peer that trickles single bytes
// cannot stretch it. A size of 0 succeeds at once.
bool UpdateConnection::receive_all(uint8_t* bytes, size_t size, uint64_t timeout_ms) {
    const int fd = socket_.fd();
    const clock::Deadline deadline(timeout_ms);
    while (size > 0) {
        // The second check matters because the shutdown in Cancel makes the socket readable, which
        // ends the wait as ready.
        if (cancelled_ || wait_readable(fd, deadline.remaining_ms()) != WaitResult::ready ||
            cancelled_)
            return false;
        const ssize_t n = ::recv(fd, bytes, size, 0);
        if (n > 0) {
            bytes += n;
            size -= static_cast<size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false; // closed by the box, or broken
        }
    }
    return true;
}

UpdateError UpdateConnection::SendUpload(std::span<const uint8_t> file) {
    // The length field has 32 bits; a larger file would be announced with a truncated size.
    if (!IsOpen() || file.size() > 0xFFFFFFFFu)
        return UpdateError::send;
    uint8_t header[8];
    put_le32(header, kUploadCommand);
    // A file of 300 bytes is announced as 2C 01 00 00. An empty file sends just the header.
    put_le32(header + 4, static_cast<uint32_t>(file.size()));
    if (!send_all(header, sizeof header) || !send_all(file.data(), file.size()))
        return UpdateError::send;
    return UpdateError::none;
}

UpdateError UpdateConnection::SendStart() {
    if (!IsOpen())
        return UpdateError::send;
    uint8_t command[4];
    put_le32(command, kStartCommand);
    return send_all(command, sizeof command) ? UpdateError::none : UpdateError::send;
}

// Header and text each get the full timeout, so a reply may take up to twice that. If only the
// text fails, reply.status is already filled in.
UpdateError UpdateConnection::ReceiveReply(bool start_step, UpdateReply& reply) {
    reply = {};
    if (!IsOpen())
        return UpdateError::reply_header;
    const uint64_t timeout = start_step ? timeouts_.start_reply_ms : timeouts_.upload_reply_ms;
    uint8_t header[8];
    if (!receive_all(header, sizeof header, timeout))
        return UpdateError::reply_header;
    reply.status = get_le32(header);
    const uint32_t length = get_le32(header + 4);
    // Checked before the resize, because the length comes from the peer and could ask for up to 4
    // GB.
    if (length > timeouts_.max_reply_text)
        return UpdateError::reply_size;
    reply.text.resize(length);
    if (!receive_all(reinterpret_cast<uint8_t*>(reply.text.data()), length, timeout))
        return UpdateError::reply_text;
    return UpdateError::none;
}

bool UpdateConnection::IsOpen() const {
    std::lock_guard lock(mutex_);
    return socket_.valid();
}

void UpdateConnection::Close() {
    std::lock_guard lock(mutex_);
    socket_.reset();
}

void UpdateConnection::Cancel() {
    // Set before the shutdown, so that a thread woken by it already sees the flag.
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    // Shut down but not closed: the descriptor number stays taken while another thread may still
    // be using it. The lock keeps Close from releasing it between the check and the call.
    if (socket_.valid())
        ::shutdown(socket_.fd(), SHUT_RDWR);
}

} // namespace boxfinder
