// Locale-free decimal numbers. The digits are gathered into a 64-bit integer (at most 19
// significant ones; further integer digits only raise the exponent, further fraction digits are
// dropped), so a long number neither overflows the accumulator nor loses its exponent; the power
// of ten comes from repeated squaring.
#include "zarn_k5/number_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace zarn {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// 10^n for 0 <= n, by squaring: the factors 10, 100, 10^4, ... of the set bits of n.
double power_of_ten(int n) {
    double result = 1.0, factor = 10.0;
    for (; n > 0; n >>= 1) {
        if (n & 1)
            result *= factor;
        factor *= factor;
    }
    return result;
}

// mantissa x 10^exponent, through two steps where one power alone would leave the double range.
double scale(double mantissa, int exponent) {
    constexpr int kStep = 300;
    if (exponent >= 0) {
        if (exponent > kStep)
            return mantissa * power_of_ten(kStep) * power_of_ten(exponent - kStep);
        return mantissa * power_of_ten(exponent);
    }
    if (-exponent > kStep)
        return mantissa / power_of_ten(kStep) / power_of_ten(-exponent - kStep);
    return mantissa / power_of_ten(-exponent);
}

} // namespace

double strtod_noloc(const char* text, char** end) {
    constexpr int kSignificant = 19;
    // Beyond this the result is 0 or infinite whatever the digits; it also keeps the exponent's
    // sum far from the int range.
    constexpr int kExponentLimit = 100000;
    const char* p = text;
    while (is_space(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t digits = 0;
    int significant = 0, exponent = 0;
    bool any = false;
    // A digit of the integer part (fraction false) or of the fraction.
    const auto take = [&](char c, bool fraction) {
        any = true;
        if (significant < kSignificant) {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            if (digits != 0)
                ++significant;
            if (fraction && exponent > -kExponentLimit)
                --exponent;
        } else if (!fraction && exponent < kExponentLimit) {
            ++exponent;
        }
    };
    for (; is_digit(*p); ++p)
        take(*p, false);
    if (*p == '.')
        for (++p; is_digit(*p); ++p)
            take(*p, true);
    if (!any) {
        errno = ERANGE;
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool minus = false;
        if (*q == '+' || *q == '-')
            minus = *q++ == '-';
        if (is_digit(*q)) {
            int written = 0;
            for (; is_digit(*q); ++q)
                if (written < kExponentLimit)
                    written = written * 10 + (*q - '0');
            exponent += minus ? -written : written;
            p = q;
        }
    }
    if (end)
        *end = const_cast<char*>(p);
    double value = static_cast<double>(digits);
    if (digits != 0) {
        if (exponent > kExponentLimit / 2)
            value = HUGE_VAL;
        else if (exponent < -kExponentLimit / 2)
            value = 0.0;
        else
            value = scale(value, exponent);
        if (std::isinf(value)) {
            value = HUGE_VAL;
            errno = ERANGE;
        } else if (value < DBL_MIN) {
            errno = ERANGE;
        }
    }
    return negative ? -value : value;
}

double atof_noloc(const char* text) {
    return strtod_noloc(text, nullptr);
}

} // namespace zarn
