// arcuv kit: the elementary functions, one definition per build.
//
// The 64-bit builds call the single-precision routines of the C library. The 32-bit
// builds evaluate acos, cos and sin in double and round once to single, which is how
// those binaries have always computed them; the two builds may differ in their last
// place. Square root is the single-precision instruction in every build: the double
// square root of a float, rounded to float, is the same value bit for bit.
#pragma once

#include <math.h>
#include <stdint.h>

namespace arcuv {

#if UINTPTR_MAX > 0xFFFFFFFFu
inline float facos(float x) { return acosf(x); }
inline float fcos(float x) { return cosf(x); }
inline float fsin(float x) { return sinf(x); }
#else
inline float facos(float x) { return static_cast<float>(acos(static_cast<double>(x))); }
inline float fcos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float fsin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
#endif

inline float fsqrt(float x) { return sqrtf(x); }

inline float fabsv(float x) { return fabsf(x); }

// The library squares by one single-precision product, never through pow.
inline float sq(float t) { return t * t; }

}  // namespace arcuv
