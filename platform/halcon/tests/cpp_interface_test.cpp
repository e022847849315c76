// The C++ calling side of the XL edition: exceptions for every answer but success, objects that
// share their database entries, typed tuples.
#include "halcon/HalconCpp.h"
#include "halcon/standin.h"

#include <gtest/gtest.h>

namespace {

using HalconCpp::HObject;
using HalconCpp::HOperatorException;
using HalconCpp::HTuple;

// Runs operator 0 first, because its pre-call loads the packages; before that, the table has no
// fixture_fail and the lookup would give -1. Later calls repeat the steps without loading again.
Hlong fail_op() {
    HalconAPI::Hphandle call = nullptr;
    HalconAPI::PreCall(0, &call);
    HalconAPI::CallProcedure(call);
    HalconAPI::PostCall(call, H_TRUE);
    return hstandin::operator_number("fixture_fail");
}

// fixture_fail(code) through the C++ steps.
void call_fail(Herror code, HObject* region, HTuple* value) {
    HalconAPI::Hphandle call = nullptr;
    HalconAPI::PreCall(fail_op(), &call);
    // Control parameters count from 0 on this side and from 1 in the package, so this 0 is what
    // fixture_fail reads as parameter 1. Iconic outputs count from 1 on both sides.
    HalconAPI::Store(call, 0, HTuple(static_cast<Hlong>(code)));
    HalconAPI::InitOutp(call, 1, region);
    HalconAPI::InitOutp(call, 0, value);
    HalconAPI::CallProcedure(call);
    HalconAPI::Load(call, 1, region);
    HalconAPI::Load(call, 0, value);
    HalconAPI::PostCall(call, H_TRUE);
}

TEST(HalconCpp, EveryAnswerButSuccessIsThrownWithTheOperatorAndCode) {
    EXPECT_TRUE(hstandin::is_xl_edition());
    HObject region;
    HTuple value;
    // The successful call comes first so that both outputs hold something; only then do the checks
    // for empty outputs after a failure mean anything. The 5 is the value fixture_fail writes.
    call_fail(H_TRUE, &region, &value);
    EXPECT_EQ(region.CountObj(), 1);
    EXPECT_EQ(value.L(), 5);
    // H_FALSE is included because it too must throw, although it is not an error number like 9001.
    for (Herror code : {H_FALSE, 9001}) {
        try {
            call_fail(code, &region, &value);
            ADD_FAILURE() << "no exception for " << code;
        } catch (const HOperatorException& e) {
            EXPECT_EQ(e.ProcIndex(), fail_op());
            EXPECT_EQ(e.ErrorCode(), code);
            EXPECT_EQ(std::string(e.ErrorMessage()), "operator " + std::to_string(fail_op()) +
                                                         ": fixture text " + std::to_string(code));
        }
        // Outputs were emptied before the call.
        EXPECT_FALSE(region.IsInitialized());
        EXPECT_EQ(value.Length(), 0);
    }
    HalconAPI::Hphandle call = nullptr;
    try {
        // No operator has number 500, so the pre-call itself must throw and there is no call to
        // finish.
        HalconAPI::PreCall(500, &call);
        ADD_FAILURE();
    } catch (const HOperatorException& e) {
        EXPECT_EQ(e.ProcIndex(), 500);
        EXPECT_EQ(e.ErrorCode(), H_ERR_UNKNOWN_OPERATOR);
    }
    try {
        HOperatorException::Throw(6, 2205);
    } catch (const HOperatorException& e) {
        EXPECT_EQ(e.ProcIndex(), 6);
        EXPECT_EQ(e.ErrorCode(), 2205);
    }
    // The calls left nothing behind.
    EXPECT_EQ(hstandin::memory_counts().entries, 0);
}

TEST(HalconCpp, ObjectsShareTheirEntriesAndTuplesAreTyped) {
    // Compared again after the inner scope, so the check holds whatever entries existed before
    // this test.
    const Hlong base = hstandin::memory_counts().entries;
    {
        Hobject key = 0;
        ASSERT_EQ(HdbGenImage(&key, H_IMAGE_BYTE, 4, 4, nullptr), H_TRUE);
        // The object takes over the key's reference: the test never releases the key itself, yet
        // expects the count to return to `base`.
        HObject a(key);
        HObject b = a;
        HObject c;
        c = b;
        HObject d = std::move(c);
        EXPECT_FALSE(c.IsInitialized());
        // Drops only a's share. b still holds the entry, and so does d, which took over c's share
        // in the move.
        a.Clear();
        EXPECT_EQ(b.CountObj(), 1);
        EXPECT_EQ(d.Key(), key);
    }
    EXPECT_EQ(hstandin::memory_counts().entries, base);

    // Builds (3, 1.5, "text") at positions 0 to 2. Type answers 0 past the end, while L on the
    // real at 1 and S at 7 must throw.
    HTuple t(3);
    t.Append(HTuple(1.5)).Append(HTuple("text"));
    EXPECT_EQ(t.Length(), 3);
    EXPECT_EQ(t.Type(0), H_INT_PAR);
    EXPECT_EQ(t.L(0), 3);
    EXPECT_EQ(t.D(1), 1.5);
    EXPECT_EQ(t.S(2), "text");
    EXPECT_EQ(t.Type(3), 0);
    EXPECT_THROW(t.L(1), HalconCpp::HException);
    EXPECT_THROW(t.S(7), HalconCpp::HException);
}

} // namespace
