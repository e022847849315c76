#pragma once
// The two halves of a firmware update, without a window: the upload of the update file with the
// box's reply, and, once the user confirms, the start of the update. Each runs on a thread of
// its own and reports through UpdateEvents; the log and the reply text may be read from any
// thread meanwhile. Cancel() may be called from any thread.
#include "boxfinder/update_frame.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace klxfinder {

class UpdateEvents {
public:
    virtual ~UpdateEvents() = default;
    virtual void LogChanged() = 0;
    virtual void Warning(const std::string& text) = 0;
    // `step` 1: upload, 2: start.
    virtual void StepFinished(bool success, int step) = 0;
};

class FirmwareUpdate {
public:
    // `address` in network byte order.
    FirmwareUpdate(uint32_t address, uint16_t port, boxfinder::UpdateTimeouts timeouts = {});

    // Reads the file, connects, sends it and reads the reply; the connection stays open only
    // when the box accepted the file.
    void Upload(const std::string& path, UpdateEvents& events);
    // Sends the start request on the open connection and reads the final reply, which becomes
    // the reply text; then closes. Without an open connection it does nothing.
    void Start(UpdateEvents& events);

    std::string Log() const;
    // A line of the dialog's own (no LogChanged report).
    void AppendToLog(const std::string& text);
    std::optional<std::string> ReplyText() const;
    bool ConnectionOpen() const { return connection_.IsOpen(); }
    void Cancel() { connection_.Cancel(); }
    void Close() { connection_.Close(); }

private:
    void append(const std::string& text, UpdateEvents& events);
    // The reply of a step into the log; false (after the warning) when it did not arrive whole.
    bool receive(bool start_step, boxfinder::UpdateReply& reply, UpdateEvents& events);

    const uint32_t address_;
    const uint16_t port_;
    boxfinder::UpdateConnection connection_;
    mutable std::mutex mutex_;
    std::string log_;
    std::optional<std::string> reply_text_;
};

} // namespace klxfinder
