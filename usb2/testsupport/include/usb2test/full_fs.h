#pragma once
// A file system of a few kilobytes (tmpfs) mounted for one test, to fill up and watch writers
// fail on. Mounting needs the rights to mount; without them `mounted()` is false and the test
// skips. Unmounted and removed with the object.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace usb2test {

class FullFs {
public:
    explicit FullFs(const char* size = "16k") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "usb2-fullfs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        path_ = pattern;
        const std::string options = std::string("size=") + size + ",mode=0777";
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~FullFs() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    FullFs(const FullFs&) = delete;
    FullFs& operator=(const FullFs&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // Takes every free block, so that the next write of any size fails with ENOSPC.
    void fill() {
        const int fd = ::open((path_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return;
        std::vector<char> block(4096, 'x');
        for (size_t n = block.size(); n > 0; n /= 2)
            while (::write(fd, block.data(), n) == static_cast<ssize_t>(n)) {
            }
        ::close(fd);
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

inline std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace usb2test
