// The locale-free number reader against the C library's in the "C" locale, and under a locale
// whose decimal separator is a comma.
#include "zarn_k5/number_text.h"

#include "comma_locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Compares the number reader with std::strtod by value, characters consumed and errno, gathered in
// one record for either reader. The remaining tests state their expected results outright, where
// the two readers differ or where the C library would follow the locale. Both wrappers clear errno
// first, since a successful read need not reset it.
struct Read {
    double value;
    long end;
    int err;
};

Read ours(const char* text) {
    // Starts at the text because strtod_noloc leaves the end pointer alone when it finds no
    // digits; the count is then 0, as with the C library.
    char* end = const_cast<char*>(text);
    errno = 0;
    const double v = zarn::strtod_noloc(text, &end);
    return {v, static_cast<long>(end - text), errno};
}

Read theirs(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    return {v, static_cast<long>(end - text), errno};
}

TEST(NumberText, ReadsAsTheCLibraryDoesInTheCLocale) {
    const std::string digits400(400, '7');
    // Stands for 5e-400, below the smallest denormal double of about 4.9e-324.
    const std::string fraction400 = "0." + std::string(399, '0') + "5";
    const std::string long_fraction = "1." + std::string(400, '3');
    // An exponent mark without digits is not part of the number: "1e+" and "3.25e-x" must end
    // before the e.
    const char* texts[] = {"0",
                           "1.5",
                           "  -2.25xyz",
                           "+7",
                           ".5",
                           "5.",
                           "1e3",
                           "1E-3",
                           "2.5e+2",
                           "1e",
                           "1e+",
                           "3.25e-x",
                           "\t\n 42",
                           "-0",
                           "123456789012345678",
                           "1e308",
                           "1e-300",
                           "0.000125",
                           "6.02214076e23",
                           digits400.c_str(),
                           long_fraction.c_str()};
    for (const char* t : texts) {
        const Read a = ours(t), b = theirs(t);
        EXPECT_EQ(a.end, b.end) << t;
        EXPECT_EQ(a.err, b.err) << t;
        // Needed for "-0", as 0.0 and -0.0 compare equal.
        EXPECT_EQ(std::signbit(a.value), std::signbit(b.value)) << t;
        // Infinities are compared directly, because their difference in EXPECT_NEAR would be NaN.
        if (std::isinf(b.value))
            EXPECT_EQ(a.value, b.value) << t;
        else
            EXPECT_NEAR(a.value, b.value, std::abs(b.value) * 1e-14) << t;
    }
    // Far below the range: zero, or the nearest denormal, with ERANGE, as the C library reads it.
    const Read tiny = ours(fraction400.c_str());
    EXPECT_EQ(tiny.value, 0.0);
    EXPECT_EQ(tiny.err, ERANGE);
    EXPECT_EQ(tiny.end, static_cast<long>(fraction400.size()));
}

// The exponents of eleven digits exceed 32 bits, so a reader that let its exponent wrap would fail
// here.
TEST(NumberText, RangeErrorsKeepTheSign) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL},       {"1e-400", 0.0},
                 {"-1e-400", -0.0},   {"1e99999999999", HUGE_VAL}, {"-1e-99999999999", -0.0}};
    for (const auto& c : cases) {
        const Read r = ours(c.text);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << c.text;
        EXPECT_EQ(r.err, ERANGE) << c.text;
    }
}

TEST(NumberText, NoDigitsGiveZeroAndLeaveTheEnd) {
    for (const char* t : {"", "+", "-", ".", "e5", " x"}) {
        char* end = nullptr;
        errno = 0;
        EXPECT_EQ(zarn::strtod_noloc(t, &end), 0.0) << t;
        // Here the reader departs from std::strtod, which would set the end to the start of the
        // text.
        EXPECT_EQ(end, nullptr) << t;
        EXPECT_EQ(errno, ERANGE) << t;
    }
    EXPECT_EQ(zarn::atof_noloc("2.5"), 2.5);
}

TEST(NumberText, TheDecimalPointWhateverTheLocale) {
    zarn_testing::CommaLocale german;
    ASSERT_TRUE(german.active()) << "localedef could not make the German locale";
    EXPECT_EQ(zarn::atof_noloc("1.5"), 1.5);
    char* end = nullptr;
    // Under this locale std::strtod would read 2.5; the locale-free reader has to stop at the
    // comma.
    EXPECT_EQ(zarn::strtod_noloc("2,5", &end), 2.0);
    EXPECT_EQ(*end, ',');
}

} // namespace
