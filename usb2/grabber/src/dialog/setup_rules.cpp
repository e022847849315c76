// Hundredths, the exposure maximum, strobe periods and their texts, control-line columns, camera
// link codes, and the white balance of a frame.
#include "setup_rules.h"

#include <platform/numbers.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace usb2grabber::dialog {

// Converts between the units of the setup pages and those of the board, and derives ranges, codes
// and colour factors. The functions keep no state and call no board, so their order does not
// matter. Input they cannot use gives a fixed answer (0, -1, an empty optional or a factor of 100)
// instead of an error.
int tick_interval(int maximum) {
    return maximum < 10 ? 1 : maximum / 10;
}

std::string text_of_hundredths(int value) {
    const long magnitude = std::labs(static_cast<long>(value));
    char text[32];
    // The sign is printed apart from the digits because -50 / 100 is 0 and would lose it; this way
    // -50 reads "-0.50".
    std::snprintf(text, sizeof text, "%s%ld.%02ld", value < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

std::optional<int> hundredths_of_text(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Single precision and a point, whatever the process's locale says.
    float typed = 0;
    // The fixed format takes no exponent: "1e3" stops at the e, and the test on end then refuses
    // it.
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), typed, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(typed))
        return std::nullopt;
    // Widened before multiplying: the float nearest 1.15 lies just below it and gives 114.99…,
    // whereas a product in single precision would round up to 115.
    const double scaled = static_cast<double>(typed) * 100.0;
    if (scaled >= 2147483647.0 || scaled <= -2147483648.0)
        return std::nullopt;
    return static_cast<int>(scaled);
}

int hundredths_of(double value) {
    return std::isfinite(value) ? static_cast<int>(value * 100.0) : 0;
}

int exposure_maximum(double framesPerSec, double hdSyncMicroseconds) {
    // Written as a negated comparison so that NaN is refused as well.
    if (!(framesPerSec > 0.0) || !std::isfinite(hdSyncMicroseconds))
        return 0;
    // At 25 frames per second and a 20 µs sync period this leaves 40000 - 40 = 39960.
    const double us = 1000000.0 / framesPerSec - 2.0 * hdSyncMicroseconds;
    return us > 0.0 ? static_cast<int>(us) : 0;
}

int strobe_periods(double delayMicroseconds, double periodMicroseconds) {
    if (!(periodMicroseconds > 0.0) || !std::isfinite(delayMicroseconds))
        return 0;
    // Adding 0.5 rounds to the nearest period: 115 / 25 = 4.6 gives 5, and 110 / 25 = 4.4 gives 4.
    return static_cast<int>(delayMicroseconds / periodMicroseconds + 0.5);
}

std::string strobe_text(int periods, double periodMicroseconds) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, periods * periodMicroseconds,
                                         std::chars_format::general, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

std::optional<double> strobe_value(std::string_view text) {
    return platform::parse_double(text);
}

int cc_column_of(int code) {
    for (size_t c = 0; c < kCcColumnCodes.size(); ++c)
        if (kCcColumnCodes[c] == code)
            return static_cast<int>(c);
    return -1;
}

// Dual tap adds 100, so 12 bits give 12 or 112; dual tap with 14 bits is invalid.
int camera_link_code(bool singleTap, bool dualTap, int bits) {
    if (singleTap && (bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16))
        return bits;
    if (dualTap && (bits == 8 || bits == 10 || bits == 12))
        return 100 + bits;
    return -1;
}

WhiteBalance white_balance(const uint8_t* frame, size_t length, int width, int height) {
    uint64_t sum[3] = {};
    if (frame && width > 0 && height > 0) {
        const size_t row = 3 * static_cast<size_t>(width);
        // A row that does not fit into length completely ends the walk.
        for (size_t y = 0; y < static_cast<size_t>(height) && (y + 1) * row <= length; ++y)
            for (const uint8_t* p = frame + y * row; p < frame + (y + 1) * row; p += 3) {
                auto extreme = [](uint8_t v) { return v == 0 || v == 255; };
                if (extreme(p[0]) && extreme(p[1]) && extreme(p[2]))
                    continue;
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c];
            }
    }
    const uint64_t blue = sum[0], green = sum[1], red = sum[2];
    WhiteBalance out;
    // A channel summing to 0 keeps 100, which avoids a division by zero. Green 300 over red 200
    // gives 150.
    if (red != 0)
        out.red = static_cast<int>(static_cast<double>(green) / static_cast<double>(red) * 100.0);
    if (blue != 0)
        out.blue = static_cast<int>(static_cast<double>(green) / static_cast<double>(blue) * 100.0);
    return out;
}

} // namespace usb2grabber::dialog
