#pragma once
// A fresh folder per test under the system's temporary folder, removed with everything in it
// when the object goes. Unique per process and per object, so tests may run in parallel.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace platform::testing {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "vz-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // no temporary folder: no test can run meaningfully
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

} // namespace platform::testing
