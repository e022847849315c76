#pragma once
// The frame object behind an orv3d::core::Frame* handle, and the library's internal ways of
// making frames. Every sample is reached through a plane's offset table.
#include <cstdint>
#include <memory>
#include <vector>

#include "acquire/frame.h"
#include "acquire/refcount.h"

namespace orv3d::core {

struct FramePlane {
    char* base = nullptr;
    int32_t datatype = 0;
    std::vector<VpaEntry> vpa; // max(width, height) entries
    // Set by the constructions that lay the tables out on a straight line; a plane whose tables
    // are filled otherwise (a zoomed view) keeps it false.
    bool regular = false;
    PlaneSteps steps;

    char* sample(int x, int y) const { return base + vpa[x].column + vpa[y].row; }
};

class Frame final : public RefCount {
public:
    Frame() = default;
    // Gives the buffer back first, then frees the planes, then drops the grabber reference: the
    // release callback of a driver's buffer lives in the driver file that the grabber keeps
    // loaded.
    ~Frame() override;

    int dimension() const { return static_cast<int>(planes.size()); }
    // Takes one reference on `g` (when it is a grabber) and stores it.
    void setGrabber(FrameGrabber* g) noexcept;

    std::shared_ptr<void> buffer; // shared owner of the memory the planes point into
    int32_t height = 0;
    std::vector<FramePlane> planes;
    int32_t width = 0;
    FrameGrabber* grabber = nullptr;
};

// A plane over `base` with offsets x * column_step and y * row_step.
FramePlane MakePlane(char* base, int32_t datatype, int width, int height, int64_t column_step,
                     int64_t row_step);

// A frame in the library's own layout (contents not cleared). Throws orv3d::Error -2 from the
// image allocation and std::bad_alloc.
Ref<Frame> NewOwnFrame(int width, int height, int planes, int32_t datatype);

// A frame that shares `source`'s buffer and grabber, with the given size and no planes yet.
Ref<Frame> NewView(const Frame& source, int width, int height);

// A compact copy in the library's own layout of what `source` shows. Throws orv3d::Error.
Ref<Frame> CopyFrame(const Frame& source);

inline Frame* AsFrame(void* handle) {
    return static_cast<Frame*>(handle);
}

} // namespace orv3d::core
