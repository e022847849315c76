// What the player's demos share before they begin: the "[--out DIR]" argument, a private network
// namespace for their simulated cameras, and Qt drawing offscreen.
#pragma once

#include <filesystem>

namespace tavrin_demo {

// Reads "--out DIR" into `out` (left as it is without one; "-h"/"--help" prints the usage), then
// Enter(). Returns -1 to go on, else the exit code: 0 after the usage, 2 for a wrong argument,
// 77 without a private network.
int Start(const char* name, int argc, char** argv, std::filesystem::path& out);

// Enters a private network namespace (before any thread starts: as root, or in a user namespace
// of its own) and sets Qt's offscreen platform unless one is chosen. -1 to go on, else 77 after
// a message that says why there is no private network.
int Enter(const char* name);

// Makes the folder `out` (an existing one is used as it is); false after a message naming the
// folder and the system's reason.
bool MakeOutFolder(const char* name, const std::filesystem::path& out);

// Makes a new folder "<name>_XXXXXX" in the temporary folder ($TMPDIR, else /tmp) for a demo run
// without "--out"; empty after a message naming the folder and the system's reason.
std::filesystem::path MakeTemporaryFolder(const char* name);

} // namespace tavrin_demo
