// The simulated host controller: its PCI space and registers, and the tick that runs the active
// isochronous descriptors of the installed frame list while one is installed.
#include "usb2board/ehci.h"

#include "platform/wdm/memory.h"

#include <algorithm>
#include <cstring>

namespace usb2board {

using namespace platform::wdm;

namespace {

// The operational registers start kCapLength bytes into the BAR. Offset 0 reports the same value,
// so a driver that adds the reported CAPLENGTH lands on these offsets.
constexpr uint32_t kOp = SimulatedEhci::kCapLength;
constexpr uint32_t kUsbCmd = kOp + 0x00, kUsbSts = kOp + 0x04, kFrIndex = kOp + 0x0C,
                   kPeriodicBase = kOp + 0x14;
constexpr uint32_t kActive = 1u << 31;

} // namespace

SimulatedEhci::SimulatedEhci(uint16_t vendor, uint16_t device) : vendor_(vendor), device_(device) {
    claim_io_space(kBar0, 1024, this);
}

SimulatedEhci::~SimulatedEhci() {
    remove_tick_client(this);
    release_io_space(this);
}

// The executor runs only while a schedule of someone's own is installed, so an idle machine
// leaves the tick thread (and the virtual clock) alone.
void SimulatedEhci::update_ticking() {
    bool want;
    {
        std::lock_guard lock(m_);
        // Bit 4 of USBCMD enables the periodic schedule. Enable, base and a board are all needed,
        // so detaching the last board stops the ticks just as clearing the bit does.
        want = (usbcmd_ & (1u << 4)) && periodic_base_ != 0 && !boards_.empty();
        if (want == ticking_)
            return;
        ticking_ = want;
    }
    // Called with m_ released, because on_tick takes the same mutex.
    if (want)
        add_tick_client(this);
    else
        remove_tick_client(this);
}

void SimulatedEhci::attach(SimulatedBoard* board) {
    {
        std::lock_guard lock(m_);
        boards_.push_back(board);
    }
    update_ticking();
}

void SimulatedEhci::detach(SimulatedBoard* board) {
    {
        // on_tick holds m_ for its whole run, so this waits for a tick in progress. Once detach
        // returns, the controller no longer uses the pointer and the board may be destroyed.
        std::lock_guard lock(m_);
        std::erase(boards_, board);
    }
    update_ticking();
}

void SimulatedEhci::inject_transaction_error(uint32_t bits, uint32_t count) {
    std::lock_guard lock(m_);
    // Each executed transaction uses up one entry, so a count of 3 marks the next three. Of the
    // bits, only 28 to 30 reach the descriptor.
    error_bits_.insert(error_bits_.end(), count, bits);
}

uint64_t SimulatedEhci::transactions() const {
    std::lock_guard lock(m_);
    return transactions_;
}

uint32_t SimulatedEhci::read32(uint32_t offset) {
    std::lock_guard lock(m_);
    switch (offset) {
    case 0:
        return kCapLength | (0x0100u << 16); // CAPLENGTH, HCIVERSION 1.0
    case kUsbCmd:
        return usbcmd_;
    case kUsbSts:
        return usbsts_;
    case kFrIndex:
        return frindex_;
    case kPeriodicBase:
        return periodic_base_;
    default:
        return 0;
    }
}

void SimulatedEhci::write32(uint32_t offset, uint32_t value) {
    // The helper drops m_ on return, which update_ticking needs because it locks m_ itself.
    write_locked(offset, value);
    update_ticking();
}

void SimulatedEhci::write_locked(uint32_t offset, uint32_t value) {
    std::lock_guard lock(m_);
    switch (offset) {
    case kUsbCmd:
        // Bit 4 moved up by 10 is bit 14: writing 0x11 makes USBSTS read 0x4000, and writing 1
        // clears that bit again.
        usbcmd_ = value;
        // The schedule status follows the enable bit at once here.
        usbsts_ = (usbsts_ & ~(1u << 14)) | ((value & (1u << 4)) << 10);
        break;
    case kFrIndex:
        frindex_ = value & 0x3FFF;
        break;
    case kPeriodicBase:
        periodic_base_ = value & ~0xFFFu;
        break;
    // Writes to USBSTS end here too, so its schedule bit changes only through USBCMD.
    default:
        break;
    }
}

void SimulatedEhci::on_tick(uint64_t) {
    std::lock_guard lock(m_);
    const bool periodic = (usbcmd_ & (1u << 4)) != 0;
    // The low three bits count microframes, the next ten pick one of 1024 list entries. The index
    // wraps after 2048 frames, so 0x2008 selects entry 1 just as 0x0008 does.
    const uint32_t frame = (frindex_ >> 3) & 0x3FF;
    frindex_ = (frindex_ + 8) & 0x3FFF;
    if (!periodic || periodic_base_ == 0)
        return;
    auto* list = reinterpret_cast<uint32_t*>(physical_to_virtual(periodic_base_, 4096));
    if (!list)
        return;
    // One tick runs a whole frame. The chain is walked anew for each microframe, so that a board
    // sees the transactions of all descriptors in time order.
    for (uint32_t uframe = 0; uframe < 8; ++uframe) {
        uint32_t link = read_device_word(&list[frame]);
        // Bit 0 ends the chain and type 0 is an isochronous descriptor; the walk stops at any
        // other type. The guard ends a chain that loops back on itself after 16 descriptors.
        for (int guard = 0; !(link & 1) && ((link >> 1) & 3) == 0 && guard < 16; ++guard) {
            auto* itd = reinterpret_cast<uint32_t*>(physical_to_virtual(link & ~0x1Fu, 64));
            if (!itd)
                break;
            const uint32_t word = read_device_word(&itd[1 + uframe]);
            if (word & kActive) {
                const uint32_t page0 = read_device_word(&itd[9]);
                const uint8_t endpoint = (page0 >> 8) & 0xF;
                const uint8_t address = page0 & 0x7F;
                const uint32_t max_packet = read_device_word(&itd[10]) & 0x7FF;
                const uint32_t mult = std::max<uint32_t>(1, read_device_word(&itd[11]) & 3);
                const uint32_t page = (word >> 12) & 7;
                // The low 12 bits of the buffer pointers hold other fields, such as address and
                // packet size, so they are masked off before the offset is added.
                const uint32_t target =
                    (read_device_word(&itd[9 + page]) & ~0xFFFu) + (word & 0xFFF);
                const uint32_t room = (word >> 16) & 0xFFF;
                uint8_t* out = physical_to_virtual(target, room);
                uint32_t length = 0, bits = 0;
                SimulatedBoard* board = nullptr;
                for (SimulatedBoard* b : boards_)
                    if (b->config().address == address)
                        board = b;
                // With no board at the address or no memory behind the target, the transaction
                // still completes, with length 0. Otherwise the packet count is limited by the
                // room: 2048 bytes at 1024 a packet allow 2, even if mult is 3.
                if (out && board)
                    length =
                        board->transaction(endpoint, out, max_packet,
                                           std::min(mult, room / std::max(1u, max_packet)), &bits);
                if (!error_bits_.empty()) {
                    bits |= error_bits_.front();
                    error_bits_.erase(error_bits_.begin());
                }
                ++transactions_;
                // Active is cleared in the same write that stores status and length, after the
                // data is in place, so a driver polling Active finds a finished result. Page,
                // offset and bit 15 are kept.
                write_device_word(&itd[1 + uframe],
                                  (word & ~(kActive | 0x70000000u | (0xFFFu << 16))) |
                                      (bits & 0x70000000u) | ((length & 0xFFF) << 16));
            }
            link = read_device_word(&itd[0]);
        }
    }
}

bool SimulatedPci::read_config(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                               void* out, uint32_t length) const {
    if (bus != 0 || device != 0x1D || function != 7)
        return false;
    uint8_t space[256] = {};
    const uint16_t v = controller_.vendor(), d = controller_.device();
    std::memcpy(space + 0, &v, 2);
    std::memcpy(space + 2, &d, 2);
    space[0x0A] = 0x03; // USB controller
    space[0x0B] = 0x0C; // serial bus
    space[0x09] = 0x20; // EHCI
    const uint32_t bar = SimulatedEhci::kBar0;
    std::memcpy(space + 0x10, &bar, 4);
    if (offset >= sizeof space)
        return false;
    // A read across the end is cut short and still succeeds: 8 bytes at offset 252 copy 4 and
    // leave the rest of out untouched. The check above keeps the subtraction from wrapping.
    std::memcpy(out, space + offset, std::min<uint32_t>(length, sizeof space - offset));
    return true;
}

} // namespace usb2board
