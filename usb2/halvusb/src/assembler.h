#pragma once
// Frame assembly from the board's packets: the standard format (1024-byte sub-packets with a
// trailing flags word) and the sequenced format (packets of the packet width with sequence
// number and flags), the latter through the reorder buffer.
#include "driver.h"

namespace halvusb {

constexpr uint16_t kFlagFrameEnd = 0x8000;
constexpr uint16_t kFlagFrameStart = 0x4000;
constexpr uint16_t kFlagIdle = 0x2000;
constexpr uint32_t kSubPacket = 1024;
constexpr uint32_t kSubPacketData = 1022;

void AssembleFrame(Fs& fs, uint16_t flags, const uint8_t* data);
void SplitIsoPacket(Fs& fs, uint32_t length, const uint8_t* data);
void abandon_frame(Fs& fs);
void ProcessSequencedPackets(Fs& fs, const uint8_t* data, uint32_t length, uint32_t count,
                             uint32_t width);
void AssembleSequencedFrame(Fs& fs, uint16_t flags, const uint8_t* data, uint32_t width);

} // namespace halvusb
