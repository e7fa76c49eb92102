// The literal model: every export written out step by step from the documented
// arithmetic, in plain scalar form and without the library's kit, so that the binaries
// can be held against it bit for bit. The model's elementary functions follow the same
// per-build rule as the library (float routines on 64-bit, double rounded on 32-bit).
#pragma once

#include <math.h>
#include <stdint.h>

#include "arcuv.h"

namespace model {

#if UINTPTR_MAX > 0xFFFFFFFFu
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

// Projection of (bx, by) onto the line of (ax, ay); a zero b projects to zero.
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

// UV smoothing with the search restarting at j = 1 for every interior point.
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

// Straight-line spacing from *s along (dx, dy); *s is read for every point.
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

inline void straighten(int32_t n, const arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out) {
    float dx = b->x - a->x, dy = b->y - a->y;
    float ex = a->x - b->x, ey = a->y - b->y;
    spacing(n, dx, dy, msqrt(ex * ex + ey * ey), a, out);
}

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

inline float vertex_angle(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* v) {
    float q = cosine_at(p1, p2, v);
    if (isfinite(q)) {
        if (q > 1.0f) q = 1.0f;
        if (q < -1.0f) q = -1.0f;
    }
    return macos(q);
}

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

inline void point_on_arc(float angle, float radius, const arcuv_f2* centre, arcuv_f2* out) {
    float dx = radius * mcos(angle), dy = radius * msin(angle);
    out->x = dx + centre->x;
    out->y = dy + centre->y;
}

inline arcuv_bool clockwise(const arcuv_f2* a, const arcuv_f2* b, const arcuv_f2* c,
                            const arcuv_f2* centre) {
    float A = polar(a->x - centre->x, a->y - centre->y);
    float B = polar(b->x - centre->x, b->y - centre->y);
    float C = polar(c->x - centre->x, c->y - centre->y);
    return (A < B && B < C) || (B < C && C < A) || (C < A && A < B);
}

}  // namespace model
