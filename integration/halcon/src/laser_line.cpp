// detect_laser_line: the laser line's position per column, carried by the 3D cameras' raw frames
// as 16-bit fixed-point values (6 fractional bits) over two rows, becomes a real image with one
// row per profile and, for a single frame of one profile, XLD contours of the line.
#include "operators.h"
#include "service_calls.h"

#include <cstring>
#include <limits>
#include <string>

namespace velzora {

namespace {

// The camera type is read into these bytes only.
constexpr size_t kCameraTypeBytes = 16;

// Where the two bytes of a position lie in a frame of several profiles: the high bytes fill one
// row, the low bytes the row below. The row fields are not used to read a frame of one profile.
struct Layout {
    int32_t rowsPerProfile;
    int32_t highRow; // of profile 0; profile k adds k * rowsPerProfile
    // Upper limit of the output domain, in pixels, applied for one profile as well. The largest
    // 16-bit position is 65535 / 64, just under 1024, so the four-row limit cuts nothing off.
    double largestInDomain;
};
// Profile 2 has its high bytes in row 8 and its low bytes in row 9, so three profiles need 10
// rows.
constexpr Layout kFourRow{4, 0, 1024.0};
// Profile 2 has its high bytes in row 1 + 2 * 5 = 11 and its low bytes in row 12, so three
// profiles need 13 rows.
constexpr Layout kFiveRow{5, 1, 1009.0};

// Rows a frame needs for its profiles.
int64_t rows_needed(const Layout& layout, Hlong profiles) {
    // A single profile is read from the fourth and third rows from the bottom, in either layout.
    if (profiles == 1)
        return 4;
    // Through the low row of the last profile.
    return layout.highRow + static_cast<int64_t>(layout.rowsPerProfile) * (profiles - 1) + 2;
}

// High byte 26 and low byte 80 give 26 * 256 + 80 = 6736, and 6736 / 64 = 105.25. The result is
// zero only when both bytes are zero, which trace relies on.
void combine(const uint8_t* high, const uint8_t* low, float* out, int32_t width) {
    for (int32_t x = 0; x < width; ++x)
        out[x] = static_cast<float>(high[x] * 256 + low[x]) * (1.0f / 64.0f);
}

// What the operator makes before it hands its results over; freed on every way out.
class Scratch {
public:
    explicit Scratch(Hproc_handle proc) : proc_(proc) {}
    // A copy would free the same contours a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        // Contours below handedOver_ already belong to output objects, so only the rest are freed.
        // The array goes after them because this loop still reads it.
        for (Hlong i = handedOver_; i < count_; ++i)
            HXLDFreeContour(proc_, contours_[i]);
        if (contours_)
            HXFree(proc_, contours_);
        if (work_)
            HXLDFreeContour(proc_, work_);
    }

    Herror allocate(int32_t width) {
        // Room for the most runs a row can have. Runs are at least one zero apart, so 64 columns
        // hold at most 32 and 33 pointers are reserved; add_contour relies on this and does not
        // check.
        const size_t bytes = (static_cast<size_t>(width) / 2 + 1) * sizeof(Hcont*);
        void* memory = nullptr;
        if (HTraceMemory != 0)
            VZ_HCALL(proc_, HXAllocMemCheck(proc_, bytes, __FILE__, __LINE__, &memory));
        else
            VZ_HCALL(proc_, HXAlloc(proc_, bytes, &memory));
        // Stored before the next allocation, so that the destructor frees the array if that one
        // fails.
        contours_ = static_cast<Hcont**>(memory);
        VZ_HCALL(proc_, HAllocXLDCont(proc_, &work_, width));
        return H_TRUE;
    }

    // The runs of non-zero positions of one row, each as a contour, in column order: a run ends
    // at a zero or at the last column.
    Herror trace(const float* positions, int32_t width) {
        // The whole row is first converted to contour coordinates, position as row and column
        // number as column, so that each run can be copied out as one block.
        for (int32_t x = 0; x < width; ++x) {
            work_->row[x] = positions[x];
            work_->col[x] = static_cast<Hcoord>(x);
        }
        int32_t x = 0;
        while (x < width) {
            while (x < width && positions[x] == 0.0f)
                ++x;
            // Zeros up to the last column leave no run; without this exit an empty contour would
            // be added.
            if (x == width)
                break;
            const int32_t first = x;
            while (x < width && positions[x] != 0.0f)
                ++x;
            // The run covers first up to but not including x: non-zero columns 5 to 19 stop at x =
            // 20 and give 15 points.
            VZ_HPASS(add_contour(first, x - first));
        }
        return H_TRUE;
    }

    // handedOver_ moves on only after an object was created, so when a call fails the destructor
    // still frees that contour and those after it.
    Herror hand_over(int32_t par) {
        for (; handedOver_ < count_; ++handedOver_) {
            Hkey key = 0;
            VZ_HCALL(proc_, HPCrXLD(proc_, par, contours_[handedOver_], H_XLD_CONTOUR, nullptr, 0,
                                    HXLDFreeContour, &key));
        }
        return H_TRUE;
    }

private:
    // Expects trace to have filled work_, with the run lying inside that row.
    Herror add_contour(Hcount first, Hcount points) {
        Hcont* contour = nullptr;
        VZ_HCALL(proc_, HAllocXLDCont(proc_, &contour, points));
        std::memcpy(contour->row, work_->row + first, static_cast<size_t>(points) * sizeof(Hcoord));
        std::memcpy(contour->col, work_->col + first, static_cast<size_t>(points) * sizeof(Hcoord));
        contour->num = points;
        // Nothing between the allocation and this line can return early, so the destructor knows
        // of every contour allocated.
        contours_[count_++] = contour;
        return H_TRUE;
    }

    Hproc_handle proc_;
    Hcont** contours_ = nullptr;
    Hlong count_ = 0;
    // Contours before this index belong to the runtime, those from here to count_ to this object.
    Hlong handedOver_ = 0;
    Hcont* work_ = nullptr;
};

// A temporary region of the call, freed on every way out.
class TemporaryRegion {
public:
    explicit TemporaryRegion(Hproc_handle proc) : proc_(proc) {}
    TemporaryRegion(const TemporaryRegion&) = delete;
    TemporaryRegion& operator=(const TemporaryRegion&) = delete;
    // The pointer is still null if allocate was never reached, and then nothing is freed.
    ~TemporaryRegion() {
        if (region_)
            HXFreeRLTmp(proc_, region_);
    }
    Herror allocate(Hlong runs) {
        VZ_HCALL(proc_, HXAllocRLNumTmp(proc_, &region_, runs));
        return H_TRUE;
    }
    Hrlregion* get() const { return region_; }

private:
    Hproc_handle proc_;
    Hrlregion* region_ = nullptr;
};

// The output image's domain: the positions from 1.0 up to the layout's largest.
Herror set_domain(Hproc_handle proc, Hkey object, const Himage& image, const Layout& layout) {
    TemporaryRegion region(proc);
    VZ_HPASS(region.allocate(image.height));
    VZ_HCALL(proc, HRLRectangle1(proc, region.get(), 0, 0, image.height - 1, image.width - 1));
    // The region starts as the full image and is both input and output of the threshold. Columns
    // without a line hold 0 and drop out, as do positions below 1.0, although trace still makes
    // contour points of those.
    VZ_HCALL(proc,
             IPFRLThresh(proc, &image, region.get(), 1.0, layout.largestInDomain, region.get()));
    VZ_HCALL(proc, HPPutDRL(proc, object, region.get()));
    return H_TRUE;
}

// What an empty input answers is a setting of the runtime, not a fixed code.
Herror no_objects(Hproc_handle proc) {
    Hlong result = H_TRUE;
    VZ_HCALL(proc, HAccessGlVar(proc, H_GV_NO_OBJECT_RESULT, H_GLOBAL_GET, &result, 1));
    return static_cast<Herror>(result);
}

} // namespace

Herror CIPDetectLaserLine(Hproc_handle proc) {
    Hlong profiles = 0;
    VZ_HPASS(get_int(proc, 1, profiles));
    VZ_HCALL(proc, HPAllocStringMem(proc, kCameraTypeBytes));
    const char* typeText = nullptr;
    VZ_HPASS(get_string(proc, 2, typeText));
    char cameraType[kCameraTypeBytes] = {};
    // At most 15 characters are copied into the zeroed array, so the text stays terminated even
    // when it is cut.
    std::strncpy(cameraType, typeText ? typeText : "", kCameraTypeBytes - 1);
    // Only the exact text "F3" selects four rows; every other text, the empty one included, gets
    // the five-row layout.
    const Layout& layout = std::strcmp(cameraType, "F3") == 0 ? kFourRow : kFiveRow;

    Hlong frames = 0;
    VZ_HCALL(proc, HAccessGlVar(proc, H_GV_INPUT_OBJECTS, H_GLOBAL_GET, &frames, 1));
    // Must come before the overflow check, which divides by frames.
    if (frames == 0)
        return no_objects(proc);
    if (profiles < 1)
        return operator_error(proc, "detect_laser_line: profilesPerFrame " +
                                        std::to_string(profiles) + " is not 1 or more");
    // Dividing keeps the check itself from overflowing: with 3 frames, up to 715827882 profiles
    // pass, and the product below then fits 32 bits.
    if (profiles > std::numeric_limits<int32_t>::max() / frames)
        return operator_error(proc, "detect_laser_line: " + std::to_string(frames) + " frames of " +
                                        std::to_string(profiles) + " profiles are too many rows");
    const int32_t rows = static_cast<int32_t>(frames * profiles);
    const bool traced = frames == 1 && profiles == 1;

    Scratch scratch(proc);
    Himage out{};
    int32_t width = 0;
    for (Hlong o = 1; o <= frames; ++o) {
        Hkey object = 0, channel = 0;
        Himage frame;
        VZ_HCALL(proc, HPGetObj(proc, 1, o, &object));
        VZ_HCALL(proc, HPGetComp(proc, object, 1, &channel));
        if (channel == 0)
            return H_ERR_MISSING_CHANNEL;
        VZ_HCALL(proc, HPGetImage(proc, channel, &frame));
        if (frame.kind != H_IMAGE_BYTE)
            return kOperatorError;
        if (frame.height < rows_needed(layout, profiles))
            return operator_error(proc, "detect_laser_line: frame " + std::to_string(o) + " has " +
                                            std::to_string(frame.height) +
                                            " rows, its profiles need " +
                                            std::to_string(rows_needed(layout, profiles)));
        // The first frame fixes the width, and the output image is created then with the rows of
        // all frames, so later frames must be equally wide.
        if (o == 1) {
            width = frame.width;
            VZ_HCALL(proc, HNewImage(proc, &out, H_IMAGE_REAL, width, rows));
            VZ_HPASS(scratch.allocate(width));
        } else if (frame.width != width) {
            return operator_error(proc, "detect_laser_line: frame " + std::to_string(o) + " is " +
                                            std::to_string(frame.width) +
                                            " wide, the first frame " + std::to_string(width));
        }
        const uint8_t* pixels = frame.pixel.b;
        // Each frame fills its own block of rows: with 10 profiles per frame, frame 3 starts at
        // output row 20.
        float* target = out.pixel.f + (o - 1) * profiles * static_cast<ptrdiff_t>(width);
        if (profiles == 1) {
            combine(pixels + static_cast<ptrdiff_t>(frame.height - 4) * width,
                    pixels + static_cast<ptrdiff_t>(frame.height - 3) * width, target, width);
            if (traced)
                VZ_HPASS(scratch.trace(target, width));
        } else {
            for (Hlong k = 0; k < profiles; ++k) {
                const ptrdiff_t high = layout.highRow + k * layout.rowsPerProfile;
                combine(pixels + high * width, pixels + (high + 1) * width, target + k * width,
                        width);
            }
        }
        // Happens only with a single frame, so this runs at most once; the contours go to output
        // parameter 2, the image to parameter 1.
        if (traced)
            VZ_HPASS(scratch.hand_over(2));
    }

    Hkey imageKey = 0, object = 0;
    // The image is stored first because its key is needed to make it channel 1 of the new object,
    // and the object must exist before set_domain gives it a region.
    VZ_HCALL(proc, HPPutImage(proc, &out, 0, &imageKey));
    VZ_HCALL(proc, HPCrObj(proc, 1, &object));
    VZ_HCALL(proc, HPDefObj(proc, object, imageKey, 1));
    return set_domain(proc, object, out, layout);
}

} // namespace velzora
