// The line layer of the text-command link: lines, prompt, command echo, values and statuses.
#include "camera/status_codes.h"
#include "camera/textlink.h"
#include "platform/serlink.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace st = camera::status;

namespace {

// An answer line that does not parse.
constexpr StatusCode kNoParse = -1020;

constexpr int kReadTimeoutMs = 200;
constexpr int kByteTimeoutMs = 50;
constexpr int kLineSize = 16;
// A controller that keeps printing is not waited for without end.
constexpr int kMaxFlushedLines = 512;

// Reads the status line "%02X/%02X" of a command: 0, -1020 (drained) or -990 (drained).
StatusCode check_status(int port, const char* line) {
    unsigned first = 0, second = 0;
    if (std::sscanf(line, "%02X/%02X", &first, &second) != 2) {
        flushLines(port);
        return kNoParse;
    }
    if (first > 0) {
        flushLines(port);
        return st::kCameraError;
    }
    return 0;
}

} // namespace

int readCom(int port, uint8_t* bytes, int n) {
    return ReadComWait(port, bytes, n, kReadTimeoutMs);
}

int writeCom(int port, const uint8_t* bytes, int n) {
    return WriteCom(port, bytes, n);
}

StatusCode readLine(int port, char* line, int size) {
    int stored = 0;
    while (stored < size - 1) {
        uint8_t c = 0;
        const int r = ReadComWait(port, &c, 1, kByteTimeoutMs);
        if (r != 1) {
            line[stored] = '\0';
            return st::port_lost(r) ? r : st::kFrameError;
        }
        if (c == '\r')
            break;
        line[stored++] = static_cast<char>(c);
    }
    line[stored] = '\0';
    return 1;
}

StatusCode flushLines(int port) {
    char line[80];
    for (int i = 0; i < kMaxFlushedLines && readLine(port, line, 79) == 1; ++i) {
    }
    return 0;
}

StatusCode syncToPrompt(int port) {
    for (int i = 0; i < 5; ++i) {
        uint8_t prompt[2] = {};
        if (readCom(port, prompt, 2) == 2 && prompt[0] == '=' && prompt[1] == '>')
            break;
        flushLines(port);
        const uint8_t cr = '\r';
        writeCom(port, &cr, 1);
        char line[30];
        readLine(port, line, 30);
    }
    return 0;
}

StatusCode sendCommand(int port, const char* command, char* echo) {
    syncToPrompt(port);
    const size_t n = std::strlen(command);
    writeCom(port, reinterpret_cast<const uint8_t*>(command), static_cast<int>(n));
    const uint8_t cr = '\r';
    writeCom(port, &cr, 1);
    if (readLine(port, echo, kLineSize) != 1)
        return st::kFrameError;
    const size_t compare = n > 0 ? n - 1 : 0;
    return strncasecmp(echo, command, compare) == 0 ? 1 : 0;
}

StatusCode getValue(int port, const char* command) {
    char echo[kLineSize] = {};
    const StatusCode good = sendCommand(port, command, echo);
    if (good < 0)
        return good;
    if (!good) {
        // No value line came; a status that parses still leaves the query without a value.
        const StatusCode s = check_status(port, echo);
        if (s < 0)
            return s;
        flushLines(port);
        return kNoParse;
    }
    char line[kLineSize] = {};
    if (readLine(port, line, kLineSize) != 1)
        return st::kFrameError;
    unsigned value = 0;
    if (std::sscanf(line, "0x%X", &value) != 1) {
        flushLines(port);
        return kNoParse;
    }
    if (readLine(port, line, kLineSize) != 1)
        return st::kFrameError;
    const StatusCode s = check_status(port, line);
    return s < 0 ? s : static_cast<StatusCode>(value & 0xFFFF);
}

StatusCode setValue(int port, const char* command) {
    char echo[kLineSize] = {};
    const StatusCode good = sendCommand(port, command, echo);
    if (good < 0)
        return good;
    if (!good) {
        std::printf("wrong echo\n");
        return check_status(port, echo);
    }
    char line[kLineSize] = {};
    if (readLine(port, line, kLineSize) != 1)
        return st::kFrameError;
    return check_status(port, line);
}

// The link has no ping command: a camera that answers an empty line with its echo is there (the
// shared restart waits of the model handlers call this).
StatusCode protocol_ping(int port) {
    flushLines(port);
    const uint8_t cr = '\r';
    if (const int w = writeCom(port, &cr, 1); w != 1)
        return st::port_lost(w) ? w : st::kGenericFailure;
    char line[kLineSize];
    const StatusCode r = readLine(port, line, kLineSize);
    return r == 1 ? 0 : r < 0 ? r : st::kTimeout;
}
