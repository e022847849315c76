// The lines camtest adds to a refused value or an unknown name: the form, range or items a
// property takes, the file a file property could not use and why, the listing to look in.
#include "refusals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace camtest {

namespace {

// Status codes the text setter and the file properties give.
constexpr StatusCode kTypeMismatch = -998;
constexpr StatusCode kInvalidRange = -994;
constexpr StatusCode kFileAccess = -798;
constexpr StatusCode kRangeInFile = -797;

bool starts_with(const std::string& text, const char* start) {
    return text.compare(0, std::strlen(start), start) == 0;
}

std::string leaf(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

// A Mode's items as "Off = 0, Line = 1", its bounds left out.
std::string mode_items(int port, PropertyToken token) {
    std::string items;
    for (PropertyToken child = vzProperty_Select(port, token, token); child;
         child = vzProperty_Select(port, token, child)) {
        const char* name = vzProperty_GetName(port, child);
        if (name == nullptr || std::strcmp(name, "Min") == 0 || std::strcmp(name, "Max") == 0)
            continue;
        VZValue v{};
        vzDevice_GetProperty(port, child, &v);
        items += (items.empty() ? "" : ", ") + std::string(name) + " = " +
                 std::to_string(static_cast<long>(v.value.i));
    }
    return items;
}

// The text forms the setter reads for a property of `type`, or "" where it reads any text.
std::string form(int port, PropertyToken token, int32_t type) {
    switch (type) {
    case VZ_INT:
    case VZ_REGISTER:
    case VZ_COMMAND:
        return "a whole number (such as 100, #100 or 0x64)";
    case VZ_BOOL:
        return "a whole number (0 for off, 1 for on)";
    case VZ_UINT:
        return "a whole number from 0 (such as 100, #100 or 0x64)";
    case VZ_FLOAT:
        return "a number such as 5.5 (a decimal point, not a comma)";
    case VZ_MODE:
        return "one of its items, by name or by number (" + mode_items(port, token) + ")";
    default:
        return "";
    }
}

// Why `path` cannot be read as a file, or "" when it opens as one.
std::string read_problem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    if (folder)
        return "a folder, not a file";
    return regular ? "" : "not a regular file";
}

// Why a file cannot be written at `path`, or "" when nothing the system tells stands in the way.
std::string write_problem(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "a folder, not a file";
        return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    }
    // A missing file is written anew, so its folder tells; a path that cannot be looked up for
    // another reason (a loop of symbolic links, a name too long) tells that reason.
    const int looked_up = errno;
    if (looked_up != ENOENT && looked_up != ENOTDIR && looked_up != EACCES)
        return std::strerror(looked_up);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    if (::stat(folder.c_str(), &st) != 0)
        return "its folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "its folder " + folder + " is no folder";
    if (::access(folder.c_str(), W_OK) != 0)
        return "its folder " + folder + ": " + std::strerror(errno);
    return "";
}

void explain_file(const std::string& path, const std::string& file, StatusCode status) {
    const std::string name = leaf(path);
    if (status == kRangeInFile) {
        std::printf("%s: \"%s\" holds values out of the range the camera takes.\n", path.c_str(),
                    file.c_str());
        return;
    }
    const bool reads = starts_with(name, "FileRead");
    const std::string problem = reads ? read_problem(file) : write_problem(file);
    if (problem.empty())
        std::printf("%s could not %s \"%s\"%s.\n", path.c_str(), reads ? "read" : "write",
                    file.c_str(), reads ? " (it opens: its content is not what it takes)" : "");
    else
        std::printf("%s could not %s \"%s\": %s.\n", path.c_str(), reads ? "read" : "write",
                    file.c_str(), problem.c_str());
}

} // namespace

std::string bound(int port, const std::string& path, const char* which) {
    const PropertyToken token = vzProperty_ParseName(port, (path + "." + which).c_str());
    char value[64] = {};
    if (token == 0 || vzDevice_GetProperty_String(port, token, value, sizeof value) < 0)
        return {};
    return value;
}

void explain_refused_value(int port, PropertyToken token, const std::string& path,
                           const std::string& text, StatusCode status) {
    const std::string name = leaf(path);
    if ((status == kFileAccess || status == kRangeInFile) &&
        (starts_with(name, "FileRead") || starts_with(name, "FileSave"))) {
        explain_file(path, text, status);
        return;
    }
    const int32_t type = vzProperty_GetType(port, token);
    if (status == kTypeMismatch || (status == kInvalidRange && type == VZ_MODE)) {
        const std::string takes = form(port, token, type);
        if (!takes.empty())
            std::printf("%s takes %s, not \"%s\".\n", path.c_str(), takes.c_str(), text.c_str());
        return;
    }
    if (status == kInvalidRange) {
        const std::string min = bound(port, path, "Min"), max = bound(port, path, "Max");
        if (!min.empty() && !max.empty())
            std::printf("%s takes values from %s to %s, not %s.\n", path.c_str(), min.c_str(),
                        max.c_str(), text.c_str());
        else if (!min.empty())
            std::printf("%s takes values from %s, not %s.\n", path.c_str(), min.c_str(),
                        text.c_str());
        else if (!max.empty())
            std::printf("%s takes values up to %s, not %s.\n", path.c_str(), max.c_str(),
                        text.c_str());
    }
}

void explain_unknown_property(int port, const std::string& path) {
    // The longest leading part of the path that names a property.
    std::string known;
    for (auto dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
        if (vzProperty_ParseName(port, path.substr(0, dot).c_str()) == 0)
            break;
        known = path.substr(0, dot);
    }
    if (known.empty())
        std::printf("camtest %d lists the camera's properties.\n", port);
    else
        std::printf("camtest %d %s lists the properties under %s.\n", port, known.c_str(),
                    known.c_str());
}

} // namespace camtest
