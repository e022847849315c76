// The runtime stand-in through its C calling side and a package of test operators: package
// loading, calls and their failures, control values, regions and the object database.
#include "halcon/halconc.h"
#include "halcon/hpackage.h"
#include "halcon/standin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Checks an operator runtime through its C calls. An operator call runs HcPreCall, input stores,
// HcCall, output stores and HcPostCall, with the result code handed from step to step so that the
// first failure reaches the end. The helpers load, op, read_values and threshold wrap this
// sequence for the tests. Loaded packages, the registration log and the object database belong to
// the process, so tests share them, and the first test expects to run before anything has loaded a
// package. Tuples and object handles are released by the test that receives them.
bool operator==(const Hrun& a, const Hrun& b) {
    return a.row == b.row && a.cb == b.cb && a.ce == b.ce;
}

std::ostream& operator<<(std::ostream& os, const Hrun& r) {
    return os << "(" << r.row << ", " << r.cb << ".." << r.ce << ")";
}

namespace {

// Calls operator 0 once, which loads the packages.
void load() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with whatever was loaded.
    Hphandle call = nullptr;
    ASSERT_EQ(HcPreCall(0, &call), H_TRUE);
    ASSERT_EQ(HcCall(call), H_TRUE);
    ASSERT_EQ(HcPostCall(call, H_TRUE), H_TRUE);
}

// Loads before the lookup, because a package's operators have numbers only once they are
// registered. A name that is not found gives -1, which HcPreCall then refuses as an unknown
// operator.
Hlong op(const char* name) {
    load();
    return hstandin::operator_number(name);
}

// What one fixture_read call gave. The caller owns values and must destroy it; after a failed call
// it is still null and count is still -1, which the tests use to see that no output was written.
struct ReadResult {
    Herror result;
    Htuple values;
    Hlong count;
};

// fixture_read(values, mask, min, max, string memory)
ReadResult read_values(Htuple values, Hlong mask, Hlong min, Hlong max, Hlong memory) {
    ReadResult r{0, nullptr, -1};
    Hphandle call = nullptr;
    r.result = HcPreCall(op("fixture_read"), &call);
    // Each input store runs only while the result is good, so the first refused value is the
    // failure that is reported and the operator is not run.
    if (r.result == H_TRUE)
        r.result = HcStoreICT(call, 0, values);
    if (r.result == H_TRUE)
        r.result = HcStoreICL(call, 1, mask);
    if (r.result == H_TRUE)
        r.result = HcStoreICL(call, 2, min);
    if (r.result == H_TRUE)
        r.result = HcStoreICL(call, 3, max);
    if (r.result == H_TRUE)
        r.result = HcStoreICL(call, 4, memory);
    if (r.result == H_TRUE)
        r.result = HcCall(call);
    // The output stores need no check of their own: they take the result so far and pass a failure
    // on without touching their target.
    r.result = HcStoreOCT(call, 0, &r.values, r.result);
    r.result = HcStoreOCL(call, 1, &r.count, r.result);
    // Runs after a failure too, so that a prepared call is ended on each path; it gives back the
    // result it was handed.
    r.result = HcPostCall(call, r.result);
    return r;
}

TEST(HalconRuntime, OperatorZeroLoadsTheNamedPackagesOnce) {
    // Only operator 0 exists before a load. This holds only if no earlier test in the same process
    // has called load or op.
    const Hlong before = hstandin::operator_count();
    EXPECT_EQ(before, 1);
    load();
    load();
    const std::vector<hstandin::PackageLoad> loads = hstandin::load_packages();
    // Two entries after two load calls show that the second call loaded nothing: one entry is the
    // fixture package, the other the name that cannot be found.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].result, H_TRUE);
    EXPECT_NE(loads[0].file.find("libhalcon_fixture.so"), std::string::npos);
    EXPECT_TRUE(loads[1].file.empty());
    EXPECT_NE(loads[1].error.find("libno_such_package.so"), std::string::npos);
    // The package's operators follow the runtime's own.
    EXPECT_EQ(hstandin::operator_count(), 4);
    // Operator 0 plus three from the package make four, so the package's operators are numbered 1
    // to 3 in the order they were registered.
    EXPECT_EQ(hstandin::operator_number("fixture_read"), 1);
    EXPECT_EQ(hstandin::operator_number("fixture_fail"), 3);
    EXPECT_EQ(hstandin::operator_number("nothing"), -1);
    EXPECT_FALSE(hstandin::is_xl_edition());
    // Each call in order, with its field and value.
    const auto log = hstandin::registration_log();
    ASSERT_EQ(log.size(), 18u);
    EXPECT_EQ(log[0].field, H_OPINFO_NAME);
    EXPECT_EQ(log[0].text, "fixture_read");
    EXPECT_EQ(log[3].field, H_OPINFO_CONTROL_IN);
    // The five control inputs are the ones read_values stores at positions 0 to 4.
    EXPECT_EQ(log[3].integer, 5);
    EXPECT_EQ(log[5].kind, hstandin::RegistrationCall::Kind::Function);
}

TEST(HalconRuntime, UnknownOperatorsAndPassedThroughFailures) {
    Hphandle call = nullptr;
    // 99 lies past the last operator and -1 is what a failed name lookup gives; both must be
    // refused without setting the call handle.
    EXPECT_EQ(HcPreCall(99, &call), H_ERR_UNKNOWN_OPERATOR);
    EXPECT_EQ(call, nullptr);
    EXPECT_EQ(HcPreCall(-1, &call), H_ERR_UNKNOWN_OPERATOR);
    // Failures pass through the output stores and a null call untouched.
    Hlong l = 17;
    double d = 1.5;
    char s[8] = "keep";
    Hobject o = 42;
    Htuple t = nullptr;
    // 2205 serves as a failure from an earlier step. Each store must return it unchanged and must
    // not look at the call, which is null here.
    EXPECT_EQ(HcStoreOCL(nullptr, 0, &l, 2205), 2205);
    EXPECT_EQ(HcStoreOCD(nullptr, 0, &d, 2205), 2205);
    EXPECT_EQ(HcStoreOCS(nullptr, 0, s, 2205), 2205);
    EXPECT_EQ(HcStoreOO(nullptr, 1, &o, 2205), 2205);
    EXPECT_EQ(HcStoreOCT(nullptr, 0, &t, 2205), 2205);
    EXPECT_EQ(HcPostCall(nullptr, 2205), 2205);
    EXPECT_EQ(l, 17);
    EXPECT_EQ(d, 1.5);
    EXPECT_STREQ(s, "keep");
    EXPECT_EQ(o, 42u);
    EXPECT_EQ(t, nullptr);
    // Parameter numbers the operator does not have.
    ASSERT_EQ(HcPreCall(op("fixture_fail"), &call), H_TRUE);
    // Control parameters count from 0 and object parameters from 1. This operator takes one
    // control input and no input object, so position 1 is wrong for both.
    EXPECT_EQ(HcStoreICL(call, 1, 0), H_ERR_WRONG_PARAMETER);
    EXPECT_EQ(HcStoreIO(call, 1, 0), H_ERR_WRONG_PARAMETER);
    // A prepared call may be ended without HcCall having run.
    EXPECT_EQ(HcPostCall(call, H_TRUE), H_TRUE);
}

TEST(HalconRuntime, ControlValuesAreCheckedByTypeMaskAndCount) {
    Htuple one_int = HtupleL(7);
    Htuple one_real = HtupleD(2.5);
    Htuple one_text = HtupleS("abcdefgh");
    Htuple two = HtupleL(1);
    HtupleAppendS(two, "x");
    // One row for read_values: the tuple and limits to pass, then the expected result and count,
    // with -1 where the call must fail before any output is stored.
    struct Case {
        const char* what;
        Htuple values;
        Hlong mask, min, max, memory;
        Herror result;
        Hlong count;
    };
    // The two-value tuple separates the checks: with H_ANY_PAR and at most 1 value it fails on
    // count, with H_INT_PAR and room for 2 it fails on the type of "x".
    const Case cases[] = {
        {"integer as integer", one_int, H_INT_PAR, 1, 1, 0, H_TRUE, 1},
        {"real as integer", one_real, H_INT_PAR, 1, 1, 0, H_ERR_WRONG_CONTROL_TYPE, -1},
        {"real as real", one_real, H_REAL_PAR, 1, 1, 0, H_TRUE, 1},
        {"text as real", one_text, H_REAL_PAR, 1, 1, 0, H_ERR_WRONG_CONTROL_TYPE, -1},
        {"text as any", one_text, H_ANY_PAR, 1, 1, 0, H_TRUE, 1},
        {"mixed as any", two, H_ANY_PAR, 1, 2, 0, H_TRUE, 2},
        {"mixed, one allowed", two, H_ANY_PAR, 1, 1, 0, H_ERR_WRONG_CONTROL_COUNT, -1},
        {"mixed as integers", two, H_INT_PAR, 1, 2, 0, H_ERR_WRONG_CONTROL_TYPE, -1},
        {"none where one is needed", nullptr, H_ANY_PAR, 1, 1, 0, H_ERR_WRONG_CONTROL_COUNT, -1},
    };
    for (const Case& c : cases) {
        ReadResult r = read_values(c.values, c.mask, c.min, c.max, c.memory);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        if (r.result == H_TRUE) {
            EXPECT_EQ(HtupleLength(r.values), c.count) << c.what;
        }
        // Also reached after the failing cases, where values is still null.
        HtupleDestroy(r.values);
    }
    // Strings are cut to the string memory the operator reserved.
    ReadResult cut = read_values(one_text, H_STRING_PAR, 1, 1, 5);
    // Five bytes of string memory hold four characters and the terminating zero, so "abcdefgh"
    // comes back as "abcd".
    ASSERT_EQ(cut.result, H_TRUE);
    EXPECT_STREQ(HtupleGetS(cut.values, 0), "abcd");
    HtupleDestroy(cut.values);
    // A string memory of 0 sets no limit, so the whole text returns.
    ReadResult whole = read_values(one_text, H_STRING_PAR, 1, 1, 0);
    EXPECT_STREQ(HtupleGetS(whole.values, 0), "abcdefgh");
    HtupleDestroy(whole.values);
    for (Htuple t : {one_int, one_real, one_text, two})
        HtupleDestroy(t);
}

TEST(HalconRuntime, PlainTextOutputsAreCutToTheStringSize) {
    const std::string text(2000, 'q');
    Htuple values = HtupleS(text.c_str());
    Hphandle call = nullptr;
    ASSERT_EQ(HcPreCall(op("fixture_read"), &call), H_TRUE);
    HcStoreICT(call, 0, values);
    HcStoreICL(call, 1, H_STRING_PAR);
    HcStoreICL(call, 2, 1);
    HcStoreICL(call, 3, 1);
    HcStoreICL(call, 4, 0);
    // The 16 extra bytes are a guard area: a store that writes past HC_STRING_SIZE overwrites a
    // '#'.
    std::vector<char> out(HC_STRING_SIZE + 16, '#');
    Herror r = HcCall(call);
    r = HcStoreOCS(call, 0, out.data(), r);
    EXPECT_EQ(HcPostCall(call, r), H_TRUE);
    // One byte of the size goes to the terminating zero, so the 2000 characters are cut to
    // HC_STRING_SIZE - 1.
    EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(HC_STRING_SIZE - 1));
    EXPECT_EQ(out[HC_STRING_SIZE], '#');
    HtupleDestroy(values);
}

TEST(HalconRuntime, AnOperatorThatDoesNotSucceedHasNoOutputs) {
    // The operator returns the code it is given, so one loop covers a plain false, an error number
    // and success.
    for (Herror code : {H_FALSE, 9001, H_TRUE}) {
        Hphandle call = nullptr;
        ASSERT_EQ(HcPreCall(op("fixture_fail"), &call), H_TRUE);
        HcStoreICL(call, 0, code);
        Hobject region = 0;
        Hlong value = -1;
        Herror r = HcCall(call);
        EXPECT_EQ(r, code);
        // The outputs of a failed call are gone, also for a store that ignores the answer.
        if (code != H_TRUE) {
            // Passing H_TRUE instead of r makes the store really look for the output; with r it
            // would only hand the failure on.
            EXPECT_EQ(HcStoreOCL(call, 0, &value, H_TRUE), H_ERR_WRONG_CONTROL_COUNT);
        }
        r = HcStoreOO(call, 1, &region, r);
        r = HcStoreOCL(call, 0, &value, r);
        EXPECT_EQ(HcPostCall(call, r), code);
        EXPECT_EQ(region != 0, code == H_TRUE);
        EXPECT_EQ(value, code == H_TRUE ? 5 : -1);
        // After a failure region is still 0, which counts as no objects.
        EXPECT_EQ(HdbCount(region), code == H_TRUE ? 1 : 0);
        HdbClear(region);
    }
    EXPECT_EQ(hstandin::last_error_text(), "fixture text 2");
}

// Runs fixture_threshold on the image and returns the region's runs. Expectations here do not stop
// the helper, so a failed call shows up in the calling test as well.
std::vector<Hrun> threshold(Hobject image, double min, double max) {
    Hphandle call = nullptr;
    EXPECT_EQ(HcPreCall(op("fixture_threshold"), &call), H_TRUE);
    HcStoreIO(call, 1, image);
    HcStoreICD(call, 0, min);
    HcStoreICD(call, 1, max);
    Hobject out = 0;
    Herror r = HcCall(call);
    r = HcStoreOO(call, 1, &out, r);
    EXPECT_EQ(HcPostCall(call, r), H_TRUE);
    const Hrun* runs = nullptr;
    Hlong count = 0;
    EXPECT_EQ(HdbGetDomain(out, 1, &runs, &count), H_TRUE);
    // The runs are copied before the region is cleared, so the result does not depend on the
    // database still holding it.
    std::vector<Hrun> result(runs, runs + count);
    HdbClear(out);
    return result;
}

TEST(HalconRuntime, ThresholdKeepsExactlyThePixelsInTheRange) {
    // Two rows of 40 so that whole blocks and the rest are both scanned.
    std::vector<float> pixels(80, 500.0f);
    pixels[0] = 0.0f;                              // below
    pixels[17] = 1009.0f;                          // at the limit: in
    // The next float above the limit must stay out, which a comparison with any rounding or
    // tolerance would miss.
    pixels[18] = std::nextafter(1009.0f, 2000.0f); // just above: out
    pixels[39] = 1.0f;                             // at the lower limit: in
    for (int c = 40; c < 60; ++c)
        pixels[c] = 0.5f;
    Hobject image = 0;
    ASSERT_EQ(HdbGenImage(&image, H_IMAGE_REAL, 40, 2, pixels.data()), H_TRUE);
    // Row 0 loses column 0 (too low) and column 18 (too high), leaving 1..17 and 19..39. In row 1
    // pixels 40 to 59 are 0.5, so only columns 20..39 remain.
    const std::vector<Hrun> expected = {{0, 1, 17}, {0, 19, 39}, {1, 20, 39}};
    EXPECT_EQ(threshold(image, 1.0, 1009.0), expected);
    EXPECT_TRUE(threshold(image, 2000.0, 3000.0).empty());
    HdbClear(image);

    std::vector<uint8_t> bytes = {0, 5, 5, 0, 9, 5};
    ASSERT_EQ(HdbGenImage(&image, H_IMAGE_BYTE, 3, 2, bytes.data()), H_TRUE);
    // Row 0 is 0, 5, 5 and keeps columns 1..2; row 1 is 0, 9, 5, where 9 exceeds 6, and keeps
    // column 2 alone.
    const std::vector<Hrun> byte_runs = {{0, 1, 2}, {1, 2, 2}};
    EXPECT_EQ(threshold(image, 1.0, 6.0), byte_runs);
    HdbClear(image);
}

TEST(HalconRuntime, DatabaseHandlesShareObjectsUntilTheLastIsCleared) {
    // Compared with the count at the end, so that entries already there do not matter.
    const Hlong base = hstandin::memory_counts().entries;
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    Hobject a = 0, b = 0, both = 0, copy = 0;
    ASSERT_EQ(HdbGenImage(&a, H_IMAGE_BYTE, 3, 2, pixels), H_TRUE);
    ASSERT_EQ(HdbGenImage(&b, H_IMAGE_UINT2, 2, 2, nullptr), H_TRUE);
    // Added before the concatenation, so object 1 of both has two channels while object 2 keeps
    // its single one.
    ASSERT_EQ(HdbAddChannel(a, pixels), H_TRUE);
    ASSERT_EQ(HdbConcat(a, b, &both), H_TRUE);
    ASSERT_EQ(HdbCopyHandle(both, &copy), H_TRUE);
    EXPECT_EQ(HdbCount(both), 2);
    int32_t channels = 0;
    EXPECT_EQ(HdbChannels(both, 1, &channels), H_TRUE);
    EXPECT_EQ(channels, 2);
    Himage image;
    ASSERT_EQ(HdbGetImage(both, 1, 2, &image), H_TRUE);
    EXPECT_EQ(image.kind, H_IMAGE_BYTE);
    // Index 5 is the last of the 3 x 2 pixels, which shows that the whole image was copied in.
    EXPECT_EQ(image.pixel.b[5], 6);
    ASSERT_EQ(HdbGetImage(both, 2, 1, &image), H_TRUE);
    EXPECT_EQ(image.kind, H_IMAGE_UINT2);
    // An image made without pixel data starts out as zeros.
    EXPECT_EQ(image.pixel.u2[3], 0);
    // Objects and channels both count from 1: object 2 has no second channel, and there is no
    // object 3.
    EXPECT_EQ(HdbGetImage(both, 2, 2, &image), H_ERR_MISSING_CHANNEL);
    EXPECT_EQ(HdbGetImage(both, 3, 1, &image), H_ERR_BAD_KEY);
    const Hrun* runs = nullptr;
    Hlong count = 0;
    ASSERT_EQ(HdbGetDomain(a, 1, &runs, &count), H_TRUE);
    // A new image's domain is the full image, one run per row: row 1 spans columns 0..2.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(runs[1].row, 1);
    EXPECT_EQ(runs[1].ce, 2);
    // The refused size must leave the handle in a alone, since a is cleared successfully below.
    EXPECT_EQ(HdbGenImage(&a, H_IMAGE_BYTE, 0, 2, nullptr), H_ERR_WRONG_IMAGE_SIZE);

    for (Hobject h : {a, b, both})
        EXPECT_EQ(HdbClear(h), H_TRUE);
    EXPECT_EQ(HdbCount(copy), 2); // still alive through the copy
    EXPECT_EQ(HdbClear(copy), H_TRUE);
    EXPECT_EQ(hstandin::memory_counts().entries, base);
    // A cleared handle is refused, while handle 0 simply counts as empty.
    EXPECT_EQ(HdbClear(copy), H_ERR_BAD_KEY);
    EXPECT_EQ(HdbCount(0), 0);
}

TEST(HalconRuntime, TuplesHoldTypedValues) {
    Htuple t = HtupleCreate();
    HtupleAppendL(t, -4);
    HtupleAppendD(t, 0.25);
    HtupleAppendS(t, "x");
    EXPECT_EQ(HtupleLength(t), 3);
    EXPECT_EQ(HtupleType(t, 0), H_INT_PAR);
    EXPECT_EQ(HtupleType(t, 1), H_REAL_PAR);
    EXPECT_EQ(HtupleType(t, 2), H_STRING_PAR);
    EXPECT_EQ(HtupleType(t, 3), 0);
    EXPECT_EQ(HtupleGetL(t, 0), -4);
    // 0.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(HtupleGetD(t, 1), 0.25);
    EXPECT_STREQ(HtupleGetS(t, 2), "x");
    EXPECT_EQ(HtupleGetL(t, 1), 0);
    // An index past the end gives an empty string, not null, and type 0 above.
    EXPECT_STREQ(HtupleGetS(t, 9), "");
    HtupleDestroy(t);
    EXPECT_EQ(HtupleLength(nullptr), 0);
}

} // namespace
