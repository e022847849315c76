#pragma once
// The camera side of the text-command link: a controller that prints the prompt "=>", echoes what
// it receives, and on "\r" runs the line: G (read register), P (write register), S (write CPLD
// register), E (read EEPROM word), W (write EEPROM word), R (reset, printing its registers as
// "%x:%x" lines). Every output line ends with "\n\r"; a value line reads "0x%X", a status line
// "%02X/%02X" (a first number above 0 reports an error). A byte 0x01 is answered with 'U', the
// byte a PC that greets the line expects from this kind of camera. 128 registers, 4 write-only CPLD
// registers, 256 EEPROM words, a byte log and faults on demand. EEPROM words 0x70-0x7D are the
// information memory (bytes 0x0E0-0x0FA, most significant byte first): the firmware byte at
// 0x0E0, the type code at 0x0F8 (word 0x7C), the serial number at 0x0FA.
#include "platform/serlink_simulator.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace simulators::textcam {

constexpr int kDeviceNumber = 0x05C;
constexpr int kTypeCodeWord = 0x7C;
constexpr int kSerialWord = 0x7D;

// A model camera's power-up image, generated from its tree file: EEPROM bytes by handler address
// (0x1000 + byte, the even byte of a word its high byte).
struct ModelImage {
    const char* name;       // the plug-in's name, under which the camera is offered
    const char* model_name; // the tree's root
    std::vector<std::pair<uint16_t, uint8_t>> bytes;
};

class TextCamera : public platform::serlink::SimulatedDevice {
public:
    explicit TextCamera(uint16_t type_code = 18);
    explicit TextCamera(const ModelImage& image);

    void receive(const uint8_t* bytes, size_t count, int baud) override;
    size_t transmit(uint8_t* out, size_t max) override;

    // --- memory
    uint16_t reg(int r) const { return regs_[static_cast<size_t>(r) & 127]; }
    void set_reg(int r, uint16_t v) { regs_[static_cast<size_t>(r) & 127] = v; }
    uint16_t cpld(int k) const { return cpld_[static_cast<size_t>(k) & 3]; }
    uint16_t eeprom(int w) const { return eeprom_[static_cast<size_t>(w) & 255]; }
    void set_eeprom(int w, uint16_t v) { eeprom_[static_cast<size_t>(w) & 255] = v; }

    // --- behaviour and faults, each for the next `count` command lines
    void set_baud(int baud) { baud_ = baud; }
    // What the port library reports as the port's status (USB: 1 fast mode).
    void set_port_status(int status) { port_status_ = status; }
    int port_status() const override { return port_status_; }
    // Status "01/00" instead of "00/00".
    void fail_commands(int count) { fail_ = count; }
    // Only commands of this letter fail (0: any).
    void fail_only(char letter) { fail_letter_ = letter; }
    // The echo comes back with its first character changed.
    void garble_echo(int count) { garble_ = count; }
    // The value line does not parse.
    void garble_value(int count) { garble_value_ = count; }
    // Nothing at all is answered (the controller hangs).
    void set_silent(bool silent) { silent_ = silent; }

    // --- what happened
    void clear_log() {
        received_.clear();
        lines_.clear();
    }
    const std::vector<uint8_t>& received() const { return received_; }
    // Command lines the camera ran, in order.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void on_byte(uint8_t byte);
    void run(const std::string& line);
    void print(const std::string& text);
    void status(bool ok);
    void reset();

    std::array<uint16_t, 128> regs_{};
    std::array<uint16_t, 4> cpld_{};
    std::array<uint16_t, 256> eeprom_{};
    std::deque<std::vector<uint8_t>> out_;
    std::vector<uint8_t> received_;
    std::vector<std::string> lines_;
    std::string line_;
    int baud_ = 9600;
    int fail_ = 0;
    char fail_letter_ = 0;
    int garble_ = 0;
    int garble_value_ = 0;
    bool silent_ = false;
    int port_status_ = 0;
};

// Registers TextCamera under `name` with serlink; `created` (optional) receives each camera.
void register_textcam(const std::string& name, uint16_t type_code = 18,
                      TextCamera** created = nullptr);

// The model cameras generated from the tree files of the text-link plug-ins.
const std::vector<const ModelImage*>& all_models();
const ModelImage* find_model(const std::string& name);
void register_model_camera(const ModelImage& image, TextCamera** created = nullptr);
void register_model_cameras();

} // namespace simulators::textcam
