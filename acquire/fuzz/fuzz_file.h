#pragma once
// The readers under test take file paths: each input is written to a file of this process's
// own and read back from there.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const std::string& FuzzFilePath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/acquire-fuzz-" +
               std::to_string(::getpid());
    }();
    return path;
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
