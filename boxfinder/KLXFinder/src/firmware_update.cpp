// The upload and start steps of a firmware update with their log: only a regular file whose
// length fits the request's 32 bits is read and sent; the box's reply texts go to the log.
#include "klxfinder/firmware_update.h"

#include "boxfinder/net_socket.h"

#include "platform/regular_file.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace klxfinder {

using boxfinder::UpdateError;

namespace {

// A box may end its text with zero bytes; the log shows what comes before them.
std::string printable(const std::string& text) {
    // Only zero bytes at the end are cut: "OK" followed by two of them ends at index 1 and keeps 2
    // characters, while a zero inside the text stays. Text that is empty or all zeros gives npos
    // and so an empty string.
    const size_t end = text.find_last_not_of('\0');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

FirmwareUpdate::FirmwareUpdate(uint32_t address, uint16_t port, boxfinder::UpdateTimeouts timeouts)
    : address_(address), port_(port), connection_(timeouts) {}

// Returns a copy taken under the lock, since a step may be adding to the log on another thread.
std::string FirmwareUpdate::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Empty until Start has received a reply; Upload and Start both clear it first.
std::optional<std::string> FirmwareUpdate::ReplyText() const {
    std::lock_guard lock(mutex_);
    return reply_text_;
}

// Sends no LogChanged, so the caller refreshes its own view.
void FirmwareUpdate::AppendToLog(const std::string& text) {
    std::lock_guard lock(mutex_);
    log_ += text;
}

// The lock ends before LogChanged, so a listener can call Log() from it without meeting a lock
// held by its own thread.
void FirmwareUpdate::append(const std::string& text, UpdateEvents& events) {
    {
        std::lock_guard lock(mutex_);
        log_ += text;
    }
    events.LogChanged();
}

// On failure the warning has already been given here, so callers add none. True means only that a
// reply arrived; its status is left for the caller to judge.
bool FirmwareUpdate::receive(bool start_step, boxfinder::UpdateReply& reply, UpdateEvents& events) {
    switch (connection_.ReceiveReply(start_step, reply)) {
    case UpdateError::none:
        break;
    case UpdateError::reply_size:
        events.Warning("Out of memory.");
        return false;
    case UpdateError::reply_text:
        events.Warning("Unable to receive reply message.");
        return false;
    default:
        events.Warning("Error waiting for respnse.");
        return false;
    }
    append(printable(reply.text), events);
    return true;
}

// Blocks the calling thread until the step ends. Success leaves the connection open, because Start
// sends over the same one; each failure closes it and reports step 1 as failed.
void FirmwareUpdate::Upload(const std::string& path, UpdateEvents& events) {
    connection_.Close();
    {
        std::lock_guard lock(mutex_);
        reply_text_.reset();
        log_ = "Loading file '" + path + "'...\r\n";
    }
    events.LogChanged();

    // Null stands for a warning that receive has already given.
    const auto fail = [&](const char* text) {
        if (text != nullptr)
            events.Warning(text);
        connection_.Close();
        events.StepFinished(false, 1);
    };

    // Declared outside the block so that the contents outlive the file handle, which is closed
    // before the connection is made.
    std::vector<uint8_t> file;
    {
        // Only a regular file: a FIFO or device would block the open or the read for ever.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::open_regular_file(path),
                                                           &std::fclose);
        if (!in)
            return fail("Failed to open file.");
        // The size is taken from the open handle, so it belongs to the file being read even if the
        // path is replaced meanwhile.
        struct stat st {};
        if (::fstat(::fileno(in.get()), &st) != 0)
            return fail("Error reading file.");
        // The upload request carries the length in 32 bits: a longer file cannot be sent, and
        // is refused before it is read into memory.
        const auto size = static_cast<uintmax_t>(st.st_size);
        if (size > std::numeric_limits<uint32_t>::max())
            return fail("The file is too large for a firmware update (4 GiB at most).");
        try {
            file.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return fail("Out of memory.");
        } catch (const std::length_error&) {
            return fail("Out of memory.");
        }
        // A file that shrank after fstat ends here as a short read. An empty file passes, as both
        // counts are 0.
        if (std::fread(file.data(), 1, file.size(), in.get()) != file.size())
            return fail("Error reading file.");
    }

    append("Connecting to '" + boxfinder::dotted_address(address_) + "'...\r\n", events);
    switch (connection_.Connect(address_, port_)) {
    case UpdateError::none:
        break;
    case UpdateError::socket:
        return fail("Failed to create socket.");
    default:
        return fail("Failed to connect to device.\nMake sure the device is reachable in your "
                    "network.");
    }

    append("Sending file...\r\n", events);
    if (connection_.SendUpload(file) != UpdateError::none)
        return fail("Failed to send file.");

    append("Receiving reply...\r\n\r\n", events);
    boxfinder::UpdateReply reply;
    if (!receive(false, reply, events))
        return fail(nullptr);
    if (reply.status != 0)
        return fail("Error occured.");
    events.StepFinished(true, 1);
}

void FirmwareUpdate::Start(UpdateEvents& events) {
    {
        std::lock_guard lock(mutex_);
        reply_text_.reset();
    }
    // This return sends no StepFinished. The dialog enables its Start button only after a
    // successful upload, which leaves the connection open.
    if (!connection_.IsOpen())
        return;
    bool success = false;
    if (connection_.SendStart() != UpdateError::none) {
        events.Warning("Failed to start update.");
    } else {
        append("Waiting for update to complete (this may take a while)...\r\n\r\n", events);
        boxfinder::UpdateReply reply;
        if (receive(true, reply, events)) {
            {
                // Kept whatever the status is, so the text of a failed update can be saved too.
                std::lock_guard lock(mutex_);
                reply_text_ = printable(reply.text);
            }
            success = reply.status == 0;
            if (!success)
                events.Warning("Error during update process.");
        }
    }
    // Closed on success and failure alike: another start needs a new upload first.
    connection_.Close();
    events.StepFinished(success, 2);
}

} // namespace klxfinder
