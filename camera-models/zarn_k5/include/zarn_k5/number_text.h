#pragma once
// Locale-free reading of decimal numbers: the decimal separator is always '.', whatever the
// process's C locale. Pure functions, safe on any thread (they set errno of the calling thread).
namespace zarn {

// [white space][+|-]digits[.digits][(e|E)[+|-]digits], also ".5" and "5."; the end of what was
// read goes to `end` when given. No digit at all: 0 with errno ERANGE, `end` left alone. A result
// too large is +-HUGE_VAL, one too small +-0 or a denormal, both with errno ERANGE and the sign
// kept; errno is left alone otherwise.
double strtod_noloc(const char* text, char** end);
double atof_noloc(const char* text);

} // namespace zarn
