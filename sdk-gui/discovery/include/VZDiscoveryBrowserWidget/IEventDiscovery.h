// The discovery dialog's events, raised on the dialog's Qt thread.
#pragma once

#include <string>

class IEventDiscovery {
public:
    virtual ~IEventDiscovery() = default;
    // The cameras found when the dialog opened, one "n- model\r\n" line each.
    virtual void OnCameraListEvent(std::string list) = 0;
    // The user chose a camera: its index in the device layer's list (-1: not recognised), a
    // description and the model name.
    virtual void OnConnectRequestEvent(int index, std::string description,
                                       std::string modelName) = 0;
    virtual void OnDiscoveryClosedEvent() = 0;
};
