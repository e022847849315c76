#pragma once
// The fields of the 3D suite's about box: the program's name, its release series (the release
// cut before its last '.') and its description.
//
// Any thread (pure functions).
#include <string>

namespace vz3dsuite {

struct AboutText {
    std::string name;
    std::string version;
    std::string description; // before translation
};

AboutText AboutBoxText();

} // namespace vz3dsuite
