#pragma once
// The fuzz targets' input as a file to read, rewound; null when no temporary file can be made.
#include <cstddef>
#include <cstdio>

inline std::FILE* file_of(const void* data, size_t size) {
    std::FILE* f = std::tmpfile();
    if (f) {
        std::fwrite(data, 1, size, f);
        std::rewind(f);
    }
    return f;
}
