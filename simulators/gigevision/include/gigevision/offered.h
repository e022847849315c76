#pragma once
// The simulated devices a program finds with VZ_GEV_SIMULATED=1, beside the core's own simulated
// camera on 127.0.0.1: started once per process on further loopback addresses and announced to
// discovery - the KR7 camera (127.0.0.2), the multi-source transmitter (127.0.0.3), the camera
// with a zipped description (127.0.0.4) and the frame grabber (127.0.0.5) - and one simulated
// USB3 Vision device. They live until the process ends.
namespace simulators::gigevision {

// How many of the GigE Vision devices run; 0 without VZ_GEV_SIMULATED=1 (nothing is started).
int OfferSimulatedDevices();

} // namespace simulators::gigevision
