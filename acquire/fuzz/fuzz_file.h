#pragma once
// The readers under test take file paths: each input is written to a file of this process's
// own and read back from there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Removed again when the process ends, so that runs leave nothing behind.
struct FuzzFile {
    std::string path;
    ~FuzzFile() { ::unlink(path.c_str()); }
};

inline const std::string& FuzzFilePath() {
    static const FuzzFile file{[] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/acquire-fuzz-" +
               std::to_string(::getpid());
    }()};
    return file.path;
}

inline const std::string& WriteFuzzFile(const uint8_t* data, size_t size) {
    const std::string& path = FuzzFilePath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
