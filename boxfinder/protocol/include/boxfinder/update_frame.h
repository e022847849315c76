#pragma once
// The firmware-update exchange on one TCP connection to a box: the upload request (command 1,
// the file length, the file), the box's reply (status, text length, text), then the start
// request (command 2) and its reply. All integers are 32-bit little-endian.
//
// One thread at a time runs the exchange; Cancel() may be called from any other thread and
// makes a waiting step fail at once.
#include "boxfinder/net_socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace boxfinder {

constexpr uint32_t kUploadCommand = 1;
constexpr uint32_t kStartCommand = 2;

// How long each step may take; a box that stays silent longer fails the step.
struct UpdateTimeouts {
    uint64_t connect_ms = 10'000;
    uint64_t send_idle_ms = 30'000;      // without any byte taken by the box
    uint64_t upload_reply_ms = 120'000;  // the box checks the file before answering
    uint64_t start_reply_ms = 1'800'000; // the box writes its firmware before answering
    size_t max_reply_text = 1u << 20;    // longer texts are refused before allocating
};

enum class UpdateError {
    none,
    socket,       // no socket could be made
    connect,      // the box did not accept the connection in time
    send,         // a part of the request was not sent whole
    reply_header, // status and text length did not arrive
    reply_size,   // the text is longer than the limit
    reply_text,   // the text did not arrive whole
};

struct UpdateReply {
    uint32_t status = 0;
    std::string text;
};

class UpdateConnection {
public:
    explicit UpdateConnection(UpdateTimeouts timeouts = {}) : timeouts_(timeouts) {}
    ~UpdateConnection() { Close(); }
    UpdateConnection(const UpdateConnection&) = delete;
    UpdateConnection& operator=(const UpdateConnection&) = delete;

    // `address` in network byte order.
    UpdateError Connect(uint32_t address, uint16_t port);
    UpdateError SendUpload(std::span<const uint8_t> file);
    UpdateError SendStart();
    // The reply of the upload (`start_step` false) or of the start request.
    UpdateError ReceiveReply(bool start_step, UpdateReply& reply);

    bool IsOpen() const;
    void Close();
    // Wakes a waiting step, which then fails, and fails every later step: for a connection that
    // is given up for good. The descriptor stays until Close().
    void Cancel();

    const UpdateTimeouts& timeouts() const { return timeouts_; }

private:
    bool send_all(const uint8_t* bytes, size_t size);
    bool receive_all(uint8_t* bytes, size_t size, uint64_t timeout_ms);

    UpdateTimeouts timeouts_;
    mutable std::mutex mutex_; // guards the descriptor against Cancel() from another thread
    Socket socket_;
    std::atomic<bool> cancelled_{false};
};

} // namespace boxfinder
