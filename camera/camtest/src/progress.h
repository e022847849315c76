#pragma once
// camtest's word that a camera call is still running: some commands keep the line busy for half
// a minute at 9600 baud (an EEPROM written byte by byte), and a console that shows nothing
// meanwhile looks hung. Times go through platform/clock, so tests run on its virtual clock.
//
// One call at a time; `tell` runs on a thread of its own while `call` runs on the caller's.
#include <cstdint>
#include <functional>
#include <string>

namespace camtest {

// How long a call runs before the first line, and between lines.
constexpr uint64_t kProgressEveryMs = 5000;

// The line told after `elapsed_ms` of the call named `what`:
// "camtest: LUT.SaveEeprom is still running (10 s so far)".
std::string progress_line(const std::string& what, uint64_t elapsed_ms);

// Runs `call` and returns its result. While it runs, `tell` gets a progress line each
// kProgressEveryMs; a call that ends sooner gets none.
int run_with_progress(const std::string& what, const std::function<int()>& call,
                      const std::function<void(const std::string&)>& tell);

} // namespace camtest
