#pragma once
// The parameter set of the runtime-5 grabber libraries: identifiers, values and status codes.
#include <cstdint>

namespace corvlib5 {

namespace param {
inline constexpr int Width = 100;
inline constexpr int Height = 200;
inline constexpr int Format = 700;
inline constexpr int Timeout = 2000; // the runtime's own wait limit, seconds
inline constexpr int ChannelSelection = 3000;
inline constexpr int PixelDepth = 4000;
inline constexpr int CameraPixelType = 11011; // pixel depth + 100
} // namespace param

namespace format {
inline constexpr int32_t Gray16 = 1;
inline constexpr int32_t Color24 = 2;
inline constexpr int32_t Gray8 = 3;
inline constexpr int32_t Color48 = 6;

// The bytes one pixel of a format takes; 0 for a format the runtime does not know.
constexpr int32_t BytesPerPixel(int32_t format) {
    switch (format) {
    case Gray8:
        return 1;
    case Gray16:
        return 2;
    case Color24:
        return 3;
    case Color48:
        return 6;
    default:
        return 0;
    }
}
} // namespace format

inline constexpr int AcquireStandard = 1; // images overwrite the memory's oldest
inline constexpr int AcquireBlocking = 2; // each image blocks its buffer until unblocked
inline constexpr int StopAsync = 4;
inline constexpr int64_t Infinite = -1;
inline constexpr int StatusBlockLostImages = 30;
inline constexpr int StatusUnblock = 512;
inline constexpr int ImageNext = 220;
inline constexpr int ImageNumber = 230;

enum : int {
    Ok = 0,
    ErrInvalidParameter = -2000,
    ErrInvalidValue = -2001,
    ErrInvalidPort = -2002,
    ErrNotAllocated = -2003,
    ErrBusy = -2004,
    ErrTimeout = -2101,
    ErrNoImageYet = -2120,
    ErrFailed = -2200,
};

} // namespace corvlib5
