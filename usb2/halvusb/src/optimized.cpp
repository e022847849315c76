// The optimized streams: the host controller table, schedules switched to the driver's own
// transfer descriptors, and the millisecond processing of 24- and 48-descriptor streams.
#include "optimized.h"

#include "assembler.h"
#include "ring.h"
#include "streams.h"

#include "platform/clock.h"
#include "platform/debuglog.h"
#include "platform/wdm/memory.h"

namespace halvusb {

using platform::debug_output;
using platform::debug_printf;

namespace {

// Looked up by vendor and device ID; the flag is copied to the entry's dual_stream when the
// controller is attached.
constexpr KnownController kControllers[] = {
    {0x8086, 0x24CD, true},  {0x8086, 0x24DD, true},  {0x8086, 0x265C, true},
    {0x8086, 0x27CC, true},  {0x8086, 0x2836, true},  {0x8086, 0x283A, true},
    {0x8086, 0x293A, true},  {0x8086, 0x293C, true},  {0x8086, 0x3A3A, true},
    {0x8086, 0x3A3C, true},  {0x8086, 0x3A6A, true},  {0x8086, 0x3A6C, true},
    {0x8086, 0x1C26, true},  {0x8086, 0x1C2D, true},  {0x8086, 0x268C, true},
    {0x8086, 0x268D, true},  {0x8086, 0x268E, true},  {0x8086, 0x268F, true},
    {0x10DE, 0x005B, true},  {0x10DE, 0x036D, true},  {0x1033, 0x00E0, false},
    {0x1106, 0x3104, false}, {0x10B9, 0x5237, false}, {0x1039, 0x7002, false},
};

// One table serves all devices of the driver. Its lock covers the handing out of entries and the
// timer's stream count, while an entry's own lock covers its stream and schedule; the code here
// never holds both at once. An entry is free when its registers pointer is null.
struct HostControllerTable {
    SpinLock lock;
    uint32_t device_count = 0;
    std::unique_ptr<KernelTimer> timer;
    uint32_t running_streams = 0;
    bool timer_running = false;
    std::array<HostControllerEntry, 16> entries;
};

HostControllerTable* g_table = nullptr;

// Bounded register poll: the controller follows a schedule change within a frame or two.
bool wait_status(HostControllerEntry& e, bool set) {
    // Gives up after 100 sleeps of 1 ms. The callers do not look at the result, so a controller
    // that does not follow only delays them.
    for (int i = 0; i < 100; ++i) {
        if (((e.read(ehci::kUsbSts) & ehci::kStsPeriodicStatus) != 0) == set)
            return true;
        platform::clock::sleep_ms(1);
    }
    return false;
}

// EHCI allows a new list base only while the periodic schedule is stopped, hence the order:
// disable, wait, write, enable. Waiting for the schedule to run again is left to the caller.
void switch_schedule(HostControllerEntry& e, uint32_t base) {
    e.write(ehci::kUsbCmd, e.read(ehci::kUsbCmd) & ~ehci::kCmdPeriodicEnable);
    wait_status(e, false);
    e.write(ehci::kPeriodicListBase, base);
    e.write(ehci::kUsbCmd, e.read(ehci::kUsbCmd) | ehci::kCmdPeriodicEnable);
}

uint32_t hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    return 0;
}

// Reads four digits, counting characters past the end and characters that are not hex as 0, so a
// string that ends after "24C" gives 0x24C0.
uint16_t hex_at(const std::string& s, size_t from) {
    uint32_t v = 0;
    for (size_t i = from; i < from + 4; ++i)
        v = v * 16 + (i < s.size() ? hex_digit(s[i]) : 0);
    return static_cast<uint16_t>(v);
}

void free_entry(HostControllerEntry& e) {
    free_physical(e.itd_pool);
    free_physical(e.frame_list);
    unmap_io_space(e.registers);
    // A null pointer here is what makes the entry free for the next controller.
    e.registers = nullptr;
    e.vendor = e.device = 0;
    e.usage = 0;
    e.owner = nullptr;
}

// Builds an iTD transaction word: active bit, length from bit 16, page number from bit 12 and
// offset within the page below that. An offset of 0x2400 from the first page selects page 2 at
// 0x400.
uint32_t transaction_word(const uint8_t* data, uint32_t t, const uint8_t* base) {
    // Offset of the transaction's data relative to the first buffer page.
    const uint32_t rel = static_cast<uint32_t>((data + kTransactionBytes * t) - base);
    return ehci::kActive | (kTransactionBytes << 16) | ((rel >> 12) << 12) | (rel & 0xFFF);
}

// The controller writes back the length it received, so the full length has to be restored before
// the next round. Page and offset are kept. The active bit is only ever set here, so a word that
// was idle stays idle when active_word is false.
void rearm(uint32_t* itd, uint32_t t, bool active_word) {
    uint32_t w = read_device_word(&itd[1 + t]);
    w &= ~(ehci::kErrorBits | (0xFFFu << 16));
    w |= kTransactionBytes << 16;
    if (active_word)
        w |= ehci::kActive;
    write_device_word(&itd[1 + t], w);
}

void CheckOptimizedTransaction(HostControllerEntry& e, Fs& fs, uint32_t word, const uint8_t* data,
                               uint32_t offset) {
    // The length the controller wrote back, which can be shorter than the one asked for.
    const uint32_t length = (word >> 16) & 0xFFF;
    if ((word & ehci::kErrorBits) == 0 && !e.abort) {
        ProcessSequencedPackets(fs, data + offset, length, 3, packet_width());
        return;
    }
    // An abort turns one transaction into a bad one and is used up by it; the transactions after
    // it are judged by their own status again.
    if (e.abort) {
        debug_printf("IsoUsb_ProcessTransfer: Forced BAD Packet status = 0x%08X (LOST)\n", word);
        e.abort = false;
    } else {
        debug_printf("IsoUsb_ProcessTransfer: BAD Packet status = 0x%08X (LOST)\n", word);
    }
    std::lock_guard lock(fs.ring_lock);
    // A run of bad transactions within one frame counts as a single lost frame, since skip stays
    // set after the first.
    if (!fs.skip) {
        debug_output("LOST FRAME DETECTED\n");
        ++fs.picture_counter;
        ++fs.lost_frames;
        fs.skip = true;
        fs.lost_countable = true;
    }
}

// The transactions of a frame run in order, so the last one being inactive means that the
// controller is through with the descriptor.
bool done(const uint32_t* itd) {
    return (read_device_word(&itd[1 + 7]) & ehci::kActive) == 0;
}

template <class Process>
void process_entry(HostControllerEntry& e, const uint32_t* const* test_set, Process process) {
    uint32_t pos = e.frame_position;
    bool found = false;
    for (uint32_t n = 0; n < 10; ++n) {
        const uint32_t p = (e.frame_position + n) % 1024;
        if (done(test_set[p])) {
            pos = p;
            found = true;
            break;
        }
    }
    if (!found)
        return;
    // Ends because process arms transaction 7 of the tested entry again; without that, the loop
    // would go round the 1024 entries for ever.
    while (done(test_set[pos])) {
        process(pos);
        pos = (pos + 1) % 1024;
    }
    e.frame_position = pos;
}

void ProcessOptimized24(HostControllerEntry& e) {
    Fs& fs = *e.owner;
    process_entry(e, e.itd_a.data(), [&](uint32_t pos) {
        uint32_t* a = e.itd_a[pos];
        // The 1024 descriptors share 32 data blocks, so position 33 uses block 1 again and data
        // has to be taken out within 32 frames.
        const uint32_t base = (pos % 32) * kItdBlock;
        for (uint32_t t = 0; t < 8; ++t)
            CheckOptimizedTransaction(e, fs, read_device_word(&a[1 + t]), fs.area_a.address,
                                      base + kTransactionBytes * t);
        // Done after all eight have been read, because an armed transaction lets the controller
        // write over its data.
        for (uint32_t t = 0; t < 8; ++t)
            rearm(a, t, true);
    });
}

void ProcessOptimized48(HostControllerEntry& e) {
    Fs& fs = *e.owner;
    // Tests the B set, which is linked behind A and so finishes last in a frame.
    process_entry(e, e.itd_b.data(), [&](uint32_t pos) {
        uint32_t* a = e.itd_a[pos];
        uint32_t* b = e.itd_b[pos];
        const uint32_t base = (pos % 32) * kItdBlock;
        const bool a0 = pos % 8 != 0;
        for (const Transaction& step : transaction_order48(pos)) {
            const uint32_t* itd = step.second ? b : a;
            CheckOptimizedTransaction(e, fs, read_device_word(&itd[1 + step.index]),
                                      step.second ? fs.area_b.address : fs.area_a.address,
                                      base + kTransactionBytes * step.index);
        }
        for (uint32_t t = 0; t < 8; ++t) {
            // In every eighth frame A's first transaction was built as 0, and it has to stay
            // inactive here.
            rearm(a, t, t != 0 || a0);
            rearm(b, t, true);
        }
    });
}

} // namespace

std::vector<Transaction> transaction_order48(uint32_t position) {
    // The order the controller ran them: A t0 (absent in every eighth frame), then B t and
    // A t+1 for t from 0 to 6, then B t7.
    std::vector<Transaction> order;
    // Position 8 gives 15 steps, B0, A1, B1 up to A7, B7; position 9 gives 16, with A0 in front.
    // The steps have to follow the bus order because the packets are put together as one sequence.
    if (position % 8 != 0)
        order.push_back({false, 0});
    for (uint8_t t = 0; t < 7; ++t) {
        order.push_back({true, t});
        order.push_back({false, static_cast<uint8_t>(t + 1)});
    }
    order.push_back({true, 7});
    return order;
}

std::span<const KnownController> known_controllers() {
    return kControllers;
}

void create_host_controller_table() {
    if (g_table)
        return;
    g_table = new HostControllerTable;
    g_table->timer = std::make_unique<KernelTimer>(OptimizedStreamDpc);
}

void destroy_host_controller_table() {
    if (!g_table)
        return;
    // Stopped before the delete, since the timer routine walks the table.
    g_table->timer->cancel();
    delete g_table;
    g_table = nullptr;
}

// Fills one isochronous descriptor for eight transactions. The data has to be physically
// contiguous, because the page addresses are counted up from the first. The words are put together
// locally and then written to device memory in order.
void BuildItd(uint32_t* itd, const uint32_t* next, bool in, uint8_t endpoint,
              uint8_t device_address, const uint8_t* data, uint32_t max_packet) {
    const uint32_t pa = physical_address(data);
    const uint32_t d = pa & 0xFFF;
    const uint8_t* first_page = data - d;
    uint32_t words[32] = {};
    // Descriptors are aligned to 32 bytes, and the low bits left at 0 mark the link as an iTD.
    words[0] = next ? (physical_address(next) & ~0x1Fu) : ehci::kTerminate;
    for (uint32_t t = 0; t < 8; ++t) {
        words[1 + t] = transaction_word(data, t, first_page);
        // Only the last transaction of a chain asks for an interrupt, so a pair of A and B asks
        // once, from B.
        if (t == 7 && !next)
            words[1 + t] |= ehci::kIoc;
    }
    // A physical address of 0x12345 has d = 0x345, which makes page 0 0x12000 and page 1 0x13000.
    for (uint32_t p = 0; p < 7; ++p)
        words[9 + p] = (pa - d + 4096 * p) & ~0xFFFu;
    // EHCI keeps the endpoint data in the low bits of the first three page words: endpoint and
    // device address, then direction and packet size, then the packets per transaction, here 3,
    // the same count that CheckOptimizedTransaction passes on.
    words[9] |= (static_cast<uint32_t>(endpoint & 0xF) << 8) | (device_address & 0x7F);
    words[10] |= (in ? (1u << 11) : 0) | (max_packet & 0x7FF);
    words[11] |= 3;
    for (uint32_t i = 0; i < 32; ++i)
        write_device_word(&itd[i], words[i]);
}

void attach_host_controller(DeviceExtension& dev) {
    if (!g_table || !dev.usb)
        return;
    std::u16string wide;
    if (!nt_success(dev.usb->controller_name(&wide)))
        return;
    std::string name;
    for (char16_t c : wide)
        name.push_back(static_cast<char>(c & 0xFF));
    const uint16_t vendor = hex_at(name, 12);
    const uint16_t device = hex_at(name, 21);
    const KnownController* known = nullptr;
    for (const KnownController& k : kControllers)
        if (k.vendor == vendor && k.device == device)
            known = &k;
    if (!known) {
        debug_printf("HostcontrollerName = <%s>\n", name.c_str());
        debug_printf("Unknown VendorID = %04X, DeviceID = %04X\n", vendor, device);
        return;
    }
    std::lock_guard lock(g_table->lock);
    // A controller already mapped is shared, and usage counts the devices on it so that the last
    // detach can free it.
    for (HostControllerEntry& e : g_table->entries)
        if (e.registers && e.vendor == vendor && e.device == device) {
            ++e.usage;
            dev.host_controller = &e;
            return;
        }
    // Find the controller's PCI function.
    uint32_t bar = 0;
    bool found = false;
    // The found flag is in all three loop conditions, so the first matching function ends the
    // whole search.
    for (uint32_t bus = 0; !found && pci_bus_exists(bus); ++bus)
        for (uint32_t slot = 0; !found && slot < 32; ++slot)
            for (uint32_t fn = 0; !found && fn < 8; ++fn) {
                uint16_t ids[2] = {};
                if (read_pci_config(bus, slot, fn, 0, ids, 4) != 4 || ids[0] != vendor ||
                    ids[1] != device)
                    continue;
                uint8_t header[64] = {};
                read_pci_config(bus, slot, fn, 0, header, 64);
                // Base address register 0, lowest byte first, without its four flag bits: the
                // bytes 08 04 20 F0 give 0xF0200400.
                bar = (header[0x10] | (header[0x11] << 8) | (header[0x12] << 16) |
                       (static_cast<uint32_t>(header[0x13]) << 24)) &
                      ~0xFu;
                found = true;
            }
    HostControllerEntry* entry = nullptr;
    for (HostControllerEntry& e : g_table->entries)
        if (!e.registers) {
            entry = &e;
            break;
        }
    // A controller not found, a full table and a failed mapping all end up as the same null
    // pointer.
    RegisterWindow* registers = found && entry ? map_io_space(bar, 1024) : nullptr;
    if (!registers) {
        debug_output("Cannot find hostcontroller for this device\n");
        return;
    }
    HostControllerEntry& e = *entry;
    e.registers = registers;
    e.vendor = vendor;
    e.device = device;
    // The operational registers begin after the capability registers, whose length is read here.
    e.operational = registers->read8(ehci::kCapLength) & ~3u;
    e.dual_stream = known->dual_stream;
    e.frame_list = allocate_physical(4096);
    e.itd_pool = allocate_physical(kDataAreaSize);
    if (!e.frame_list.address || !e.itd_pool.address) {
        free_entry(e);
        debug_output("Cannot find hostcontroller for this device\n");
        return;
    }
    auto* list = reinterpret_cast<uint32_t*>(e.frame_list.address);
    // The list's 4096 bytes hold 1024 links of 4 bytes, one for each frame. The A descriptors take
    // 1024 * 128 = 0x20000 bytes, so the B set starts right behind them. The links stay as they
    // are from stream to stream; a start only rewrites the descriptors.
    for (uint32_t i = 0; i < 1024; ++i) {
        e.itd_a[i] = reinterpret_cast<uint32_t*>(e.itd_pool.address + 128 * i);
        e.itd_b[i] = reinterpret_cast<uint32_t*>(e.itd_pool.address + 0x20000 + 128 * i);
        write_device_word(&list[i], physical_address(e.itd_a[i]) & ~0x1Fu); // iTD, not terminated
    }
    e.running24 = e.running48 = e.abort = false;
    e.packet_size = 1024;
    e.usage = 1;
    e.owner = nullptr;
    dev.host_controller = &e;
}

void detach_host_controller(DeviceExtension& dev) {
    if (!g_table || !dev.host_controller)
        return;
    std::lock_guard lock(g_table->lock);
    HostControllerEntry& e = *dev.host_controller;
    // Cleared even when other devices still use the entry, so a second detach of this device does
    // not lower the count again.
    dev.host_controller = nullptr;
    if (e.usage > 0 && --e.usage == 0)
        free_entry(e);
}

NTSTATUS StartOptimizedIsoStream(DeviceExtension& dev, Fs& fs, uint32_t frame_size,
                                 uint32_t device_address, int32_t frame_count, bool two) {
    if (dev.signature != kDeviceSignature || fs.signature != kFsSignature)
        return STATUS_INVALID_PARAMETER;
    if (fs.stream_running)
        return STATUS_DEVICE_BUSY;
    HostControllerEntry* entry = dev.host_controller;
    if (!entry)
        return STATUS_INSUFFICIENT_RESOURCES;
    const Pipes pipes = dev.pipes_copy();
    if (!pipes.iso_in || pipes.iso_in->type != usb::PipeType::Isochronous)
        return STATUS_INVALID_PARAMETER;
    HostControllerEntry& e = *entry;
    {
        // This lock is let go before the slots and data areas are set up, and is taken again for
        // the schedule.
        std::lock_guard lock(e.lock);
        if (e.owner)
            return STATUS_DEVICE_BUSY; // one optimized stream per controller
    }
    const NTSTATUS carved = carve_slots(fs, frame_size);
    if (!nt_success(carved))
        return carved;
    {
        std::lock_guard lock(fs.ring_lock);
        fs.frames_remaining = frame_count;
    }
    // Set before the timer can process data, because CheckOptimizedTransaction reads this width.
    set_packet_width(e.packet_size);
    fs.area_a = allocate_physical(kDataAreaSize);
    if (two)
        fs.area_b = allocate_physical(kDataAreaSize);
    if (!fs.area_a.address || (two && !fs.area_b.address)) {
        free_physical(fs.area_a);
        free_physical(fs.area_b);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    {
        std::lock_guard lock(e.lock);
        for (uint32_t i = 0; i < 1024; ++i) {
            const uint32_t b = (i % 32) * kItdBlock;
            if (!two) {
                BuildItd(e.itd_a[i], nullptr, true, 2, static_cast<uint8_t>(device_address),
                         fs.area_a.address + b, e.packet_size);
            } else {
                BuildItd(e.itd_a[i], e.itd_b[i], true, 2, static_cast<uint8_t>(device_address),
                         fs.area_a.address + b, e.packet_size);
                BuildItd(e.itd_b[i], nullptr, true, 6, static_cast<uint8_t>(device_address),
                         fs.area_b.address + b, e.packet_size);
                // Switches off A's first transaction in every eighth frame, matching the gap in
                // transaction_order48 and the rearming in ProcessOptimized48.
                if (i % 8 == 0)
                    write_device_word(&e.itd_a[i][1], 0);
            }
        }
        // Kept so that StopOptimizedStream can put the previous schedule back.
        e.saved_periodic_base = e.read(ehci::kPeriodicListBase);
        switch_schedule(e, e.frame_list.physical);
        // The index counts microframes, eight to a frame: 0x2345 gives 0x468, and within the 1024
        // entries 0x68. Processing starts there, next to the entries the controller is about to
        // run.
        e.frame_position = (e.read(ehci::kFrIndex) >> 3) & 0x3FF;
        wait_status(e, true);
        fs.stream_kind = two ? kOptimized48 : kOptimized24;
        fs.stream_running = true;
        // Set under the lock and after the descriptors are built, as OptimizedStreamDpc starts on
        // an entry once it has an owner and a running flag.
        e.owner = &fs;
        (two ? e.running48 : e.running24) = true;
        e.abort = false;
    }
    std::lock_guard lock(g_table->lock);
    // One timer serves all controllers: the first stream starts it, and later ones only raise the
    // count.
    if (!g_table->timer_running) {
        g_table->timer->set(1, 1);
        g_table->running_streams = 1;
        g_table->timer_running = true;
        set_timer_resolution(40000, true);
    } else {
        ++g_table->running_streams;
    }
    return STATUS_SUCCESS;
}

NTSTATUS StopOptimizedStream(DeviceExtension& dev, Fs& fs) {
    HostControllerEntry* entry = dev.host_controller;
    if (!entry)
        return STATUS_INSUFFICIENT_RESOURCES;
    HostControllerEntry& e = *entry;
    {
        std::lock_guard lock(e.lock);
        // Another handle has the controller, or none has, so there is no schedule to undo.
        if (e.owner != &fs) {
            fs.stream_running = false;
            return STATUS_SUCCESS;
        }
    }
    fs.stream_running = false;
    {
        std::lock_guard lock(fs.ring_lock);
        fs.frame_semaphore->release(); // a waiter wakes and sees no stream
    }
    {
        // Taking the lock waits for a pass of the timer routine that is under way; with both flags
        // off, later passes leave the entry alone.
        std::lock_guard lock(e.lock);
        e.running24 = e.running48 = false;
    }
    {
        std::lock_guard lock(g_table->lock);
        // The timer stops with the last stream: with two running, the first stop leaves the count
        // at 1 and the timer on.
        if (g_table->running_streams > 0 && --g_table->running_streams == 0) {
            g_table->timer->cancel();
            g_table->timer_running = false;
            set_timer_resolution(40000, false);
        }
    }
    {
        std::lock_guard lock(e.lock);
        // Takes the active bit from both sets, whichever kind of stream ran, so that the
        // controller starts no further transaction from them.
        for (uint32_t i = 0; i < 1024; ++i)
            for (uint32_t t = 0; t < 8; ++t)
                for (uint32_t* word : {&e.itd_a[i][1 + t], &e.itd_b[i][1 + t]})
                    write_device_word(word, read_device_word(word) & ~ehci::kActive);
        e.owner = nullptr;
        switch_schedule(e, e.saved_periodic_base);
        wait_status(e, true);
    }
    // Freed after the old schedule is back, because until then the controller could still write
    // into these areas.
    free_physical(fs.area_b);
    free_physical(fs.area_a);
    return STATUS_SUCCESS;
}

NTSTATUS abort_optimized_stream(DeviceExtension& dev) {
    HostControllerEntry* e = dev.host_controller;
    if (!e)
        return STATUS_INSUFFICIENT_RESOURCES;
    // Only sets the flag; the next finished transaction picks it up and loses its frame. With no
    // stream running nothing is set, and the call still succeeds.
    std::lock_guard lock(e->lock);
    if (e->running24 || e->running48)
        e->abort = true;
    return STATUS_SUCCESS;
}

void set_stream_value(DeviceExtension& dev, uint32_t packet_size) {
    HostControllerEntry* e = dev.host_controller;
    if (!e)
        return;
    std::lock_guard lock(e->lock);
    // Takes effect with the next start, which reads it for the descriptors and the packet width; a
    // running stream keeps its own.
    e->packet_size = packet_size;
}

void OptimizedStreamDpc() {
    if (!g_table)
        return;
    for (HostControllerEntry& e : g_table->entries) {
        // Held for the whole pass over this entry, so that a stop cannot free the data areas while
        // they are being read.
        std::lock_guard lock(e.lock);
        if (!e.registers || !e.owner)
            continue;
        if (e.running48)
            ProcessOptimized48(e);
        else if (e.running24)
            ProcessOptimized24(e);
    }
}

} // namespace halvusb
