// The name and text of a result code from its group and status tables, exported under both
// symbol versions of vzGetErrorString.
#include "result_codes.inc"
#include "vzcCameraLib/vzcCameraLib.h"

#include <cstring>
#include <iterator>

namespace {

const vzc::codes::Row* find(const vzc::codes::Row* begin, const vzc::codes::Row* end,
                            unsigned code) {
    for (const auto* row = begin; row != end; ++row)
        if (row->code == code)
            return row;
    return nullptr;
}

} // namespace

// vzGetErrorString, exported under two versions (vzcCameraLib.map): VZC_1, to which the installed
// header binds its callers, and VZC_2, the default for callers linked without it. A linker binds
// a caller to a version of this library even where an earlier library of the program defines the
// same name only when that version is not the default one.
extern "C" VZ_EXPORT uint32_t vzc_error_string(uint32_t code, char* name, char* text);
__asm__(".symver vzc_error_string, vzGetErrorString@VZC_1");
__asm__(".symver vzc_error_string, vzGetErrorString@@VZC_2");

uint32_t vzc_error_string(uint32_t code, char* name, char* text) {
    if (name == nullptr || text == nullptr)
        return 0x803B0000u;
    text[0] = '\0';
    using vzc::codes::kGroups;
    using vzc::codes::kStatuses;
    const auto* group = find(std::begin(kGroups), std::end(kGroups), code & 0xFFFF0000u);
    std::strcpy(name, group != nullptr ? group->name : "UNKNOWN");
    std::strcpy(text, group != nullptr ? group->text : "UNKNOWN");
    if ((code & 0xFFFFu) != 0) {
        const auto* status = find(std::begin(kStatuses), std::end(kStatuses), code & 0xFFFFu);
        if (status == nullptr) {
            std::strcpy(name, "UNKNOWN");
            std::strcpy(text, "Failed due to unknown error");
        } else {
            std::strcpy(name, status->name);
            if (status->text != nullptr)
                std::strcpy(text, status->text);
        }
    }
    return 0;
}
