#pragma once
// With VZ_USB2_SIMULATED set, the simulated boards need what a real installation has: FPGA bit
// files and the machine store that names them and the camera-library folder.
#include <string>

// Prepares them in a folder of its own when the machine store names no FPGA folder; returns
// that folder ("" when nothing was needed or possible).
std::string prepareSimulatedMachine();
