#pragma once
// Small image files for the file driver's tests: a.png, b.png, c.png (equal size, each marked
// by its letter in pixel (0, 0)), big.png (another height), rgb.bmp (three planes), one.png
// (1 x 1).
#include <filesystem>
#include <string>

#include "platform/temp_dir.h"

#include "acquire/frame.h"

namespace file_test {

using TempDir = platform::testing::TempDir;

inline void Write(const std::string& path, int width, int height, int planes, int marker) {
    orv3d::core::Frame* f = nullptr;
    orv3d_frame_new(width, height, planes, &f, nullptr);
    for (int p = 0; p < planes; ++p) {
        char* base = nullptr;
        const VpaEntry* vpa = nullptr;
        orv3d_frame_get_vpa(f, p, &base, &vpa, nullptr);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                base[vpa[x].column + vpa[y].row] = static_cast<char>(x + y + 10 * p);
        base[0] = static_cast<char>(marker + p);
    }
    orv3d_frame_save_to_file(f, path.c_str(), nullptr);
    orv3d_frame_release(f, nullptr);
}

struct Images {
    TempDir dir;
    Images() {
        Write(dir / "a.png", 6, 4, 1, 'a');
        Write(dir / "b.png", 6, 4, 1, 'b');
        Write(dir / "c.png", 6, 4, 1, 'c');
        Write(dir / "big.png", 6, 5, 1, 'B');
        Write(dir / "rgb.bmp", 6, 4, 3, 'r');
        Write(dir / "one.png", 1, 1, 1, 'o');
    }
};

// Pixel (0, 0) of plane 0.
inline int Marker(orv3d::core::Frame* f) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    if (orv3d_frame_get_vpa(f, 0, &base, &vpa, nullptr) != 0)
        return -1;
    return base[vpa[0].column + vpa[0].row];
}

} // namespace file_test
