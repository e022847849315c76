// Wrapped grabber buffers: given back once when the last frame goes, foreign memory released only
// once the library owns it, failed allocations freeing the context once; the export catch clauses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "acquire/error.h"
#include "drivers/driver_export.h"
#include "drivers/grabber_buffer.h"

using orv3d::driver::BufferLayout;
using orv3d::driver::BufferReleaseContext;
using orv3d::driver::WrapGrabberBuffer;

// Allocation failures on demand: the n-th allocation from now (0 = the next) throws.
namespace {
thread_local int g_fail_after = -1;
} // namespace

namespace {

void* Allocate(size_t size) {
    if (g_fail_after == 0) {
        g_fail_after = -1;
        throw std::bad_alloc();
    }
    if (g_fail_after > 0)
        --g_fail_after;
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

// Every plain form is replaced, so that whatever the libraries allocate is freed in kind.
void* operator new(size_t size) {
    return Allocate(size);
}

void* operator new[](size_t size) {
    return Allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

// The replacement pair allocates with malloc and frees with free, which the compiler cannot see
// from inlined call sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

struct Counts {
    int given_back = 0;
    int destroyed = 0;
    void* data = nullptr;
};

class CountingContext final : public BufferReleaseContext {
public:
    explicit CountingContext(Counts& c) : counts_(c) {}
    ~CountingContext() override { ++counts_.destroyed; }
    void giveBack(void* data) override {
        ++counts_.given_back;
        counts_.data = data;
    }

private:
    Counts& counts_;
};

} // namespace

TEST(GrabberBuffer, GivenBackOnceWhenTheLastFrameGoes) {
    std::vector<unsigned char> pixels(12, 7);
    Counts counts;
    BufferLayout layout;
    layout.data = pixels.data();
    layout.width = 4;
    layout.height = 3;
    layout.row_step = 4;
    orv3d::core::Frame* f =
        WrapGrabberBuffer(std::make_unique<CountingContext>(counts), nullptr, layout);
    ASSERT_NE(f, nullptr);
    orv3d::core::Frame* view = nullptr;
    ASSERT_EQ(orv3d_frame_new_from_frameplane(f, 0, &view, nullptr), 0);
    orv3d_frame_release(f, nullptr);
    EXPECT_EQ(counts.given_back, 0);
    orv3d_frame_release(view, nullptr);
    EXPECT_EQ(counts.given_back, 1);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(counts.data, pixels.data());
}

TEST(GrabberBuffer, EarlyCallbackLeavesTheContextToTheWrapper) {
    // A callback while the frame is still being made does nothing; the wrapper frees the context.
    Counts counts;
    auto* context = new CountingContext(counts);
    orv3d::driver::ReleaseGrabberBuffer(nullptr, context);
    EXPECT_EQ(counts.given_back, 0);
    EXPECT_EQ(counts.destroyed, 0);
    delete context;
}

TEST(GrabberBuffer, LibraryGivesForeignMemoryBackOnlyOnceItOwnsIt) {
    // Out of memory for the frame object: the callback is not called. Out of memory once the
    // buffer's shared owner is being made, or later: it is called exactly once.
    for (int fail_at = 0; fail_at < 4; ++fail_at) {
        int calls = 0;
        auto count = [](void*, void* context) { ++*static_cast<int*>(context); };
        orv3d::core::Frame* f = nullptr;
        orv3d_error e{};
        g_fail_after = fail_at;
        const int rc = orv3d_frame_new_from_pointer(nullptr, 4, 3, 2, 8, 1, 4, 12, nullptr, count,
                                                    &calls, &f, &e);
        g_fail_after = -1;
        EXPECT_EQ(rc, -2) << fail_at;
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(calls, fail_at == 0 ? 0 : 1) << fail_at;
    }
}

TEST(GrabberBuffer, FailureFreesTheContextOnceAndThrows) {
    for (int fail_at = 0; fail_at < 4; ++fail_at) {
        Counts counts;
        BufferLayout layout;
        layout.width = 4;
        layout.height = 3;
        auto context = std::make_unique<CountingContext>(counts);
        g_fail_after = fail_at;
        try {
            WrapGrabberBuffer(std::move(context), nullptr, layout);
            ADD_FAILURE() << fail_at;
        } catch (const orv3d::Error& e) {
            EXPECT_EQ(e.code(), -2);
            EXPECT_EQ(std::string(e.what()).rfind("Cannot allocate enough memory: ", 0), 0u);
        }
        g_fail_after = -1;
        EXPECT_EQ(counts.destroyed, 1) << fail_at;
        EXPECT_EQ(counts.given_back, 0) << fail_at;
    }
}

TEST(DriverExport, CatchClauses) {
    orv3d_error e{};
    using orv3d::driver::GuardEntryPoint;
    using orv3d::driver::OtherExceptions;
    EXPECT_EQ(
        GuardEntryPoint(&e, []() -> int { throw orv3d::Error(-50, "Key not found: %s", "k"); }),
        -50);
    EXPECT_STREQ(e.message, "Key not found: k");
    EXPECT_EQ(GuardEntryPoint(&e, []() -> int { throw std::bad_alloc(); }), -2);
    EXPECT_STREQ(e.message, "Cannot allocate enough memory: std::bad_alloc");
    EXPECT_EQ(GuardEntryPoint(&e, []() -> int { throw 5; }), -18);
    EXPECT_STREQ(e.message, "Unknown error in the framer grabber");
    EXPECT_EQ(GuardEntryPoint(
                  &e, []() -> int { throw std::runtime_error("sdk"); }, OtherExceptions::Unknown),
              -1);
    EXPECT_STREQ(e.message, "Unknown error");
    EXPECT_EQ(GuardEntryPoint(nullptr, [] { return 3; }), 3);
}
