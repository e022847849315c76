#pragma once
// The compiler of sequencer program files: the text of a file, the properties of the camera's
// tree (through a resolver), the exposure clock and the sensor width in, the program image the
// camera's sequencer memory takes out (or the status that refuses the file). It reads no file and
// talks to no camera, so it runs on any thread and under a fuzzer.
//
// The file is a stream of white-space separated tokens: labels ("LOOP:"), jumps with a label or
// an entry number ("SEQ_JUMP LOOP"), the commands without argument (SEQ_STOP, SEQ_ENDSUB),
// comments (a token with '#' and the rest of its line), and pairs: a sequencer command with a
// number, a property path with its value, or a raw register write ("0x0081 0x2"). A few
// high-level names (Window.X/Y/W/H, ExposureTime, DigitalGain, ...) become the registers that
// carry them.
#include "camera/device_access.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::sequencer {

constexpr int kMaxStatements = 511;  // source statements, and entries after translation
constexpr int kMaxEntries = 1024;    // program entries in the camera
constexpr size_t kMaxToken = 63;     // characters of a name or argument
constexpr uint32_t kMemory = 0x7000; // entry n at kMemory + 4 n: address, value (low byte first)

constexpr StatusCode kRefused = -798; // the file cannot be used as a program
constexpr StatusCode kUnknownProperty = -1000;

struct Entry {
    uint16_t address; // register address or command code
    uint16_t value;
};

// A property of the camera's tree as a program entry can use it.
struct Property {
    bool is_register = false; // false: a handler or constant property
    uint32_t address = 0;     // with the array element's offset
    int length = 0;           // register bytes
};

class Resolver {
public:
    virtual ~Resolver() = default;
    // The property at `path`: kUnknownProperty when the tree has none.
    virtual StatusCode find(const std::string& path, Property* property) = 0;
    // The value of the property at `path` (the command codes): kUnknownProperty when the tree has
    // none, else the read's status.
    virtual StatusCode read(const std::string& path, int32_t* value) = 0;
};

struct Result {
    StatusCode status = 0;
    std::vector<Entry> program;
    // What the camera-side handler prints on standard output ("LineNr: ..." and "Error: ...").
    std::string messages;
};

// `exposure_clock` in Hz, `sensor_width` in columns.
Result compile(std::string_view text, Resolver& resolver, float exposure_clock, int sensor_width);

// The dump of `memory` (kMaxEntries entries of 4 bytes): one line "0x<n>  0x<address>  0x<value>"
// per entry in lower-case hexadecimal, with LF line ends.
std::string format_dump(const uint8_t* memory);

// A decimal integer as the file's numbers are read: white space, an optional sign, digits up to
// the first other character; no digits give 0, a number past the int range its nearest end.
int32_t read_integer(const std::string& text);

} // namespace zarn::sequencer
