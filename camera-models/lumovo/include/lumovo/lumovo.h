#pragma once
// The handler module of the Lumovo model (Norrel-N7X-R6-g3): an E-generation camera with the
// on-camera pre-processing pipeline. On top of the E-generation handlers it has its own open
// (clocks and read-out values by pixel clock and taps), resets that end with the pipeline's
// initialisation, the frame time less 34 cycles, window, region and decimation setters that stop
// the pipeline while the sensor window changes and keep the pipeline's window in step, and the
// pipeline's handlers: the enable handshake, the configuration file, the stored images (capture,
// bitmap upload, flash), the configuration slots, the test image and the register dump.
//
// Threads and sharing: the stored-image offsets, like the E-generation module state, exist once
// per loaded plug-in and are shared by all its ports; one port is used from one thread at a time.
#include "egen/egen.h"
#include "egen/image_offsets.h"

#include <cstdint>

namespace lumovo {

struct ModelConstants {};

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// Where an uploaded bitmap lands in the sensor frame.
extern egen::ImageOffsets image;

// The setting naming the folder of the register dump ("lm_dump.txt"); without it the dump goes to
// $XDG_DATA_HOME/vz (by default ~/.local/share/vz).
constexpr const char* kDumpFolderKey = "dump_folder";

} // namespace lumovo
