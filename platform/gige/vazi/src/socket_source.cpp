// The socket source: the stream's UDP socket read in batches of datagrams with recvmmsg.
#include "datagram_source.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace vazi::detail {
namespace {

// Receives datagrams from a UDP socket in batches and passes each one to a sink with its sender's
// address. The constructor ties fixed slots of one memory block to the message headers once, and
// every drain reuses them. The sink is given pointers into those slots, so the bytes hold only
// until the next drain.
constexpr std::size_t kBatch = 64;
// Larger than any GVSP packet a device sends (jumbo frames included); longer ones are cut short
// and dropped.
constexpr std::size_t kSlot = 16384;

class SocketSource final : public DatagramSource {
public:
    SocketSource(int fd, std::size_t bytes)
        : fd_(fd), memory_(kBatch * kSlot), messages_(kBatch), iov_(kBatch), from_(kBatch) {
        // The headers point into the vectors, so none of these may be resized afterwards.
        for (std::size_t i = 0; i < kBatch; ++i) {
            iov_[i] = {memory_.data() + i * kSlot, kSlot};
            messages_[i].msg_hdr.msg_iov = &iov_[i];
            messages_[i].msg_hdr.msg_iovlen = 1;
            messages_[i].msg_hdr.msg_name = &from_[i];
        }
        reserve(bytes, {}, true);
    }

    bool wait(int timeout_ms, int wake) override { return wait_readable(fd_, wake, timeout_ms); }

    std::size_t drain(const DatagramSink& sink) override {
        for (std::size_t i = 0; i < kBatch; ++i) {
            // The kernel overwrites the address length and the flags on each receive, so both are
            // set anew before every batch.
            messages_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            messages_[i].msg_hdr.msg_flags = 0;
        }
        const int got = recvmmsg(fd_, messages_.data(), kBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0)
            return 0;
        for (int i = 0; i < got; ++i) {
            if ((messages_[i].msg_hdr.msg_flags & MSG_TRUNC) != 0)
                continue;
            sink(memory_.data() + static_cast<std::size_t>(i) * kSlot, messages_[i].msg_len,
                 from_[i].sin_addr.s_addr);
        }
        // Datagrams cut short are counted as well, so the result can exceed the number of sink
        // calls.
        return static_cast<std::size_t>(got);
    }

    void reserve(std::size_t bytes, const DatagramSink&, bool) override {
        // The request only ever grows: after 8 MB, asking for 4 MB changes nothing.
        if (bytes <= requested_)
            return;
        requested_ = bytes;
        // Linux doubles the value it is given, so it is held to half the largest int.
        const int size = static_cast<int>(std::min<std::size_t>(bytes, 0x7FFFFFFF / 2));
        // Beyond the unprivileged limit (net.core.rmem_max) where the process may.
        if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }

    std::size_t capacity() const override {
        int size = 0;
        socklen_t len = sizeof size;
        getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &len);
        return static_cast<std::size_t>(size) / 2; // the kernel counts its bookkeeping in
    }

    bool packet_ring() const override { return false; }

private:
    // Not closed here: the descriptor stays the caller's and must outlive this object.
    int fd_;
    std::vector<std::uint8_t> memory_;
    std::vector<mmsghdr> messages_;
    std::vector<iovec> iov_;
    std::vector<sockaddr_in> from_;
    std::size_t requested_ = 0;
};

} // namespace

std::unique_ptr<DatagramSource> socket_source(int fd, std::size_t bytes) {
    return std::make_unique<SocketSource>(fd, bytes);
}

} // namespace vazi::detail
