// The registration of either edition, as the runtime logged it, against the operator table; the
// offset; the names the package file exports.
#include "VelzoraPackage/VelzoraPackage.h"
#include "expected_operators.h"
#include "halcon/standin.h"
#include "platform/dynload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hstandin::RegistrationCall;
using Kind = RegistrationCall::Kind;
using velzora_test::kExpected;

// The comparable part of a logged call. A sub of -1 means that the field has no sub-index. The
// function pointer is left out, because its address is not known beforehand.
struct Call {
    int32_t index, field, sub;
    Kind kind;
    Hlong integer;
    std::string text;
};

bool operator==(const Call& a, const Call& b) {
    return a.index == b.index && a.field == b.field && a.sub == b.sub && a.kind == b.kind &&
           a.integer == b.integer && a.text == b.text;
}

// Lets gtest print readable entries when the two lists differ.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "op " << c.index << " field " << c.field << "[" << c.sub
              << "] = " << (c.kind == Kind::Text ? c.text : std::to_string(c.integer));
}

// The calls each operator must make, in order.
std::vector<Call> expected_calls() {
    std::vector<Call> calls;
    for (int32_t i = 0; i < 15; ++i) {
        const auto& op = kExpected[i];
        auto integer = [&](int32_t field, Hlong value, int32_t sub = -1) {
            calls.push_back({i, field, sub, Kind::Integer, value, ""});
        };
        auto text = [&](int32_t field, const char* value, int32_t sub = -1) {
            calls.push_back({i, field, sub, Kind::Text, 0, value});
        };
        // Type strings come before the counts, and an operator without control parameters on one
        // side makes no call for that side. vz_close_port thus registers an input string and no
        // output string.
        if (*op.inTypes)
            text(7, op.inTypes, 0);
        if (*op.outTypes)
            text(7, op.outTypes, 1);
        integer(0, op.iconicIn);
        integer(1, op.iconicOut);
        integer(2, op.controlIn);
        integer(3, op.controlOut);
        text(4, op.name);
        text(5, op.cName);
        // Records only that a function is registered at this place in the order. Its address is
        // checked in the test, against the symbols of the package file.
        calls.push_back({i, 50, -1, Kind::Function, 0, ""});
        integer(51, 1);
        integer(8, i <= 2 ? 1 : 8);
        if (i == 0) {
            for (int32_t field : {25, 9, 18, 19})
                integer(field, 0);
        } else if (i <= 2) {
            integer(25, 0);
            integer(9, 32);
            integer(12, 1, 0);
            integer(10, 0, 0);
            integer(11, 0, 0);
        }
    }
    return calls;
}

// Returns void because the ASSERT macros need that. Exactly one package has to load, and with
// success.
void load() {
    const std::vector<hstandin::PackageLoad> loads = hstandin::load_packages();
    ASSERT_EQ(loads.size(), 1u);
    ASSERT_EQ(loads[0].result, H_TRUE) << loads[0].error;
}

TEST(VelzoraRegistration, LogEqualsTheOperatorTable) {
    // Must run before load(): a negative offset says that the package is not registered yet.
    EXPECT_LT(HVelzoraPackageGetOffset(), 0);
    load();
    const std::vector<RegistrationCall> log = hstandin::registration_log();
    std::vector<Call> made;
    for (const RegistrationCall& c : log) {
        EXPECT_EQ(c.package, 1);
        EXPECT_EQ(c.result, H_TRUE) << c.field;
        made.push_back({c.index, c.field, c.sub, c.kind, c.integer, c.text});
    }
    EXPECT_EQ(made, expected_calls());

    // Operator k is runtime operator offset + k, the runtime's own operator 0 coming first.
    const int32_t offset = HVelzoraPackageGetOffset();
    EXPECT_EQ(offset, 1);
    // Opens the package file by itself to look up its exports. Their addresses are compared with
    // the registered pointers, so this must resolve to the same copy that the runtime loaded.
    platform::dynload::Library package(VELZORA_PACKAGE_FILE);
    ASSERT_TRUE(package.is_loaded()) << platform::dynload::last_error();
    for (int32_t i = 0; i < 15; ++i) {
        // With an offset of 1, detect_laser_line is operator 1 and vz_get_version, at index 14, is
        // operator 15.
        EXPECT_EQ(hstandin::operator_number(kExpected[i].name), offset + i) << kExpected[i].name;
        const void* registered = nullptr;
        for (const RegistrationCall& c : log)
            if (c.index == i && c.field == 50)
                registered = c.function;
        ASSERT_NE(registered, nullptr);
        // The camera operators are exported as registered; the image operators not at all.
        EXPECT_EQ(package.symbol(kExpected[i].cName), kExpected[i].exported ? registered : nullptr)
            << kExpected[i].cName;
    }
    EXPECT_NE(package.symbol("HXPkgInit"), nullptr);
    EXPECT_NE(package.symbol("HVelzoraPackageGetOffset"), nullptr);
}

} // namespace
