#pragma once
// What every user of a Grablink channel does alike: the channel's signals and its preparation,
// and the test whether it acquires. The driver plug-in and the frame-grabber layer share it.
#include "platform/multicam.h"

namespace orv3d::driver {

// Hands every filled surface to `on_surface` (on MultiCam's callback thread), takes acquisition
// failures without a word, enables both signals and prepares the channel: an orphan channel
// becomes idle, an active one stays, any other becomes ready. Throws multicam::Exception.
void PrepareGrablinkChannel(multicam::Channel& channel, multicam::Channel::Handler on_surface);

// Whether the channel acquires (its state is active).
bool GrablinkChannelActive(const multicam::Channel& channel);

} // namespace orv3d::driver
