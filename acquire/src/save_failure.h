#pragma once
// Sorting the failures of an atomic save into the two kinds the file formats report.
#include <string_view>
#include <system_error>

namespace orv3d {

// True when the file could not be created where it belongs: no temporary file could be made
// beside it, or the finished one could not be renamed onto the path (a folder in the way, say).
// False when the bytes themselves could not be written or flushed.
inline bool TargetNotCreated(const std::system_error& e) {
    const std::string_view what = e.what();
    return what.find("cannot create") != std::string_view::npos ||
           what.find("cannot replace") != std::string_view::npos;
}

} // namespace orv3d
