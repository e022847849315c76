// The host controller over its PCI space, executing the active transactions of the frame list.
#include "usb2board/ehci.h"

#include "platform/clock.h"
#include "platform/wdm/memory.h"

#include <gtest/gtest.h>

#include <thread>

using namespace usb2board;
using namespace platform::wdm;

TEST(SimulatedEhci, ExecutesActiveTransactionsOfTheInstalledFrameList) {
    platform::clock::VirtualClockScope clock;
    SimulatedEhci hc(0x8086, 0x293A);
    SimulatedPci pci(hc);
    uint16_t ids[2];
    // Four bytes from offset 0 cover both the vendor and the device number.
    ASSERT_TRUE(pci.read_config(0, 0x1D, 7, 0, ids, 4));
    EXPECT_EQ(ids[1], 0x293A);
    EXPECT_FALSE(pci.read_config(0, 0, 0, 0, ids, 4));
    EXPECT_EQ(map_io_space(SimulatedEhci::kBar0, 1024), &hc);

    BoardConfig config;
    config.address = 5;
    SimulatedBoard board(config);
    board.start_frames(8000, 1024);
    PhysicalBlock list = allocate_physical(4096);
    PhysicalBlock itd = allocate_physical(4096);
    PhysicalBlock data = allocate_physical(0x10000);
    auto* words = reinterpret_cast<uint32_t*>(itd.address);
    words[0] = 1;                             // no next
    words[1] = (1u << 31) | (3072u << 16);    // transaction 0 active at offset 0
    words[9] = data.physical | (2u << 8) | 5; // endpoint 2, address 5
    words[10] = (1u << 11) | 1024;
    words[11] = 3;
    auto* entries = reinterpret_cast<uint32_t*>(list.address);
    // Every list entry points to the same descriptor, so the test does not depend on which frame
    // the controller runs first.
    for (int i = 0; i < 1024; ++i)
        entries[i] = itd.physical;
    hc.write32(SimulatedEhci::kCapLength + 0x14, list.physical);
    hc.write32(SimulatedEhci::kCapLength + 0x00, 1u << 4 | 1);
    EXPECT_NE(hc.read32(SimulatedEhci::kCapLength + 0x04) & (1u << 14), 0u);

    // The schedule is already enabled, so attaching the board is what starts the ticks.
    hc.attach(&board);
    for (int i = 0; i < 100 && hc.transactions() == 0; ++i)
        platform::clock::sleep_ms(1);
    // Active is cleared only after the data and length are ready, so the buffer is not looked at
    // before that.
    while (read_device_word(&words[1]) & (1u << 31))
        std::this_thread::yield();
    // The board is declared after the controller and destroyed before it, so the controller must
    // drop its pointer here.
    hc.detach(&board);
    EXPECT_EQ((read_device_word(&words[1]) >> 16) & 0xFFF, 3072u);
    // A 1024-byte packet carries 1020 bytes of frame data, then the sequence number at 1020 and
    // the flags at 1022.
    EXPECT_TRUE(check_frame(data.address, 1020, 0));
    EXPECT_EQ(data.address[1020], 0); // sequence number of the first packet
    EXPECT_EQ(data.address[1024 + 1020], 1);
    free_physical(list);
    free_physical(itd);
    free_physical(data);
}
