#pragma once
// A box's firmware-update service on a loopback TCP port: takes one upload and one start
// request per connection and answers each as scripted, or misbehaves on purpose. Its calls may
// run on any thread.
#include "boxfinder/net_socket.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boxfinder::simulated {

enum class ReplyFault {
    none,
    short_header,   // four bytes of the header, then the connection is closed
    huge_length,    // status 0 and a text length of 0xFFFFFFFF, then a few bytes
    close_mid_text, // half of the text, then the connection is closed
    silent,         // nothing at all, the connection stays open
};

struct UpdateStepScript {
    uint32_t status = 0;
    std::string text = "OK\r\n";
    ReplyFault fault = ReplyFault::none;
};

struct UpdateServerScript {
    UpdateStepScript upload;
    UpdateStepScript start;
    bool keep_file = true; // false: only count the file's bytes (benchmarks)
};

class FakeUpdateServer {
public:
    // Listens on `address` (host byte order) at a free port.
    explicit FakeUpdateServer(UpdateServerScript script, uint32_t address = 0x7F000001u);
    ~FakeUpdateServer();
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    uint16_t port() const { return port_; }

    struct Record {
        uint32_t upload_command = 0;
        uint32_t file_length = 0;
        std::vector<uint8_t> file;
        uint64_t file_bytes = 0; // received, kept or not
        bool start_received = false;
        uint32_t start_command = 0;
        bool closed = false; // the finder closed the connection after the exchange
    };
    Record record() const;
    int connections() const;
    // Waits (on the process clock) until the finder has closed `n` connections.
    bool wait_closed(int n, uint64_t timeout_ms) const;

private:
    void run();
    void serve(int fd);
    bool reply(int fd, const UpdateStepScript& step);

    UpdateServerScript script_;
    Socket listener_;
    Socket wake_;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Record record_;
    int connections_ = 0;
    int closed_ = 0;
};

} // namespace boxfinder::simulated
