// The simulated machine: the host controller on the PCI bus, its boards with their serial
// numbers, plugged in together and unplugged one by one.
#include "usb2board/system.h"

#include <cstdlib>
#include <string>

namespace usb2board {

uint32_t boards_from_environment() {
    return platform::wdm::simulated_boards_requested().count;
}

SimulatedSystem::SimulatedSystem(SystemConfig config) : config_(config) {
    controller_ =
        std::make_unique<SimulatedEhci>(config.controller_vendor, config.controller_device);
    pci_ = std::make_unique<SimulatedPci>(*controller_);
    // The bus is installed before any board is plugged in, and taken away last in the destructor.
    platform::wdm::set_pci_bus(pci_.get());
    char name[64];
    std::snprintf(name, sizeof name, "\\\\?\\pci#ven_%04x&dev_%04x#3&1d2e3f4a&0&ea#host",
                  config.controller_vendor, config.controller_device);
    for (uint32_t i = 0; i < config.boards; ++i) {
        BoardConfig b;
        b.vendor = config.board_vendor;
        b.product = config.board_product;
        // Boards without a configured serial are numbered from 1: board 0 gets VZ0001, board 1
        // gets VZ0002.
        b.serial = i < config.serials.size()
                       ? config.serials[i]
                       : u"VZ000" + std::u16string(1, static_cast<char16_t>(u'1' + i));
        b.second_pipe = config.second_pipe;
        // Each board needs its own address, since the controller finds the board for a transaction
        // by it.
        b.address = static_cast<uint8_t>(2 + i);
        b.board_number = static_cast<uint8_t>(i);
        b.controller_name = name;
        auto board = std::make_shared<SimulatedBoard>(b);
        if (config.live_cameras) {
            board->control().set_live_camera(true);
            board->control().set_camera_link(true, 0x07);
        }
        // The controller keeps only the raw pointer; boards_ owns the board, so it must be
        // detached before boards_ lets go of it.
        controller_->attach(board.get());
        boards_.push_back(std::move(board));
    }
    // New nodes are empty, which is how plug_in_all knows that a board is not plugged in.
    nodes_.resize(boards_.size());
    plug_in_all();
}

SimulatedSystem::~SimulatedSystem() {
    // Nodes go first, while the controller and boards still exist. Boards already unplugged have
    // empty nodes and are skipped.
    for (size_t i = 0; i < nodes_.size(); ++i)
        unplug(i, false);
    for (auto& b : boards_)
        controller_->detach(b.get());
    platform::wdm::set_pci_bus(nullptr);
}

void SimulatedSystem::plug_in_all() {
    for (size_t i = 0; i < boards_.size(); ++i)
        if (!nodes_[i])
            nodes_[i] = platform::wdm::plug_in(boards_[i]);
}

void SimulatedSystem::unplug(size_t i, bool surprise) {
    if (nodes_[i])
        platform::wdm::unplug(nodes_[i], surprise);
    // The empty node makes a second unplug harmless and lets plug_in_all plug the board in again.
    nodes_[i].reset();
}

} // namespace usb2board
