#pragma once
// The handler module of the Tesk-G6 series (Tesk-G6Q, -J7Q, -J7, -G6, -G6U): exposure as whole
// sensor lines plus a remainder in units of 8 clocks, a line length the handlers compute from the
// read-out and interface timing (or fix), a frame period in lines with extra lines that follow
// binning and the statistics outputs, and binning, flip and mirror changed only while the camera
// is disabled and the sensor idle. It links the later generation's common handlers and the
// Tesk-K5 module at a fixed revision (update hold on the sensor's lock bit, 24-bit limits, LUTs,
// counters, information). What differs between models is `g6::model`, from each plug-in's line in
// the model list.
//
// Threads and sharing: `maxFloat24BitReg` (the Tesk-K5 module's), the plug-in's one text buffer
// and the inactive flags of the tree's records exist once per loaded plug-in and are shared by
// all the ports it serves: the camera opened last sets the limit. One port is used from one
// thread at a time; no locks are taken.
#include "camera/device_access.h"

#include <cstdint>

namespace g6 {

struct ModelConstants {
    // The sensor's identification at 0x1FE.
    uint16_t chip_id = 0x0800;
    // A line length the sensor needs whatever the window (units of 8 clocks); 0: computed from
    // the read-out and the interface timing.
    int32_t fixed_line_length = 0;
    // The colour models keep height and row even as width and column.
    bool colour = false;
};

// The port record as the open fills it: clocks[0] the pixel clock, clocks[1] the exposure clock
// (the sensor clock), clocks[2] the interface data rate (interface taps x pixel clock), the taps
// and the sensor size as the Tesk-K5 module keeps them.

// Defined by each plug-in's generated binding.
extern const ModelConstants model;

// The image's column and row 0 on the sensor: positions in the sensor registers carry it.
constexpr int32_t kSensorOffset = 6;

} // namespace g6
