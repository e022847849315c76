#pragma once
// The program's version, fixed at build time.
#include <string>

namespace klxfinder {

// "major.minor.build.revision"; 0 with the text, -1 when the build has no version.
int ReadFileVersion(std::string& text);

} // namespace klxfinder
