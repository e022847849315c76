#pragma once
// Test controls of the simulated Sapera frame grabbers.
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/grabbers/sim_board.h"

namespace sapera::sim {

// Rate, triggers, drops, stalls, frame source and failures. Failures are named by the class
// and call: "SapAcquisition::Create", "SapAcquisition::SetParameter:0x60004" (hexadecimal,
// lower case), "SapBuffer::Create", "SapBuffer::GetAddress", "SapTransfer::Create",
// "SapTransfer::Grab", "SapTransfer::Freeze", "SapTransfer::Wait"; the code is not used. A
// failure named "IncompleteFrame" marks the next filled buffer incomplete.
VZ_EXPORT platform::grabbers::SimBoardControl& Control();

struct Server {
    std::string name;
    int acquisition_resources = 0;
};

// Servers "System" (no acquisition), "Grabber_1" (one), "Grabber_2" (two); 640 x 480 mono 8.
VZ_EXPORT void Reset();
VZ_EXPORT void SetServers(std::vector<Server> servers);
// The output format and size of acquisitions created later.
VZ_EXPORT void SetOutput(int format, int width, int height);

// The acquisition created last: its location, configuration file and parameter sets in order
// (identifier, value, update now).
struct AcquisitionRecord {
    std::string server;
    int resource = -1;
    std::string config_file;
    std::vector<std::tuple<int, int, bool>> sets;
};
VZ_EXPORT std::optional<AcquisitionRecord> LastAcquisition();
// Counts of objects created and not destroyed yet.
VZ_EXPORT int LiveAcquisitions();
VZ_EXPORT int LiveTransfers();
// Addresses given out by GetAddress and not released yet, over every buffer object.
VZ_EXPORT int ReservedBuffers();
// Every buffer address of the ring created last, trash buffer last.
VZ_EXPORT std::vector<const void*> LastRing();
VZ_EXPORT bool AutoEmptyWasSet();
// Blocks until every transfer has run the callbacks due (frames the board made are not all told
// yet when the board is idle: the callbacks follow on their own thread).
VZ_EXPORT void WaitCallbacks();

} // namespace sapera::sim
