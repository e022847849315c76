#pragma once
// The Tesk-Z4 model (Tesk-Z4-g4): a row window of first and last sensor rows that the camera
// holds in reversed numbering with the image starting at sensor row 9, exposure in whole rows of
// 1440 cycles, 19-bit digital and pre-digital offsets, a pre fine gain with backup copies,
// black-sun detection and the dump of its factory-default registers. The rest is the later
// generation's common handlers, the Tesk-K5 module at a fixed revision and the Tesk-P6 frame
// handlers.
//
// Threads and sharing: the module keeps no state of its own; the Tesk-K5 state it works with
// (update hold, 24-bit limits, text buffer) and the inactive flags of the tree's records exist
// once per loaded plug-in and are shared by all the ports it serves. One port is used from one
// thread at a time; no locks are taken.
#include <cstdint>
#include <string>

namespace z4 {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// One sensor row in exposure-clock cycles: the exposure step and the read-out unit.
constexpr int32_t kRowCycles = 1440;
// The image's row 0 on the sensor.
constexpr int32_t kFirstVisibleRow = 9;

// One factory-default range: first register and count.
struct Range {
    uint16_t start, count;
};
extern const Range kFactoryRanges[18];

// The dump text of the factory-default registers, the bytes in range order.
std::string factory_dump_text(const uint8_t* bytes);

} // namespace z4
