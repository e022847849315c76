#pragma once
// Where a save really goes: the end of a chain of symbolic links, and a temporary name beside it
// that the folder's file system accepts.
#include <filesystem>
#include <string>

namespace platform::detail {

// The file a save onto `path` replaces: `path` itself, or, when it is a symbolic link, the file
// its chain of links ends in (which need not exist). Throws AtomicWriteError (Step::create) for a
// loop of links and for a link that the system would not follow either: one in a shared sticky
// folder (/tmp) that neither the saver nor the folder's owner made.
std::filesystem::path final_target(const std::filesystem::path& path);

// A template for mkstemps beside `target`: ".NAME.XXXXXX.EXT", the name cut (at a whole UTF-8
// letter) so that the whole fits the folder's limit on the length of a name. `suffix_length` is
// the length of what follows the six X.
std::string temporary_template(const std::filesystem::path& target, int& suffix_length);

} // namespace platform::detail
