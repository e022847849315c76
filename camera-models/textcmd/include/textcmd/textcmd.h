#pragma once
// The handler module of the Norrel-B3 series on the text-command link: reset and defaults,
// output mode, the window with its register offsets, the timing model (pixel, row and frame time,
// exposure in row and 502-row units), trigger mode, clock halving, colour gains, integration bias
// and the information texts.
//
// Port record: clocks[0] the pixel clock in MHz (0: a type code outside the table), and in
// model_values the line pause and vertical blanking the link reads (textlink.h), whether the
// camera is on USB, the window height, whether its clock is fixed and whether it is a colour
// camera.
//
// Threads and sharing: the text buffer and the inactive flags of the tree exist once per loaded
// plug-in and are shared by all its ports; one operation runs at a time.
#include "camera/device_access.h"

namespace textcmd {

struct ModelConstants {};
extern const ModelConstants model;

} // namespace textcmd
