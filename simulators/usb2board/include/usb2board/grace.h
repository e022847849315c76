#pragma once
// What a simulated board allows its readers (a driver's frame wait, a grabber library, a dialog
// that measures a frame) for the time they take, in one place for every program and test that
// runs one. Under a sanitizer those readers run many times slower than the board's thread: they
// get more time there, and nothing changes in a plain build.
#include <chrono>
#include <cstdint>

namespace usb2board {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The shortest time, on the process clock, from the start of one frame to the start of the
// next: a board's small frames otherwise follow each other within a millisecond and overrun a
// ring of a few buffers before a slowed reader takes the first.
inline constexpr uint64_t kFramePeriodMs = kSanitized ? 5 : 0;

// The real time a wait on the virtual clock gives the board to deliver before it jumps to its
// deadline (a test's platform::clock::VirtualClockScope).
inline constexpr std::chrono::milliseconds kVirtualGrace{kSanitized ? 200 : 20};

} // namespace usb2board
