// Where the own GVSP receiver reads its datagrams from: a memory-mapped packet ring (the kernel
// writes matching packets straight into memory shared with the process, no system call per
// packet) where the process may open packet sockets, else the stream's UDP socket read in
// batches. One reader at a time uses a source: the receiver's thread or a retrieval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vazi::detail {

// One datagram's UDP payload and its sender (network byte order).
using DatagramSink =
    std::function<void(const std::uint8_t* data, std::size_t size, std::uint32_t from)>;

class DatagramSource {
public:
    virtual ~DatagramSource() = default;
    // Waits up to `timeout_ms` for datagrams, or until `wake` (an eventfd) is signalled, which
    // it then resets; false when no datagram came.
    virtual bool wait(int timeout_ms, int wake) = 0;
    // Hands a batch of the datagrams waiting to `sink`, without blocking; how many it handed.
    virtual std::size_t drain(const DatagramSink& sink) = 0;
    // Room for at least `bytes` of datagrams waiting to be read (never shrinks); datagrams that
    // arrive while the room is made may go to `sink` first. With `at_once` the room is there on
    // return, else it may come with a later drain (the reading goes on meanwhile).
    virtual void reserve(std::size_t bytes, const DatagramSink& sink, bool at_once) = 0;
    virtual std::size_t capacity() const = 0;
    virtual bool packet_ring() const = 0;
};

// The UDP socket `fd` (bound to the stream's port and, for multicast, member of its group); the
// source does not own it.
std::unique_ptr<DatagramSource> socket_source(int fd, std::size_t bytes);

struct RingFilter {
    std::uint32_t destination = 0; // network byte order: the local address or the group
    std::uint16_t port = 0;
    std::uint32_t source = 0;   // network byte order, 0: any sender
    std::uint32_t local_ip = 0; // network byte order: the interface the ring listens on
};
// Null when no packet socket can be had (no right to it, or no ring memory). `udp_fd` is the
// stream's bound socket: it keeps the port and the group membership, and is told to drop what
// it would otherwise queue a second time.
std::unique_ptr<DatagramSource> packet_ring_source(int udp_fd, const RingFilter& filter,
                                                   std::size_t bytes);

// What the link of the interface holding `local_ip` (network byte order) carries, bytes a second,
// up to 10 Gbit/s; 0 where it does not say (loopback).
double link_rate(std::uint32_t local_ip);

// The receive buffer a stream needs: several frames, and 50 ms at `bytes_per_second` (what comes
// while the receiving thread waits for a processor).
std::size_t receive_buffer_bytes(std::size_t frame_bytes, double bytes_per_second);

// The wait of a source: the datagram descriptor, the eventfd `wake` (reset when signalled).
// Whether the datagram descriptor became readable.
bool wait_readable(int fd, int wake, int timeout_ms);

// Whether this process may open packet sockets (the fast receive path).
bool packet_sockets_allowed();

} // namespace vazi::detail
