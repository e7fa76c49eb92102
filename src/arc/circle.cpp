// arcuv arc: the circle through three points.
#include "exports/export.hpp"
#include "kit/vec.hpp"

using namespace arcuv;

ARCUV_EXPORT arcuv_bool bΔΔ求圆心与半径坐标给f3四(const f2* p1, const f2* p2, const f2* p3,
                                                 f3* out) {
    const float a = p1->x, b = p1->y, c = p2->x, d = p2->y, e = p3->x, f = p3->y;
    if (b == d && d == f) return 0;
    // The collinearity test compares inverse slopes du/dv, so it is loose for steep
    // chords. When exactly one chord is horizontal there is no slope to compare; the
    // points are then collinear only if two coincide, which the finiteness check below
    // refuses, so the closed form is used directly.
    if (b != d && d != f) {
        float g = (c - a) / (d - b);
        float h = (e - c) / (f - d);
        double diff = static_cast<double>(fabsv(g - h));
        if (diff >= 0.0 && diff < SLOPE_EPS) return 0;
    }
    // The two perpendicular bisectors, solved in single precision in this order. den is
    // the negative of the usual determinant; both numerators share the sign change.
    float A = 2.0f * (c - a), B = 2.0f * (d - b), S1 = ((c * c + d * d) - a * a) - b * b;
    float C = 2.0f * (e - c), D = 2.0f * (f - d), S2 = ((e * e + f * f) - c * c) - d * d;
    float den = B * C - D * A;
    float cx = (B * S2 - D * S1) / den;
    float cy = (C * S1 - A * S2) / den;
    float radius = fsqrt(sq(cx - a) + sq(cy - b));
    // True means out holds a circle: never report NaN or infinite members. This also
    // refuses den = 0 (coincident points), whose centre is infinite or NaN.
    if (!isfinite(cx) || !isfinite(cy) || !isfinite(radius)) return 0;
    out->x = cx;
    out->y = cy;
    out->z = radius;
    return 1;
}
