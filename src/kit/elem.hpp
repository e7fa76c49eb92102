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

#if defined(_WIN32)
// The Windows C runtime computes acos, cos and sin on the x87 stack, so its results follow
// the calling thread's x87 precision, and Windows starts every new thread at 53 bits while
// a mingw-built main thread runs at 64. So that every thread gets the same bits, each call
// runs under one fixed control word (64-bit precision, round to nearest, all exceptions
// masked) and the caller's is put back.
inline unsigned short x87Fix() {
    unsigned short saved;
    const unsigned short fixed = 0x037F;
    __asm__ volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved) : "m"(fixed) : "memory");
    return saved;
}
inline void x87Restore(unsigned short saved) { __asm__ volatile("fldcw %0" : : "m"(saved) : "memory"); }
#define ARCUV_ELEMENTARY(expr)            \
    unsigned short saved_ = x87Fix();     \
    float r_ = (expr);                    \
    x87Restore(saved_);                   \
    return r_
#else
#define ARCUV_ELEMENTARY(expr) return (expr)
#endif

// WebAssembly computes as the 64-bit builds do: its C library's float routines.
#if UINTPTR_MAX > 0xFFFFFFFFu || defined(__wasm__)
inline float facos(float x) { ARCUV_ELEMENTARY(acosf(x)); }
inline float fcos(float x) { ARCUV_ELEMENTARY(cosf(x)); }
inline float fsin(float x) { ARCUV_ELEMENTARY(sinf(x)); }
#else
inline float facos(float x) { ARCUV_ELEMENTARY(static_cast<float>(acos(static_cast<double>(x)))); }
inline float fcos(float x) { ARCUV_ELEMENTARY(static_cast<float>(cos(static_cast<double>(x)))); }
inline float fsin(float x) { ARCUV_ELEMENTARY(static_cast<float>(sin(static_cast<double>(x)))); }
#endif
#undef ARCUV_ELEMENTARY

inline float fsqrt(float x) { return sqrtf(x); }

inline float fabsv(float x) { return fabsf(x); }

// The library squares by one single-precision product, never through pow.
inline float sq(float t) { return t * t; }

}  // namespace arcuv
