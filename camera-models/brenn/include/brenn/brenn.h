#pragma once
// The handler module of the Brenn-G6 model (Brenn-G6-g10): an E-generation camera of 1280 x 1024
// with a Camera Link output of 8 or 10 taps. Over the E-generation handlers (trigger, strobe,
// counters, correction, LUT, the region getters at this model's registers) it has its own timing:
// exposure in rows of (line pause + 128) exposure-clock cycles, a 26-bit frame counter and the
// row count ROI.HM1 written after every window or timing change; window columns in steps of 8 or
// 40 pixels by the tap mode, regions kept in order, exposure row offsets behind a firmware gate,
// the test-image memory with its bitmap upload, the sensor commands and the information texts.
//
// Threads and sharing: the test-image offsets, like the E-generation module state, exist once per
// loaded plug-in and are shared by all its ports; one port is used from one thread at a time.
#include "egen/egen.h"
#include "egen/image_offsets.h"

#include <cstdint>

namespace brenn {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// Where an uploaded test image lands (column, row) in the camera's test-image memory.
extern egen::ImageOffsets test_image;

// The test-image memory: rows of 2048 bytes, 22-bit addresses.
constexpr uint32_t kTestImageRow = 2048;
constexpr uint32_t kTestImageAddresses = 1u << 22;

} // namespace brenn
