// arcuv kit: the planar vector operations every export is written with.
//
// Each one fixes the order and precision of its arithmetic. Record results go through
// an output pointer; each member depends only on the same members of the inputs, so
// out may be one of the inputs.
#pragma once

#include "kit/elem.hpp"
#include "kit/records.hpp"

namespace arcuv {

inline void f2Add(const f2* a, const f2* b, f2* out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
}

inline void f2Sub(const f2* a, const f2* b, f2* out) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
}

inline void f2Scale(const f2* v, float s, f2* out) {
    out->x = v->x * s;
    out->y = v->y * s;
}

inline void f3Sub(const f3* a, const f3* b, f3* out) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
}

inline float fDist2(const f2* a, const f2* b) {
    return fsqrt(sq(a->x - b->x) + sq(a->y - b->y));
}

inline float fDist3(const f3* a, const f3* b) {
    f3 d;
    f3Sub(a, b, &d);
    return fsqrt((sq(d.x) + sq(d.y)) + sq(d.z));
}

// Direction of (x, y) from +x towards +y, in [0, 2 * ARC_PI]. The lower half-plane is
// folded with ARC_PI rather than pi, so the angle steps back by about 5e-6 where a
// direction crosses the negative x axis downwards. y = -0 counts as the upper half.
// The zero vector, or one whose squares both underflow, gives NaN.
inline float fPolarAngle(float x, float y) {
    float r = fsqrt(sq(x) + sq(y));
    float c = facos(x / r);
    if (y >= 0.0f) return c;
    double cd = static_cast<double>(c);
    return static_cast<float>(cd + (ARC_PI - cd) * 2.0);
}

// Difference of the two polar angles, not the smaller angle between the directions.
inline float fAngleBetween(const f2* a, const f2* b) {
    return fabsv(fPolarAngle(a->x, a->y) - fPolarAngle(b->x, b->y));
}

// Projection of b onto the line of a, through the polar angles (so it carries the small
// ARC_PI error when exactly one vector lies below the x axis). A zero a gives NaN.
// A zero b (both members +-0) projects to the zero vector; without that case its NaN
// polar angle would poison the result.
inline void f2Project(const f2* a, const f2* b, f2* out) {
    float la = fsqrt(sq(a->x) + sq(a->y));
    if (b->x == 0.0f && b->y == 0.0f) {
        float z = 0.0f / la;  // 0 for any non-zero a, NaN for a zero or NaN a
        out->x = z;
        out->y = z;
        return;
    }
    float t = fAngleBetween(a, b);
    float lb = fsqrt(sq(b->x) + sq(b->y));
    float k = (lb * fcos(t)) / la;
    out->x = a->x * k;
    out->y = a->y * k;
}

}  // namespace arcuv
