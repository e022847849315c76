// Starting and stopping a device's acquisition the way GenICam asks for it: the transport-layer
// parameters are locked ("TLParamsLocked" = 1, where the device has it) before
// "AcquisitionStart" and unlocked after "AcquisitionStop". Sinks hear of every change of state,
// on the thread that made it. One thread at a time.
#pragma once

#include "vazi/device.h"
#include "vazi/stream.h"

#include <cstdint>
#include <vector>

enum PvAcquisitionState {
    PvAcquisitionStateUnknown = -1,
    PvAcquisitionStateUnlocked = 0,
    PvAcquisitionStateLocked = 1,
};

class VZ_EXPORT PvAcquisitionStateEventSink {
public:
    virtual ~PvAcquisitionStateEventSink();
    virtual void OnAcquisitionStateChanged(PvDevice* device, PvStream* stream, std::uint32_t source,
                                           PvAcquisitionState state) = 0;
};

class VZ_EXPORT PvAcquisitionStateManager {
public:
    // `source` is the device's image source (the value of its "SourceSelector", on devices with
    // several), selected before each start and stop; the stream may be null.
    explicit PvAcquisitionStateManager(PvDevice* device, PvStream* stream = nullptr,
                                       std::uint32_t source = 0);
    ~PvAcquisitionStateManager();
    PvAcquisitionStateManager(const PvAcquisitionStateManager&) = delete;
    PvAcquisitionStateManager& operator=(const PvAcquisitionStateManager&) = delete;

    // Locks, then starts; a failed start unlocks again.
    PvResult Start();
    // Stops, then unlocks (also after a failed stop).
    PvResult Stop();
    PvAcquisitionState GetState() const { return state_; }
    std::uint32_t GetSource() const { return source_; }

    PvResult RegisterEventSink(PvAcquisitionStateEventSink* sink);
    PvResult UnregisterEventSink(PvAcquisitionStateEventSink* sink);

private:
    void set_state(PvAcquisitionState state);
    PvResult lock(bool on);
    void select_source();

    PvDevice* device_;
    PvStream* stream_;
    std::uint32_t source_;
    PvAcquisitionState state_ = PvAcquisitionStateUnlocked;
    std::vector<PvAcquisitionStateEventSink*> sinks_;
};
