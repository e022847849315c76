// Channel preparation: the surface and failure signals enabled with their callbacks, and the
// channel brought to idle or ready unless it already acquires.
#include "drivers/grablink_channel.h"

#include <utility>

namespace orv3d::driver {

void PrepareGrablinkChannel(multicam::Channel& channel, multicam::Channel::Handler on_surface) {
    channel.RegisterCallback(multicam::SignalSurfaceFilled, std::move(on_surface));
    channel.RegisterCallback(multicam::SignalAcquisitionFailure,
                             [](multicam::Channel&, multicam::SignalInfo&) {});
    channel.SetParam(multicam::param::SignalEnable + multicam::SignalSurfaceFilled,
                     multicam::SignalEnableOn);
    channel.SetParam(multicam::param::SignalEnable + multicam::SignalAcquisitionFailure,
                     multicam::SignalEnableOn);
    const int32_t state = channel.GetParamInt(multicam::param::ChannelState);
    if (state == multicam::state::Orphan)
        channel.SetParam(multicam::param::ChannelState, multicam::state::Idle);
    else if (state != multicam::state::Active)
        channel.SetParam(multicam::param::ChannelState, multicam::state::Ready);
}

bool GrablinkChannelActive(const multicam::Channel& channel) {
    return channel.GetParamInt(multicam::param::ChannelState) == multicam::state::Active;
}

} // namespace orv3d::driver
