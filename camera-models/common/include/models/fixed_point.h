#pragma once
// The number formats of the cameras' gain and temperature registers: fixed point with I integer
// and F fraction bits (value = raw / 2^F), and the 16-bit temperature word with 1/16 degree in
// its upper twelve bits. Pure functions, safe on any thread.
#include "camera/device_access.h"

#include <cstdint>

// out := the raw register value as a float; 0, or -997 when I + F exceeds 32 bits.
StatusCode fixPoint2Float(int integer_bits, int fraction_bits, int32_t raw, float* out);
// out := x in the format, the fraction truncated; 0, or -997 when I + F exceeds 32 bits or the
// integer part of x does not fit I bits (x = 16.0 in 4.12). x must be a finite number.
StatusCode Float2fixPoint(int integer_bits, int fraction_bits, float x, int32_t* out);
// A temperature word (the low 16 bits of raw) in degrees.
float TempFixPoint2Float(int32_t raw);
