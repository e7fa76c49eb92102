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

}  // namespace model
