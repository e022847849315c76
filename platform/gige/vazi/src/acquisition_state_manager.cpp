// Start and stop with the transport parameters locked around them, the selected source, and the
// sinks told of each change.
#include "vazi/acquisition_state_manager.h"

#include <algorithm>

// Switches a device's acquisition on and off so that the transport parameters are locked before
// the start command and released after the stop command. Start and Stop both point the device at
// the configured source first, then run the command, and the resulting state is passed on to the
// registered sinks. Device, stream and sinks are borrowed pointers, so they must outlive their use
// here.
PvAcquisitionStateEventSink::~PvAcquisitionStateEventSink() = default;

PvAcquisitionStateManager::PvAcquisitionStateManager(PvDevice* device, PvStream* stream,
                                                     std::uint32_t source)
    : device_(device), stream_(stream), source_(source) {}

PvAcquisitionStateManager::~PvAcquisitionStateManager() = default;

PvResult PvAcquisitionStateManager::lock(bool on) {
    PvGenInteger* locked = device_->GetParameters()->GetInteger("TLParamsLocked");
    // A device without this feature counts as locked or unlocked successfully, so Start and Stop
    // still work on it.
    return locked != nullptr ? locked->SetValue(on ? 1 : 0) : PvResult();
}

void PvAcquisitionStateManager::set_state(PvAcquisitionState state) {
    if (state == state_)
        return;
    state_ = state;
    // The loop runs over a copy so that a sink may register or unregister sinks from its callback
    // without invalidating the iteration.
    const auto copy = sinks_;
    for (auto* sink : copy)
        sink->OnAcquisitionStateChanged(device_, stream_, source_, state);
}

void PvAcquisitionStateManager::select_source() {
    PvGenParameterArray* p = device_->GetParameters();
    if (p->GetEnum("SourceSelector") != nullptr)
        p->SetEnumValue("SourceSelector", static_cast<std::int64_t>(source_));
}

PvResult PvAcquisitionStateManager::Start() {
    if (device_ == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    if (!device_->IsConnected())
        return {PvResult::Code::NOT_CONNECTED, "the device is not connected"};
    select_source();
    PvResult r = lock(true);
    if (!r.IsOK())
        return r;
    r = device_->GetParameters()->ExecuteCommand("AcquisitionStart");
    if (!r.IsOK()) {
        // Takes the lock back so that a failed start does not leave the parameters frozen; the
        // caller gets the start command's error.
        lock(false);
        return r;
    }
    set_state(PvAcquisitionStateLocked);
    return {};
}

PvResult PvAcquisitionStateManager::Stop() {
    if (device_ == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    if (device_->IsConnected())
        select_source();
    PvResult r = device_->GetParameters()->ExecuteCommand("AcquisitionStop");
    // Unlocks even when the stop command failed. The state follows the lock, not the command.
    const PvResult unlocked = lock(false);
    if (unlocked.IsOK())
        set_state(PvAcquisitionStateUnlocked);
    return r.IsOK() ? unlocked : r;
}

PvResult PvAcquisitionStateManager::RegisterEventSink(PvAcquisitionStateEventSink* sink) {
    if (sink == nullptr)
        return PvResult::Code::INVALID_PARAMETER;
    // A sink registered twice is kept once, so it hears of each change once.
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
        sinks_.push_back(sink);
    return {};
}

PvResult PvAcquisitionStateManager::UnregisterEventSink(PvAcquisitionStateEventSink* sink) {
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    return {};
}
