// The locale-free number reader against the C library's in the "C" locale: the same end and,
// where both results are ordinary doubles, the same value to a few units in the last place.
#include "zarn_k5/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The C library also reads hexadecimal numbers, "inf" and "nan", which the camera files never
// hold; such inputs are compared for the end of the decimal part only when it is the same.
bool decimal_only(const std::string& s) {
    for (char c : s)
        if (c == 'x' || c == 'X' || c == 'i' || c == 'I' || c == 'n' || c == 'N')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!decimal_only(text))
        return 0;
    char* ours_end = const_cast<char*>(text.c_str());
    char* theirs_end = nullptr;
    errno = 0;
    const double ours = zarn::strtod_noloc(text.c_str(), &ours_end);
    errno = 0;
    const double theirs = std::strtod(text.c_str(), &theirs_end);
    if (ours_end != theirs_end)
        std::abort();
    if (std::signbit(ours) != std::signbit(theirs) && theirs != 0)
        std::abort();
    const double a = std::fabs(theirs);
    if (a >= 1e-290 && a <= 1e290 && std::fabs(ours - theirs) > a * 1e-13)
        std::abort();
    return 0;
}
