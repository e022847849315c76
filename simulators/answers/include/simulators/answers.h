#pragma once
// A simulated serial device that answers with bytes given in advance, whatever it is sent. The
// answers are turns: the first turn is ready when the port opens, and every write of the PC makes
// the next one ready. A read brings at most `burst` bytes. The script is a sequence of turns,
// each a 16-bit little-endian length and that many bytes; a cut last turn counts as far as it
// goes. One script per process.
//
// Recorder: a device that passes everything to a real simulated camera and writes what that
// camera answers in the same turns, so that a conversation can be replayed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serlink_simulator.h"

namespace simulators::answers {

// Registers the device under `name`; it appears at the next port enumeration.
void register_answers(const std::string& name);

// The script the device answers with from the next port opening on.
void set_answers(const uint8_t* script, size_t size, size_t burst = 64);

// The answers of a camera, turn by turn, as the recorder saw them.
struct Recording {
    std::vector<std::vector<uint8_t>> turns;
    // The turns in the script form that set_answers reads.
    std::vector<uint8_t> script() const;
};

// Registers under `name` a device that forwards to `camera` and records its answers; each
// device the factory makes starts the recording afresh.
void register_recorder(const std::string& name,
                       std::shared_ptr<platform::serlink::SimulatedDevice> camera,
                       std::shared_ptr<Recording> recording);

} // namespace simulators::answers
