// The literal model: the oracle of the differential tests, the fuzz targets and the
// stack and thread suites.
//
// Each export is written out step by step from its documented arithmetic, in plain
// scalar form, without the library's kit and without its optimisations: smoothing's
// search restarts at j = 1 for every point, so it is quadratic, as documented. The
// binaries are held against it bit for bit; its elementary functions follow the same
// per-build rule as the library (the float routines on 64-bit builds, double evaluated
// and rounded on 32-bit ones).
//
// Which side wins: the documented arithmetic. When the library and the model disagree,
// the library is wrong, unless the model itself departs from the literal steps; it does
// so only where a documented fault was mended ("Mended" below) or the documented steps
// leave a case open (said below too).
// Changing the model is changing the library's promise: it needs the same review.
#pragma once

#include <math.h>
#include <stdint.h>

#include "arcuv.h"

namespace model {

#if UINTPTR_MAX > 0xFFFFFFFFu || defined(__wasm__)
inline float macos(float x) { return acosf(x); }
inline float mcos(float x) { return cosf(x); }
inline float msin(float x) { return sinf(x); }
#else
inline float macos(float x) { return (float)acos((double)x); }
inline float mcos(float x) { return (float)cos((double)x); }
inline float msin(float x) { return (float)sin((double)x); }
#endif
inline float msqrt(float x) { return sqrtf(x); }

const double PI_ = 3.14159, TWO_PI_ = 6.2831, FOUR_PI_ = 12.5662, EPS_ = 0.002;

inline float polar(float x, float y) {
    float r = msqrt(x * x + y * y);
    float c = macos(x / r);
    if (y >= 0.0f) return c;
    return (float)((double)c + (PI_ - (double)c) * 2.0);
}

// Projection of (bx, by) onto the line of (ax, ay) through the two polar angles, the
// lengths and a cosine. Mended: a zero b projects to (0, 0) (the literal steps give NaN
// from its undefined angle); a zero a still gives NaN.
inline void project(float ax, float ay, float bx, float by, float* ox, float* oy) {
    float la = msqrt(ax * ax + ay * ay);
    if (bx == 0.0f && by == 0.0f) {
        *ox = *oy = 0.0f / la;
        return;
    }
    float t = fabsf(polar(ax, ay) - polar(bx, by));
    float lb = msqrt(bx * bx + by * by);
    float k = (lb * mcos(t)) / la;
    *ox = ax * k;
    *oy = ay * k;
}

// Arc-length UV smoothing: measure, blend even and 3D-proportional steps, search from
// j = 1 for every interior point, interpolate back from the segment's far end. Mended:
// n < 1 touches nothing; zero total 3D length gives even spacing (the literal steps give
// NaN targets); a zero-length chosen segment puts the point on its end (not 0 / 0); a
// target past the end uses the last segment, so every output is written.
inline void smooth(int32_t n, float weight, float* cum3d, const arcuv_f3* pos, float* seg2d,
                   float* cum2d, const arcuv_f2* uvIn, arcuv_f2* uvOut) {
    if (n < 1) return;
    float sum2 = 0, sum3 = 0;
    for (int32_t i = 1; i < n; i++) {
        float du = uvIn[i].x - uvIn[i - 1].x, dv = uvIn[i].y - uvIn[i - 1].y;
        float d2 = msqrt(du * du + dv * dv);
        seg2d[i] = d2;
        sum2 += d2;
        cum2d[i] = sum2;
        float tx = pos[i].x - pos[i - 1].x, ty = pos[i].y - pos[i - 1].y,
              tz = pos[i].z - pos[i - 1].z;
        float d3 = msqrt((tx * tx + ty * ty) + tz * tz);
        sum3 += d3;
        cum3d[i] = sum3;
    }
    float avg = cum2d[n - 1] / (float)(n - 1);
    float ratio = cum2d[n - 1] / cum3d[n - 1];
    float target = 0;
    for (int32_t i = 0; i < n; i++) {
        if (i == 0 || i == n - 1) {
            uvOut[i] = uvIn[i];
            continue;
        }
        float step;
        if (cum3d[n - 1] == 0.0f)
            step = avg;
        else
            step = avg + (((cum3d[i] - cum3d[i - 1]) * ratio) - avg) * weight;
        target += step;
        int32_t j = n - 1;
        for (int32_t k = 1; k <= n - 1; k++) {
            if (cum2d[k] - target >= 0.0f) {
                j = k;
                break;
            }
        }
        if (seg2d[j] == 0.0f) {
            uvOut[i] = uvIn[j];
            continue;
        }
        float frac = (cum2d[j] - target) / seg2d[j];
        float bx = (uvIn[j - 1].x - uvIn[j].x) * frac, by = (uvIn[j - 1].y - uvIn[j].y) * frac;
        uvOut[i].x = uvIn[j].x + bx;
        uvOut[i].y = uvIn[j].y + by;
    }
}

// The straight layouts' shared spacing rule from *s along (dx, dy); *s is read afresh for
// every point, which is what lets a point into the output. Mended: d = 0 or n = 1 writes
// *s into every element (the literal k = 0 / 0 gives NaN).
inline void spacing(int32_t n, float dx, float dy, float d, const arcuv_f2* s, arcuv_f2* out) {
    if (n <= 0) return;
    if (d == 0.0f || n == 1) {
        for (int32_t i = 0; i < n; i++) out[i] = *s;
        return;
    }
    float stepLen = d / (float)(n - 1);
    float k = stepLen / d;
    for (int32_t i = 0; i < n; i++) {
        float m = k * (float)i;
        out[i].x = dx * m + s->x;
        out[i].y = dy * m + s->y;
    }
}

// Straighten: n points evenly from a to b, by the spacing rule.
inline void straighten(int32_t n, const arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out) {
    float dx = b->x - a->x, dy = b->y - a->y;
    float ex = a->x - b->x, ey = a->y - b->y;
    spacing(n, dx, dy, msqrt(ex * ex + ey * ey), a, out);
}

// Auto-align: the axis by r = dy / dx (-1 <= r < 1 horizontal), a moved to the midline and
// written back, then the spacing rule.
inline void auto_align(int32_t n, arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out) {
    float dx = b->x - a->x, dy = b->y - a->y;
    float r = dy / dx, d;
    if (-1.0f <= r && r < 1.0f) {
        d = fabsf(dx);
        a->y = a->y + dy / 2.0f;
        dy = 0;
    } else {
        d = fabsf(dy);
        a->x = a->x + dx / 2.0f;
        dx = 0;
    }
    spacing(n, dx, dy, d, a, out);
}

// Parallel propagation: the perpendicular from ref to the chord, divided by steps and then
// multiplied by step, added to every point. Mended: n < 1 touches nothing; ref = pts[0]
// gives out = pts (through the mended projection).
inline void propagate(int32_t n, int32_t steps, int32_t step, const arcuv_f2* pts,
                      const arcuv_f2* ref, arcuv_f2* out) {
    if (n < 1) return;
    float cx = pts[n - 1].x - pts[0].x, cy = pts[n - 1].y - pts[0].y;
    float wx = ref->x - pts[0].x, wy = ref->y - pts[0].y;
    float px, py;
    project(cx, cy, wx, wy, &px, &py);
    float perpx = ref->x - (pts[0].x + px), perpy = ref->y - (pts[0].y + py);
    float ox = (perpx / (float)steps) * (float)step, oy = (perpy / (float)steps) * (float)step;
    for (int32_t i = 0; i < n; i++) {
        out[i].x = pts[i].x + ox;
        out[i].y = pts[i].y + oy;
    }
}

// Circle through three points: refuse one common v and inverse slopes closer than 0.002,
// then solve the two chord bisectors. With exactly one pair sharing v, where the literal
// steps leave the slope test undefined, the test is skipped and the real circle returned.
// Mended: a non-finite centre or radius (including den = 0) returns false, out untouched.
inline arcuv_bool circle(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* p3, arcuv_f3* out) {
    float a = p1->x, b = p1->y, c = p2->x, d = p2->y, e = p3->x, f = p3->y;
    if (b == d && d == f) return 0;
    if (b != d && d != f) {
        float g = (c - a) / (d - b), h = (e - c) / (f - d);
        double diff = (double)fabsf(g - h);
        if (diff >= 0 && diff < EPS_) return 0;
    }
    float A = 2.0f * (c - a), B = 2.0f * (d - b), S1 = ((c * c + d * d) - a * a) - b * b;
    float C = 2.0f * (e - c), D = 2.0f * (f - d), S2 = ((e * e + f * f) - c * c) - d * d;
    float den = B * C - D * A;
    if (den == 0) return 0;
    float cx = (B * S2 - D * S1) / den, cy = (C * S1 - A * S2) / den;
    float radius = msqrt((cx - a) * (cx - a) + (cy - b) * (cy - b));
    if (!isfinite(cx) || !isfinite(cy) || !isfinite(radius)) return 0;
    out->x = cx;
    out->y = cy;
    out->z = radius;
    return 1;
}

inline float dist(const arcuv_f2* p, const arcuv_f2* q) {
    float dx = p->x - q->x, dy = p->y - q->y;
    return msqrt(dx * dx + dy * dy);
}

// The law of cosines without the clamp; vertex_angle() adds it.
inline float cosine_at(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* v) {
    float d13 = dist(p1, v), d23 = dist(p2, v), d12 = dist(p1, p2);
    return ((d13 * d13 + d23 * d23) - d12 * d12) / ((2.0f * d13) * d23);
}

// Vertex angle by the law of cosines. Mended: a finite cosine is clamped into [-1, 1]
// first, so nearly collinear points give 0 or pi rather than NaN.
inline float vertex_angle(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* v) {
    float q = cosine_at(p1, p2, v);
    if (isfinite(q)) {
        if (q > 1.0f) q = 1.0f;
        if (q < -1.0f) q = -1.0f;
    }
    return macos(q);
}

// Arc stepping: the polar angle plus or minus arc, folded with 12.5662 and 6.2831 in
// double, as documented; negative values pass through.
inline float add_arc(const arcuv_f2* p, const arcuv_f2* centre, float arc, arcuv_bool positive) {
    float t = polar(p->x - centre->x, p->y - centre->y);
    float u = positive ? arc + t : t - arc;
    float r;
    if ((double)u > FOUR_PI_)
        r = (float)((double)u - FOUR_PI_);
    else
        r = (float)((double)u - TWO_PI_);
    if (r < 0.0f) r = (float)((double)r + TWO_PI_);
    return r;
}

// Point on arc: centre + radius x (cos, sin)(angle). Mended: always written (the literal
// steps leave out unchanged when either offset component is zero, or on 64-bit NaN).
inline void point_on_arc(float angle, float radius, const arcuv_f2* centre, arcuv_f2* out) {
    float dx = radius * mcos(angle), dy = radius * msin(angle);
    out->x = dx + centre->x;
    out->y = dy + centre->y;
}

// Direction test: the three polar angles about the centre rise in cyclic order,
// strictly. A point on the centre, whose angle is NaN and which the literal steps leave
// to the builds, gives false in every build.
inline arcuv_bool clockwise(const arcuv_f2* a, const arcuv_f2* b, const arcuv_f2* c,
                            const arcuv_f2* centre) {
    float A = polar(a->x - centre->x, a->y - centre->y);
    float B = polar(b->x - centre->x, b->y - centre->y);
    float C = polar(c->x - centre->x, c->y - centre->y);
    return (A < B && B < C) || (B < C && C < A) || (C < A && A < B);
}

}  // namespace model
