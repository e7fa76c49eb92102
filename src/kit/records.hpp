// arcuv kit: the point records that cross the library boundary, and the constants.
#pragma once

#include "arcuv.h"

namespace arcuv {

// The records are the public ones, so every export definition matches its prototype.
using f2 = arcuv_f2;
using f3 = arcuv_f3;

static_assert(sizeof(f2) == 8, "f2 must be 8 bytes");
static_assert(sizeof(f3) == 12, "f3 must be 12 bytes");

// The library's literal constants, not the mathematical ones: every documented result
// depends on these exact doubles (6.2831 is not 2 * 3.14159).
constexpr double ARC_PI = 3.14159;
constexpr double ARC_2PI = 6.2831;
constexpr double ARC_4PI = 12.5662;
constexpr double SLOPE_EPS = 0.002;

}  // namespace arcuv
