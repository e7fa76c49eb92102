// arcuv arc: the angle at a vertex, and stepping an angle by an arc.
#include "exports/export.hpp"
#include "kit/vec.hpp"

using namespace arcuv;

ARCUV_EXPORT float fΔΔ知三点求对角弧(const f2* p1, const f2* p2, const f2* vertex) {
    float d13 = fDist2(p1, vertex);
    float d23 = fDist2(p2, vertex);
    float d12 = fDist2(p1, p2);
    float q = ((d13 * d13 + d23 * d23) - d12 * d12) / ((2.0f * d13) * d23);
    // Rounding pushes q just past +-1 for nearly collinear points; that is still an
    // angle of 0 or pi, not NaN. A NaN or infinite q (vertex on p1 or p2) stays NaN.
    if (isfinite(q)) q = q > 1.0f ? 1.0f : (q < -1.0f ? -1.0f : q);
    return facos(q);
}

// Only the flag's low byte counts: on WebAssembly it arrives as a whole i32 slot.
ARCUV_EXPORT float fΔΔ求加弧正真(const f2* p, const f2* centre, float arc, arcuv_flag positive_slot) {
    const bool positive = (positive_slot & 0xFFu) != 0;
    f2 v;
    f2Sub(p, centre, &v);
    float t = fPolarAngle(v.x, v.y);
    float u = positive ? arc + t : t - arc;
    // The fold with the library's constants, in double: at least one ARC_2PI off, at
    // most one back, so negative values pass through negative.
    double ud = static_cast<double>(u);
    float r = static_cast<float>(ud > ARC_4PI ? ud - ARC_4PI : ud - ARC_2PI);
    if (r < 0.0f) r = static_cast<float>(static_cast<double>(r) + ARC_2PI);
    return r;
}
