#pragma once
// Small helpers shared by the library's tests.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "acquire/error.h"
#include "acquire/frame.h"
#include "platform/file_size_limit.h"

namespace acquire_test {

using orv3d::core::Frame;

// A record that reads as a failure until a function writes it.
inline orv3d_error StaleRecord() {
    orv3d_error e{-99, {0}};
    std::strcpy(e.message, "stale");
    return e;
}

// While it lives, no file of this process may grow past `bytes` (platform/file_size_limit.h).
class FileSizeLimit : public platform::testing::FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : platform::testing::FileSizeLimit(bytes) {
        EXPECT_TRUE(set());
    }
};

// Owns one frame reference in a test.
struct FrameRef {
    Frame* frame = nullptr;
    FrameRef() = default;
    explicit FrameRef(Frame* f) : frame(f) {}
    FrameRef(const FrameRef&) = delete;
    FrameRef(FrameRef&& other) noexcept : frame(other.frame) { other.frame = nullptr; }
    ~FrameRef() {
        if (frame != nullptr)
            orv3d_frame_release(frame, nullptr);
    }
    Frame* get() const { return frame; }
    Frame** out() { return &frame; }
};

// The address of sample (x, y) of a plane, through its offset table.
inline char* Sample(Frame* frame, int plane, int x, int y) {
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    EXPECT_EQ(orv3d_frame_get_vpa(frame, plane, &base, &vpa, nullptr), 0);
    return base + vpa[x].column + vpa[y].row;
}

template <class T>
T Get(Frame* frame, int plane, int x, int y) {
    T v;
    std::memcpy(&v, Sample(frame, plane, x, y), sizeof v);
    return v;
}

template <class T>
void Put(Frame* frame, int plane, int x, int y, T v) {
    std::memcpy(Sample(frame, plane, x, y), &v, sizeof v);
}

} // namespace acquire_test
