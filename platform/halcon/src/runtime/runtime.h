#pragma once
// Internals of the runtime stand-in: the object database, the operator table with its packages,
// and the record of a running call.
#include "halcon/call_core.h"
#include "halcon/hpackage.h"
#include "halcon/standin.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace hstandin {

// ---- Pixel memory ----

struct FreePixels {
    void operator()(void* p) const { std::free(p); }
};
using PixelBuffer = std::unique_ptr<void, FreePixels>;

// Bytes of one pixel of a kind; 0 for kinds the runtime does not have.
size_t pixel_bytes(int32_t kind);
// Aligned pixel memory for width x height pixels of `kind`; null when the size is refused
// (code in `error`).
PixelBuffer allocate_pixels(int32_t kind, int32_t width, int32_t height, Herror& error);

// ---- Database ----

struct ImageEntry {
    Himage image{};
    PixelBuffer pixels;
};

struct ObjectEntry {
    bool xld = false;
    std::vector<Hrun> domain;
    std::vector<Hkey> channels; // channel c at c - 1; 0 where none
    void* contour = nullptr;
    int32_t xldType = 0;
    HXLDFreeProc freeContour = nullptr;
};

struct TupleEntry {
    std::vector<Hkey> objects;
};

class Database {
public:
    // New entries hold one reference, the caller's. A tuple takes over one reference of each of
    // its objects; an object one of each channel.
    Hkey add_image(ImageEntry entry);
    Hkey add_object(ObjectEntry entry);
    Hkey add_tuple(std::vector<Hkey> objects);

    void retain(Hkey key);
    void release(Hkey key);

    // The entry of that kind, or null. Pointers stay valid while the entry lives.
    ImageEntry* image(Hkey key);
    ObjectEntry* object(Hkey key);
    TupleEntry* tuple(Hkey key);
    size_t size();

private:
    struct Element {
        Hlong refs = 1;
        std::variant<ImageEntry, ObjectEntry, TupleEntry> value;
    };
    template <class T>
    T* find(Hkey key);
    Hkey add(Element element);

    std::mutex mutex_;
    std::unordered_map<Hkey, Element> elements_;
    Hkey next_ = 1;
};

Database& database();

// ---- Operators and packages ----

struct OperatorInfo {
    std::string name;
    std::string cName;
    HOperatorFunc function = nullptr;
    int32_t counts[4] = {0, 0, 0, 0}; // iconic in, iconic out, control in, control out
    std::string controlTypes[2];
    int32_t package = 0;
};

// The operator table (operator 0 the runtime's own), the packages and the registration log.
struct Registry {
    std::mutex mutex;
    std::vector<OperatorInfo> operators;
    struct Package {
        std::string name;
        int32_t offset = -1; // -1 until HXPkgOpenId
        int32_t count = 0;
    };
    std::vector<Package> packages; // package id = index + 1
    std::vector<RegistrationCall> log;
};
Registry& registry();

// A copy of operator `op`'s entry; false when there is none.
bool find_operator(Hlong op, OperatorInfo& info);

// Runs of the rectangle rows row1..row2, columns col1..col2 (none when it is empty).
std::vector<Hrun> rectangle_runs(int32_t row1, int32_t col1, int32_t row2, int32_t col2);

// Adds to the count of temporary regions a call left to its end.
void count_leftover_regions(size_t count);

// ---- Calls ----

// The answer set by set_no_object_result.
Herror no_object_result();

// A temporary region: the record packages see, with growable storage behind it.
struct TemporaryRegion {
    Hrlregion region{};
    std::vector<Hrun> runs;
};

} // namespace hstandin

struct HProcCall {
    Hlong op = 0;
    hstandin::OperatorInfo info;
    std::vector<Hkey> inputs;                // object tuple per iconic input
    std::vector<hstandin::Tuple> controlIn;  // per control input
    std::vector<std::vector<Hkey>> outputs;  // objects per iconic output
    std::vector<hstandin::Tuple> controlOut; // per control output
    std::vector<std::unique_ptr<char[]>> stringMemory;
    char* stringCursor = nullptr;
    size_t stringLeft = 0;
    std::unordered_map<void*, hstandin::PixelBuffer> newImages; // from HNewImage, not adopted
    std::vector<Hkey> looseImages;                              // from HPPutImage
    std::vector<std::unique_ptr<hstandin::TemporaryRegion>> temporaryRegions;
    std::string errorText;
};

namespace hstandin {
// Sets a region's runs; a temporary region of the call grows as needed, any other must have
// room.
Herror set_runs(HProcCall* proc, Hrlregion* region, std::vector<Hrun> runs);
} // namespace hstandin
