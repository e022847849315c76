#pragma once
// A simulated USB2 camera-interface board: its descriptors and configurations, a log of the
// control transfers it received (with statuses and delays to inject) answered by its control
// side (control.h), and its picture data on the isochronous and bulk pipes through the USB stack or
// through the transactions a host controller runs.
//
// All calls may run on several threads at once.
#include "usb2board/control.h"
#include "usb2board/frames.h"

#include "platform/wdm/hal.h"
#include "platform/wdm/kernel.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace usb2board {

struct BoardConfig {
    uint16_t vendor = 0x058B;
    uint16_t product = 0x0242;
    std::u16string serial = u"VZ0001";
    bool second_pipe = true; // endpoint 0x86 in configuration 0
    uint8_t address = 2;     // USB device address
    std::string controller_name = "\\\\?\\pci#ven_8086&dev_293a#3&1d2e3f4a&0&ea#host";
    uint8_t board_number = 0; // answer of request 0x44
};

struct ControlRecord {
    uint8_t request_type, request;
    uint16_t value, index;
    std::vector<uint8_t> data; // host-to-device data; the length asked for device-to-host
    uint32_t length;
};

class SimulatedBoard : public platform::wdm::BusDevice,
                       public platform::wdm::usb::Stack,
                       private platform::wdm::TickClient {
public:
    explicit SimulatedBoard(BoardConfig config = {});
    ~SimulatedBoard() override;

    const BoardConfig& config() const { return config_; }
    // The firmware's vendor requests, registers, FPGA and UART.
    BoardControl& control() { return control_; }

    // Picture data: frames of `frame_size` bytes; `width` is the sequenced packet width.
    void start_frames(uint32_t frame_size, uint32_t width = 1024, uint32_t first = 0);
    void stop_frames();
    void add_fault(const Fault& fault);

    // Control transfers: the next `count` ones end with `usbd_status`; the next `count` ones take
    // `delay_ms` (kNever: they only end when cancelled).
    static constexpr uint64_t kNever = UINT64_MAX;
    void inject_control_status(uint32_t usbd_status, uint32_t count);
    void inject_control_delay(uint64_t delay_ms, uint32_t count);
    std::vector<ControlRecord> control_log() const;
    void clear_control_log();
    uint32_t selected_configuration() const; // 0xFF: none
    uint32_t pipe_resets() const;

    // One transaction of a host controller on endpoint `endpoint`: up to `packets` packets of
    // `max_packet` bytes into `out`; returns the bytes written and the transaction's error bits.
    uint32_t transaction(uint8_t endpoint, uint8_t* out, uint32_t max_packet, uint32_t packets,
                         uint32_t* error_bits);

    // BusDevice
    std::string hardware_id() const override;
    std::string instance_path() const override;
    platform::wdm::usb::Stack* usb() override { return this; }
    platform::wdm::NTSTATUS handle(platform::wdm::Irp& irp) override;

    // usb::Stack
    platform::wdm::NTSTATUS get_descriptor(uint8_t type, uint8_t index, uint16_t language,
                                           uint8_t* out, uint32_t length,
                                           uint32_t* returned) override;
    platform::wdm::NTSTATUS
    select_configuration(const uint8_t* descriptor, uint32_t length, uint32_t max_transfer_size,
                         platform::wdm::usb::InterfaceInfo* selected) override;
    platform::wdm::NTSTATUS submit(const std::shared_ptr<platform::wdm::usb::Request>& r) override;
    void cancel(const std::shared_ptr<platform::wdm::usb::Request>& r) override;
    platform::wdm::NTSTATUS reset_pipe(uint8_t endpoint) override;
    platform::wdm::NTSTATUS controller_name(std::u16string* name) override;

private:
    void on_tick(uint64_t now_ms) override;
    std::vector<uint8_t> configuration(uint8_t index) const;
    void fill_iso(platform::wdm::usb::Request& r);
    void fill_bulk(platform::wdm::usb::Request& r, uint32_t packets);
    void complete_control(const std::shared_ptr<platform::wdm::usb::Request>& r);

    BoardConfig config_;
    BoardControl control_;
    mutable std::mutex m_;
    FrameSource source_;
    std::deque<std::shared_ptr<platform::wdm::usb::Request>> streaming_;
    std::vector<std::shared_ptr<platform::wdm::usb::Request>> held_; // delayed without end
    std::vector<std::shared_ptr<platform::wdm::usb::Request>> late_; // finishing later
    std::deque<uint32_t> control_statuses_;
    std::deque<uint64_t> control_delays_;
    std::vector<ControlRecord> log_;
    uint32_t configuration_ = 0xFF;
    uint32_t resets_ = 0;
    bool ticking_ = false;
};

} // namespace usb2board
