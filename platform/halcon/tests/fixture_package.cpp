// A small package for the runtime's own tests: operators that read and write control values with
// chosen masks and counts, threshold an image's domain, and fail with chosen codes after making
// outputs.
#include "halcon/hpackage.h"

#include <cstdio>
#include <vector>

namespace {

// Provides three operators for the runtime's tests, which HXPkgInit registers from the kOps table
// when the package is loaded. Each operator fetches its control values, builds its outputs through
// the calling interface and answers with a code. This macro returns the first answer other than
// H_TRUE from the enclosing function, so it fits only functions that return Herror, and each step
// can rely on the ones before it.
#define FIXTURE_CHECK(call)                                                                        \
    do {                                                                                           \
        const Herror e_ = (call);                                                                  \
        if (e_ != H_TRUE)                                                                          \
            return e_;                                                                             \
    } while (0)

// Asks for exactly one integer, with 1 as both the least and the greatest count. `value` is
// written only on success.
Herror read_integer(Hproc_handle proc, int32_t par, Hlong& value) {
    Hcpar p;
    Hlong n = 0;
    FIXTURE_CHECK(HPGetCPar(proc, par, H_INT_PAR, &p, 1, 1, &n));
    value = p.par.l;
    return H_TRUE;
}

// fixture_read(values, mask, min, max, string memory) -> (values, count)
Herror fixture_read(Hproc_handle proc) {
    Hlong mask = 0, min = 0, max = 0, memory = 0;
    FIXTURE_CHECK(read_integer(proc, 2, mask));
    FIXTURE_CHECK(read_integer(proc, 3, min));
    FIXTURE_CHECK(read_integer(proc, 4, max));
    FIXTURE_CHECK(read_integer(proc, 5, memory));
    if (memory > 0)
        FIXTURE_CHECK(HPAllocStringMem(proc, static_cast<size_t>(memory)));
    // `max` is a test input and may be 0 or negative, so the buffer keeps at least one element;
    // the limits themselves are passed on unchanged.
    std::vector<Hcpar> values(static_cast<size_t>(max > 0 ? max : 1));
    Hlong n = 0;
    FIXTURE_CHECK(HPGetCPar(proc, 1, static_cast<int32_t>(mask), values.data(), min, max, &n));
    FIXTURE_CHECK(HPPutCPar(proc, 1, values.data(), n));
    Hcpar count;
    count.type = H_INT_PAR;
    count.par.l = n;
    return HPPutCPar(proc, 2, &count, 1);
}

// fixture_threshold(Image -> Region; min, max): the image with the thresholded domain.
Herror fixture_threshold(Hproc_handle proc) {
    Hcpar bounds[2];
    Hlong n = 0;
    FIXTURE_CHECK(HPGetCPar(proc, 1, H_REAL_PAR, &bounds[0], 1, 1, &n));
    FIXTURE_CHECK(HPGetCPar(proc, 2, H_REAL_PAR, &bounds[1], 1, 1, &n));
    Hkey in = 0, channel = 0, out = 0, key = 0;
    FIXTURE_CHECK(HPGetObj(proc, 1, 1, &in));
    FIXTURE_CHECK(HPGetComp(proc, in, 1, &channel));
    Himage image;
    FIXTURE_CHECK(HPGetImage(proc, channel, &image));
    Himage copy;
    FIXTURE_CHECK(HNewImage(proc, &copy, image.kind, image.width, image.height));
    // The copy below goes byte by byte whatever the kind: a 4 x 4 real image has 4 * 4 * 4 = 64
    // bytes, a byte image of that size 16.
    const size_t bytes = image.kind == H_IMAGE_REAL ? 4 : 1;
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height * bytes; ++i)
        copy.pixel.b[i] = image.pixel.b[i];
    FIXTURE_CHECK(HPCrObj(proc, 1, &out));
    FIXTURE_CHECK(HPPutDImage(proc, out, 1, &copy, 0, &key));
    Hrlregion* region = nullptr;
    // Room for one run is enough to ask for, even if the rectangle needs more: for a temporary
    // region, set_runs swaps in new storage.
    FIXTURE_CHECK(HXAllocRLNumTmp(proc, &region, 1));
    FIXTURE_CHECK(HRLRectangle1(proc, region, 0, 0, image.height - 1, image.width - 1));
    // The same region is domain and result: it enters as the full rectangle and leaves as the
    // selected runs.
    FIXTURE_CHECK(IPFRLThresh(proc, &copy, region, bounds[0].par.d, bounds[1].par.d, region));
    FIXTURE_CHECK(HPPutDRL(proc, out, region));
    return HXFreeRLTmp(proc, region);
}

// fixture_fail(code -> Region; -> value): makes both outputs, sets a text, answers `code`.
Herror fixture_fail(Hproc_handle proc) {
    Hlong code = 0;
    FIXTURE_CHECK(read_integer(proc, 1, code));
    Hkey out = 0;
    FIXTURE_CHECK(HPCrObj(proc, 1, &out));
    Hcpar value;
    value.type = H_INT_PAR;
    value.par.l = 5;
    FIXTURE_CHECK(HPPutCPar(proc, 1, &value, 1));
    char text[64];
    // The C++ interface test expects this wording, for example "fixture text 9001", after the
    // operator number.
    std::snprintf(text, sizeof text, "fixture text %d", static_cast<int>(code));
    FIXTURE_CHECK(HSetErrText(proc, text));
    // Returned only after both outputs and the text are set, so a failing call has outputs to
    // clean up. With H_TRUE as the code the same path is the success case.
    return static_cast<Herror>(code);
}

// `counts` holds Hlong because its values pass through the variable arguments of HXPkgSetOpInfo,
// which reads an Hlong for these fields.
struct Op {
    const char* name;
    HOperatorFunc function;
    Hlong counts[4];
};
// The position here is the operator's index within the package. The counts are iconic in, iconic
// out, control in, control out.
const Op kOps[] = {
    {"fixture_read", fixture_read, {0, 0, 5, 2}},
    {"fixture_threshold", fixture_threshold, {1, 1, 2, 0}},
    {"fixture_fail", fixture_fail, {0, 1, 1, 1}},
};

} // namespace

extern "C" VZ_EXPORT Herror HXPkgInit(int32_t package) {
    int32_t offset = 0;
    // The 3 must match the length of kOps and the loop below. `offset` is received but not needed,
    // since HXPkgSetOpInfo counts from the package's own first operator.
    FIXTURE_CHECK(HXPkgOpenId(package, (12 << 16) + 2, 0, 3, &offset));
    for (int32_t i = 0; i < 3; ++i) {
        FIXTURE_CHECK(HXPkgSetOpInfo(package, i, H_OPINFO_NAME, kOps[i].name));
        // f is both the field number and the position in `counts`, so the two orders must agree.
        for (int32_t f = 0; f < 4; ++f)
            FIXTURE_CHECK(HXPkgSetOpInfo(package, i, f, kOps[i].counts[f]));
        // Until this is set, find_operator and operator_number treat the slot as empty.
        FIXTURE_CHECK(HXPkgSetOpInfo(package, i, H_OPINFO_FUNCTION, kOps[i].function));
    }
    return H_TRUE;
}
