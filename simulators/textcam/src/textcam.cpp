// The text camera: the EEPROM words that load registers at reset, the prompt and echo, and the
// command lines with their printed answers.
#include "simulators/textcam.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace simulators::textcam {
namespace {

// The EEPROM words that hold registers, and the registers they hold (loaded at reset).
struct MapEntry {
    int word, reg;
};
// Word and register numbers agree except in the last entry, where word 58 loads register 59. A
// register missing here, such as 11, keeps its value through a reset.
constexpr MapEntry kEepromMap[] = {
    {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
    {8, 8},   {9, 9},   {10, 10}, {12, 12}, {13, 13}, {14, 14}, {15, 15},
    {16, 16}, {17, 17}, {18, 18}, {19, 19}, {20, 20}, {21, 21}, {22, 22},
    {23, 23}, {43, 43}, {44, 44}, {45, 45}, {46, 46}, {53, 53}, {58, 59},
};

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

} // namespace

TextCamera::TextCamera(const ModelImage& image) {
    for (const auto& [address, value] : image.bytes) {
        // The low nine address bits select the byte and halving gives the word: 0x10F8 becomes
        // byte 0xF8, word 0x7C. Replacing one half at a time lets the two bytes come in either
        // order.
        uint16_t& word = eeprom_[static_cast<size_t>((address & 0x1FF) >> 1)];
        word = (address & 1) ? static_cast<uint16_t>((word & 0xFF00) | value)
                             : static_cast<uint16_t>((word & 0x00FF) | value << 8);
    }
    reset();
    print("=>");
}

TextCamera::TextCamera(uint16_t type_code) {
    eeprom_[kTypeCodeWord] = type_code;
    eeprom_[kSerialWord] = 4711;
    // Power-up configuration: a few registers and the CPLD words.
    eeprom_[5] = 0x0100; // exposure
    eeprom_[6] = 0x0020; // gain
    eeprom_[10] = 40;    // pixel clock, MHz
    eeprom_[12] = 480;   // window height
    eeprom_[64] = 0;
    eeprom_[65] = 1;
    eeprom_[66] = 0;
    reset();
    line_.clear();
    out_.clear();
    print("=>");
}

// Overwrites the mapped registers and CPLD registers 0 to 2 from the EEPROM, so values set there
// by P or S are lost; CPLD register 3 stays as it was.
void TextCamera::reset() {
    for (const auto& m : kEepromMap)
        regs_[static_cast<size_t>(m.reg)] = eeprom_[static_cast<size_t>(m.word)];
    for (size_t k = 0; k < 3; ++k)
        cpld_[k] = eeprom_[64 + k];
}

// Queues the text as one chunk for transmit(). It must not be empty: an empty chunk would make
// transmit() return 0 while later chunks still wait.
void TextCamera::print(const std::string& text) {
    out_.emplace_back(text.begin(), text.end());
}

// Takes the command letter from the last entry of lines_, so run() has to log the line first. That
// entry is upper case, so fail_letter_ must be too. A letter that does not match leaves the fault
// pending.
void TextCamera::status(bool ok) {
    if (ok && fail_ > 0 && (fail_letter_ == 0 || lines_.back()[0] == fail_letter_)) {
        --fail_;
        ok = false;
    }
    print(ok ? "00/00\n\r" : "01/00\n\r");
}

// One call returns data from one chunk at most, even with room for more, so a reader has to repeat
// it until it gets 0.
size_t TextCamera::transmit(uint8_t* out, size_t max) {
    if (out_.empty() || max == 0)
        return 0;
    auto& front = out_.front();
    const size_t n = std::min(max, front.size());
    std::copy_n(front.begin(), n, out);
    front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
    if (front.empty())
        out_.pop_front();
    return n;
}

void TextCamera::receive(const uint8_t* bytes, size_t count, int baud) {
    for (size_t i = 0; i < count; ++i) {
        received_.push_back(bytes[i]);
        if (baud == baud_ && !silent_)
            on_byte(bytes[i]);
    }
}

void TextCamera::on_byte(uint8_t byte) {
    if (byte == 0x01) {
        print("U");
        return;
    }
    if (byte == '\r') {
        std::string echo = line_;
        // The garbled character is in the echo copy; the command runs as received. An empty line
        // does not use up the count.
        if (garble_ > 0 && !echo.empty()) {
            --garble_;
            echo[0] = '?';
        }
        print(echo + "\n\r");
        const std::string line = line_;
        line_.clear();
        if (!line.empty())
            run(line);
        print("=>");
        return;
    }
    // Control characters are dropped, and so are characters beyond the 64th; the shortened line
    // still runs on "\r".
    if (byte >= 0x20 && byte < 0x7F && line_.size() < 64)
        line_.push_back(static_cast<char>(byte));
}

void TextCamera::run(const std::string& text) {
    std::string line = text;
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    lines_.push_back(line);
    unsigned a = 0, b = 0, c = 0;
    auto value = [&](unsigned v) {
        if (garble_value_ > 0) {
            --garble_value_;
            print("oops\n\r");
        } else {
            print(hex(v) + "\n\r");
        }
    };
    switch (line[0]) {
    case 'G':
        // sscanf must fill both fields, and the range check keeps b inside regs_. "G 05C 09" gives
        // a = 0x5C and b = 9; another device number ends in FF/00.
        if (std::sscanf(line.c_str(), "G %x %x", &a, &b) == 2 && a == kDeviceNumber && b < 128) {
            value(regs_[b]);
            status(true);
            return;
        }
        break;
    case 'P':
        if (std::sscanf(line.c_str(), "P %x %x %x", &a, &b, &c) == 3 && a == kDeviceNumber &&
            b < 128) {
            regs_[b] = static_cast<uint16_t>(c);
            status(true);
            return;
        }
        break;
    case 'S':
        if (std::sscanf(line.c_str(), "S %x %x", &a, &b) == 2 && a < 4) {
            cpld_[a] = static_cast<uint16_t>(b);
            status(true);
            return;
        }
        break;
    case 'E':
        if (std::sscanf(line.c_str(), "E %x", &a) == 1 && a < 256) {
            value(eeprom_[a]);
            status(true);
            return;
        }
        break;
    case 'W':
        if (std::sscanf(line.c_str(), "W %x %x", &a, &b) == 2 && a < 128) {
            // A failing write leaves the word as it was.
            if (!(fail_ > 0 && (fail_letter_ == 0 || fail_letter_ == 'W')))
                eeprom_[a] = static_cast<uint16_t>(b);
            // The test above just looks at fail_; status() counts it down, so the write is decided
            // before this call and both must use the same condition.
            status(true);
            return;
        }
        break;
    case 'R':
        if (line == "R") {
            reset();
            for (size_t r = 0; r < regs_.size(); ++r) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%zx:%x\n\r", r, regs_[r]);
                print(buf);
            }
            status(true);
            return;
        }
        break;
    default:
        break;
    }
    // Printed without status(), so a refused line leaves an injected fault for a later command.
    print("FF/00\n\r"); // unknown command or bad arguments
}

const ModelImage* find_model(const std::string& name) {
    for (const ModelImage* m : all_models())
        if (name == m->name)
            return m;
    return nullptr;
}

void register_model_camera(const ModelImage& image, TextCamera** created) {
    // The image is captured by reference and has to outlive the registration. `created` is written
    // whenever a camera is made, so its target must stay valid as long; the pointer stored there
    // does not own the camera.
    platform::serlink::register_simulator(image.name, [&image, created] {
        auto camera = std::make_unique<TextCamera>(image);
        if (created)
            *created = camera.get();
        return camera;
    });
}

void register_model_cameras() {
    for (const ModelImage* m : all_models())
        register_model_camera(*m);
}

void register_textcam(const std::string& name, uint16_t type_code, TextCamera** created) {
    platform::serlink::register_simulator(name, [type_code, created] {
        auto camera = std::make_unique<TextCamera>(type_code);
        if (created)
            *created = camera.get();
        return camera;
    });
}

} // namespace simulators::textcam
