#pragma once
// A whole simulated machine for the USB2 line: one EHCI host controller on the PCI bus and the
// boards on it, reported to the driver host. VZ_USB2_SIMULATED=n asks for n boards.
//
// One system at a time per process (the PCI bus is the process's). Not for concurrent use.
#include "usb2board/board.h"
#include "usb2board/ehci.h"

#include "platform/wdm/host.h"

#include <memory>
#include <string>
#include <vector>

namespace usb2board {

struct SystemConfig {
    uint16_t controller_vendor = 0x8086;
    uint16_t controller_device = 0x293A;
    uint32_t boards = 1;
    bool second_pipe = true;
    uint16_t board_vendor = 0x058B;
    uint16_t board_product = 0x0242;
    std::vector<std::u16string> serials; // per board; "VZ0001", "VZ0002", ... beyond the list
    // A camera on each board that sends frames while the FPGA acquires (BoardControl's live
    // camera), with its clock and LVal, FVal and Exsync lines up.
    bool live_cameras = false;
};

// The board count VZ_USB2_SIMULATED asks for (0 when unset or refused).
uint32_t boards_from_environment();

class SimulatedSystem {
public:
    explicit SimulatedSystem(SystemConfig config = {});
    ~SimulatedSystem();
    SimulatedSystem(const SimulatedSystem&) = delete;
    SimulatedSystem& operator=(const SimulatedSystem&) = delete;

    SimulatedEhci& controller() { return *controller_; }
    size_t board_count() const { return boards_.size(); }
    SimulatedBoard& board(size_t i) { return *boards_[i]; }
    const std::shared_ptr<platform::wdm::DeviceNode>& node(size_t i) { return nodes_[i]; }

    // Reports the boards to the host (done by the constructor) and takes them away again.
    void plug_in_all();
    void unplug(size_t i, bool surprise = true);

private:
    SystemConfig config_;
    std::unique_ptr<SimulatedEhci> controller_;
    std::unique_ptr<SimulatedPci> pci_;
    std::vector<std::shared_ptr<SimulatedBoard>> boards_;
    std::vector<std::shared_ptr<platform::wdm::DeviceNode>> nodes_;
};

} // namespace usb2board
