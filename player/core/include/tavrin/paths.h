// The user's folders and file names as the player forms them.
#pragma once

#include <string>

namespace tavrin {

// Created when missing; the home folder when the desktop has no folder of its own.
std::string PicturesFolder();
std::string DesktopFolder();
// `dir` + '/' + `name` (no second '/' when `dir` ends with one).
std::string JoinPath(const std::string& dir, const std::string& name);

} // namespace tavrin
