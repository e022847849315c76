// The flash file: hex lines of each camera's stored images under a header line, read at start,
// written through the atomic writer only when a camera stored something new.
#include "flash_store.h"

#include "platform/atomic_file.h"
#include "simulators/ecam.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace camsim {
namespace {

// Keeps an image per camera of what the flash file holds and compares the cameras against it. The
// constructor takes each camera's current image as the baseline, proves the folder writable, then
// parses the file and powers cameras up from it. Later save_changes() looks for cameras whose
// image differs from saved_, and text() turns saved_ into the whole new file. Because text() reads
// saved_ and not the cameras, new images must be in saved_ before it is called.
constexpr const char* kHeader = "camsim flash 1";

// Two digits make one byte, high digit first: "0a1f" gives 0x0a, 0x1f. A pair with no leading
// digit makes std::stoul itself throw, which the constructor's catch also handles.
std::vector<uint8_t> from_hex(const std::string& hex) {
    if (hex.size() % 2 != 0)
        throw std::runtime_error("odd number of hex digits");
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::string pair = hex.substr(2 * i, 2);
        size_t used = 0;
        const unsigned long v = std::stoul(pair, &used, 16);
        // std::stoul stops quietly at the first bad character: "1g" parses as 1 with used == 1.
        if (used != 2)
            throw std::runtime_error("not a hex digit");
        bytes[i] = static_cast<uint8_t>(v);
    }
    return bytes;
}

std::string reason(int err) {
    return std::strerror(err);
}

// The folder must take the file, or the first StoreDefaults would be lost: a file made and
// removed there proves it.
void check_folder_writable(const std::filesystem::path& path) {
    // A bare file name has an empty parent path, which stands for the current directory.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string probe = (folder / ".camsim-flash-XXXXXX").string();
    // mkstemp writes the chosen name over the X's, so probe must be mutable, and unlink below gets
    // the real name.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        throw std::runtime_error(path.string() + ": cannot be saved in " + folder.string() + ": " +
                                 reason(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

} // namespace

FlashStore::FlashStore(std::filesystem::path path, std::vector<Camera> cameras)
    : path_(std::move(path)), cameras_(std::move(cameras)), saved_(cameras_.size()) {
    // A camera with no line in the file keeps this baseline, so it doesn't count as changed until
    // it stores something. Null cameras keep an empty entry.
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].camera)
            saved_[i] = cameras_[i].camera->stored_image();
    check_folder_writable(path_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return; // nothing stored yet
        throw std::runtime_error(path_.string() + ": " + reason(errno));
    }
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(path_.string() + ": not a regular file");
    // Asked separately because errno then gives a reason to report, which the stream doesn't
    // promise.
    if (::access(path_.c_str(), R_OK) != 0)
        throw std::runtime_error(path_.string() + ": cannot be read: " + reason(errno));
    std::ifstream in(path_);
    if (!in)
        throw std::runtime_error(path_.string() + ": cannot be read");
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line != kHeader)
        throw std::runtime_error(path_.string() + ": not a camsim flash file");
    std::map<std::string, std::vector<std::vector<uint8_t>>> images; // by name, in file order
    for (int number = 2; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string name, hex;
        if (!(fields >> name >> hex))
            throw std::runtime_error(path_.string() + ":" + std::to_string(number) +
                                     ": expected a name and a hex image");
        try {
            images[name].push_back(from_hex(hex));
        } catch (const std::exception& e) {
            throw std::runtime_error(path_.string() + ":" + std::to_string(number) + ": " +
                                     e.what());
        }
    }
    std::map<std::string, size_t> taken;
    for (size_t i = 0; i < cameras_.size(); ++i) {
        const auto it = images.find(cameras_[i].name);
        // Counts the images already handed out under this name. With two lines for one name, its
        // first camera takes image 0, the second image 1, and a third finds 2 >= 2 and keeps its
        // own flash.
        size_t& next = taken[cameras_[i].name];
        if (!cameras_[i].camera || it == images.end() || next >= it->second.size())
            continue;
        const std::vector<uint8_t>& image = it->second[next++];
        if (!cameras_[i].camera->power_up_from(image))
            throw std::runtime_error(path_.string() + ": the flash of " + cameras_[i].name +
                                     " has the wrong size");
        saved_[i] = image;
    }
}

std::string FlashStore::text() const {
    static const char digits[] = "0123456789abcdef";
    std::string out = std::string(kHeader) + "\n";
    for (size_t i = 0; i < cameras_.size(); ++i) {
        if (!cameras_[i].camera)
            continue;
        out += cameras_[i].name + " ";
        // High digit first, as from_hex() expects: 0xa5 becomes "a5".
        for (uint8_t b : saved_[i]) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out += "\n";
    }
    return out;
}

void FlashStore::save_changes() {
    // Starts as a copy so that unchanged cameras and null entries carry over.
    std::vector<std::vector<uint8_t>> now = saved_;
    bool changed = false;
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].camera && cameras_[i].camera->stored_image() != saved_[i]) {
            now[i] = cameras_[i].camera->stored_image();
            changed = true;
        }
    if (!changed)
        return;
    // Only a file that took the new images counts as holding them.
    now.swap(saved_);
    try {
        platform::write_file_atomically(path_, text());
    } catch (...) {
        // Puts the old images back, so the next call still sees the difference and tries again.
        now.swap(saved_);
        throw;
    }
}

} // namespace camsim
