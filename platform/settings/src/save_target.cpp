// Following a save's symbolic links to the file they lead to, as the system would, and naming
// the temporary file beside it within the file system's limit.
#include "save_target.h"

#include "platform/atomic_file.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

namespace {

// As many links as the system follows in one path before it reports a loop.
constexpr int kMaxLinks = 40;

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The system follows a link in a sticky folder that everyone may write (where anyone can plant
// one) only when the follower or the folder's owner made it; the same rule holds here.
bool followed_by_the_system(const std::filesystem::path& link, const struct stat& its) {
    struct stat folder {};
    if (::stat(folder_of(link).c_str(), &folder) != 0)
        return true;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || its.st_uid == ::geteuid() || its.st_uid == folder.st_uid;
}

} // namespace

std::filesystem::path final_target(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // Whatever keeps this from being looked at shows, with its reason, when the file is made.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        if (links == kMaxLinks)
            throw AtomicWriteError(AtomicWriteError::Step::create, ELOOP,
                                   "cannot follow the links of " + path.string());
        if (!followed_by_the_system(at, st))
            throw AtomicWriteError(AtomicWriteError::Step::create, EACCES,
                                   "cannot follow " + at.string() +
                                       ", a link another user made in a shared folder");
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec)
            throw AtomicWriteError(AtomicWriteError::Step::create, ec.value(),
                                   "cannot read the link " + at.string());
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
}

std::string temporary_template(const std::filesystem::path& target, int& suffix_length) {
    const std::filesystem::path folder = folder_of(target);
    const long limit_or_none = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = limit_or_none > 0 ? static_cast<size_t>(limit_or_none) : NAME_MAX;
    constexpr std::string_view kUnique = ".XXXXXX";

    const std::string name = target.filename().string();
    std::string extension = target.filename().extension().string();
    // An "extension" too long to keep is no format's: the name is cut as a whole.
    if (1 + kUnique.size() + extension.size() > limit)
        extension.clear();
    std::string stem = name.substr(0, name.size() - extension.size());
    const size_t room = limit - 1 - kUnique.size() - extension.size();
    if (stem.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    suffix_length = static_cast<int>(extension.size());
    return (folder / ("." + stem + std::string(kUnique) + extension)).string();
}

} // namespace platform::detail
