// acquire from C++: a frame made and released.
#include "acquire/frame.h"

#include <cstdio>

int main() {
    orv3d_error err{};
    orv3d::core::Frame* frame = nullptr;
    if (orv3d_frame_new(64, 32, 1, &frame, &err) != 0)
        return 1;
    std::printf("acquire: frame %d wide\n", orv3d_frame_get_width(frame, &err));
    orv3d_frame_release(frame, &err);
    return 0;
}
