#pragma once
// The setup pages' arithmetic, free of widgets: unit conversions, ranges, codes, white balance.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace usb2grabber::dialog {

// A slider's tick interval for its maximum: a tenth of it, at least 1.
int tick_interval(int maximum);

// Values in hundredths as the decimal boxes show and read them: 2550 <-> "25.50". Typed text is
// read in single precision and truncated, so "1.15" reads 114, with a point in every locale.
// Not a number, or text left over: nullopt.
std::string text_of_hundredths(int value);
std::optional<int> hundredths_of_text(std::string_view text);
// A reading times 100, fraction dropped.
int hundredths_of(double value);

// The longest exposure a frame rate leaves (µs, truncated); 0 when the rate is not above 0.
int exposure_maximum(double framesPerSec, double hdSyncMicroseconds);

// Strobe delay between µs and HD-sync periods; the periods back to µs as the page shows them
// (general format, up to 6 significant digits). A period that is not above 0 gives 0 periods.
int strobe_periods(double delayMicroseconds, double periodMicroseconds);
std::string strobe_text(int periods, double periodMicroseconds);
// The shown delay read back (nullopt when it is not a number).
std::optional<double> strobe_value(std::string_view text);

// Camera-control signal codes by the I/O page's columns "0", "1", "ExSync", "Clk", "HdSync",
// "Flash"; the column of a code, -1 outside 0..5.
inline constexpr std::array<int, 6> kCcColumnCodes = {4, 5, 0, 3, 1, 2};
int cc_column_of(int code);

// Camera Link type code of the checked tap and bit depth (bits 0: none checked); -1 when invalid.
int camera_link_code(bool singleTap, bool dualTap, int bits);

struct WhiteBalance {
    int red = 100, blue = 100;
};
// New red and blue factors from a packed blue-green-red frame: the rows are exactly 3 × width
// bytes and the walk stops at `length`. Pixels with every byte 0 or 255 do not count.
WhiteBalance white_balance(const uint8_t* frame, size_t length, int width, int height);

} // namespace usb2grabber::dialog
