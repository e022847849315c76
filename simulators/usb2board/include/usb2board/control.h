#pragma once
// The simulated board's control side: the vendor requests of its firmware, the FPGA
// configuration, the register file with the trigger bank and the colour scaling tables, and the
// FPGA's UART with a simulated camera on the Camera Link serial lines.
//
// All calls may run on several threads at once.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace usb2board {

// The camera on the serial lines: gets each byte the UART sends, answers with reply bytes.
class SerialCamera {
public:
    virtual ~SerialCamera() = default;
    virtual std::vector<uint8_t> receive(uint8_t byte) = 0;
};

class EchoCamera : public SerialCamera {
public:
    std::vector<uint8_t> receive(uint8_t byte) override { return {byte}; }
};

// Answers each expected command (bytes collected until they end with it) with its reply, in
// order; bytes that complete no command get no answer.
class ScriptedCamera : public SerialCamera {
public:
    void expect(std::string command, std::string reply);
    std::vector<uint8_t> receive(uint8_t byte) override;
    std::string received() const { return all_; }

private:
    std::deque<std::pair<std::string, std::string>> script_;
    std::string pending_, all_;
};

// One register write as the board saw it: request 0x70 (width 1) or 0x72 (width 2 to 4).
struct RegisterWrite {
    uint8_t reg;
    uint8_t width;
    uint32_t value;
    bool operator==(const RegisterWrite&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const RegisterWrite& w) {
        return os << "{" << int(w.reg) << ", " << int(w.width) << ", " << w.value << "}";
    }
};

class BoardControl {
public:
    static constexpr uint8_t kUartLoaded = 0xA0; // register 1 bits 7 to 5 = 0b101

    BoardControl(uint8_t board_number, uint8_t address);

    // Answers one vendor request; device-to-host data goes to `data` (`length` bytes, zero
    // padded). False for a request the firmware does not know.
    bool answer(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                uint8_t* data, uint32_t length);

    void set_firmware_version(uint16_t v);
    void set_board_number(uint8_t n);
    // Statuses of the next FPGA configuration's begin (0x50) and end (0x52) requests.
    void inject_fpga_status(int16_t begin, int16_t end);
    // Whether a configuration the board accepts holds the UART (true), and the FPGA state now.
    void set_configuration_has_uart(bool has);
    void set_uart_loaded(bool loaded);
    bool uart_loaded() const;
    uint32_t fpga_configurations() const;
    std::vector<uint8_t> fpga_data() const; // bytes of the last configuration

    // Register 3 as read (camera clock, link bits 1 to 4): the camera's side, which a write to
    // register 3 (the output width) leaves alone. Register 4 inputs (bits 0, 1), trigger busy.
    void set_camera_link(bool clock, uint8_t link_bits);
    void set_inputs(uint8_t bits, bool trigger_busy);
    void set_frame_period(uint32_t ticks); // 32-bit read of register 30

    // A camera that sends frames while the acquisition register (19) is set, sized by the line
    // (24) and height (26) registers; a colour design (one that wrote the Bayer start, register
    // 30, since its configuration) sends three bytes per pixel.
    void set_live_camera(bool on);
    // The frame size the last change of register 19 asks for (0: stop), once; nothing when it
    // did not change or no live camera is attached.
    std::optional<uint32_t> take_live_change();

    uint32_t trigger_register(uint8_t n) const;
    uint32_t red_scaling(uint8_t index) const;
    uint32_t blue_scaling(uint8_t index) const;
    uint32_t stream_mode_word() const; // last 0x90; 0 when never sent
    uint8_t reg(uint8_t r) const;
    std::vector<RegisterWrite> register_log() const;
    void clear_register_log();

    // The UART: the attached camera (null: nothing answers), the time each reply byte takes to
    // come back (virtual clock), and a transmitter that never gets ready.
    void attach_camera(std::shared_ptr<SerialCamera> camera, uint64_t latency_ms = 1);
    void set_transmitter_stuck(bool stuck);
    uint16_t uart_divisor() const;
    bool uart_enabled() const;
    std::vector<uint8_t> uart_sent() const;
    uint32_t status_reads() const; // reads of register 1

private:
    struct Received {
        uint64_t at_ms;
        uint8_t byte;
    };
    void write_register(uint8_t r, uint8_t width, uint32_t value);
    uint8_t read_register(uint8_t r);
    uint32_t read_register32(uint8_t r);

    mutable std::mutex m_;
    uint16_t firmware_ = 279;
    uint8_t board_number_;
    uint8_t address_;
    std::deque<std::pair<int16_t, int16_t>> fpga_statuses_;
    int16_t end_status_ = 0;
    bool configuring_ = false;
    bool has_uart_ = true;
    bool uart_loaded_ = false;
    uint32_t configurations_ = 0;
    std::vector<uint8_t> fpga_data_;
    uint8_t registers_[256] = {};
    uint8_t link_ = 0;
    bool live_ = false;
    bool colour_design_ = false;
    std::optional<uint32_t> live_change_;
    uint32_t trigger_[23] = {};
    std::map<uint8_t, uint32_t> red_, blue_;
    uint32_t scaling_value_ = 0;
    uint32_t frame_period_ = 0;
    uint32_t stream_mode_ = 0;
    std::vector<RegisterWrite> log_;
    std::shared_ptr<SerialCamera> camera_;
    uint64_t latency_ms_ = 1;
    bool stuck_ = false;
    uint16_t divisor_ = 0;
    std::deque<Received> rx_;
    std::vector<uint8_t> sent_;
    uint32_t status_reads_ = 0;
};

// A bit file as the FPGA tools write it: fields 'a' to 'd' of text, then 'e' with the data.
std::vector<uint8_t> synthetic_bit_file(const std::vector<uint8_t>& data,
                                        const std::string& design = "norrelb3qy.ncd");
// `n` bytes of configuration data: 0xFF first, then a counting pattern.
std::vector<uint8_t> synthetic_configuration(uint32_t n);

} // namespace usb2board
