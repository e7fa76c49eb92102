// arcuv arc: the point on a circle, and the direction of three points about a centre.
#include "exports/export.hpp"
#include "kit/vec.hpp"

using namespace arcuv;

ARCUV_EXPORT void ΔΔ知弧求点给f2四真(float angle, float radius, const f2* centre, f2* out) {
    // Always written: a zero offset (angle 0, radius 0) is an ordinary point.
    f2 offset = {radius * fcos(angle), radius * fsin(angle)};
    f2Add(&offset, centre, out);
}

ARCUV_EXPORT arcuv_bool bΔΔ检测总弧是否顺时针(const f2* a, const f2* b, const f2* c,
                                              const f2* centre) {
    f2 va, vb, vc;
    f2Sub(a, centre, &va);
    f2Sub(b, centre, &vb);
    f2Sub(c, centre, &vc);
    float A = fPolarAngle(va.x, va.y), B = fPolarAngle(vb.x, vb.y), C = fPolarAngle(vc.x, vc.y);
    // Strict IEEE comparisons: equal angles, and a NaN angle (a point on the centre),
    // give false.
    return (A < B && B < C) || (B < C && C < A) || (C < A && A < B) ? 1 : 0;
}
