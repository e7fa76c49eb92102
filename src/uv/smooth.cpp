// arcuv uv: arc-length smoothing of a UV chain.
#include "exports/export.hpp"
#include "kit/vec.hpp"

using namespace arcuv;

namespace {

// First segment j in [1, n-1] whose far end lies at or beyond target. A target past the
// chain's end (or a NaN one) takes the last segment, which then extrapolates.
int32_t segmentAt(int32_t n, const float* cum2d, float target) {
    for (int32_t j = 1; j < n; ++j)
        if (cum2d[j] - target >= 0.0f) return j;
    return n - 1;
}

}  // namespace

ARCUV_EXPORT void ΔΔUV平滑给Lf2八(int32_t n, float weight, float* cum3d, const f3* pos,
                                  float* seg2d, float* cum2d, const f2* uvIn, f2* uvOut) {
    if (n < 1) return;

    // Pass 1: measure every UV and 3D segment and accumulate both lengths.
    float sum2 = 0.0f, sum3 = 0.0f;
    for (int32_t i = 1; i < n; ++i) {
        float d2 = fDist2(&uvIn[i], &uvIn[i - 1]);
        seg2d[i] = d2;
        sum2 = sum2 + d2;
        cum2d[i] = sum2;
        f3 t;
        f3Sub(&pos[i], &pos[i - 1], &t);
        float d3 = fsqrt((sq(t.x) + sq(t.y)) + sq(t.z));
        sum3 = sum3 + d3;
        cum3d[i] = sum3;
    }

    uvOut[0] = uvIn[0];
    if (n == 1) return;
    uvOut[n - 1] = uvIn[n - 1];

    float avg = cum2d[n - 1] / static_cast<float>(n - 1);
    float ratio = cum2d[n - 1] / cum3d[n - 1];
    // A chain of zero 3D length has no proportions to follow: space it evenly rather
    // than let the infinite ratio turn every step into NaN.
    bool even = cum3d[n - 1] == 0.0f;

    // Pass 2: place each interior point at its target arc length, interpolating back
    // from the far end of the segment that reaches the target.
    float target = 0.0f;
    for (int32_t i = 1; i < n - 1; ++i) {
        float step = even ? avg : avg + (((cum3d[i] - cum3d[i - 1]) * ratio) - avg) * weight;
        target = target + step;
        int32_t j = segmentAt(n, cum2d, target);
        if (seg2d[j] == 0.0f) {
            // 0 / 0 would put NaN into the caller's UVs; the segment is a single point.
            uvOut[i] = uvIn[j];
            continue;
        }
        float frac = (cum2d[j] - target) / seg2d[j];
        f2 back, scaled;
        f2Sub(&uvIn[j - 1], &uvIn[j], &back);
        f2Scale(&back, frac, &scaled);
        f2Add(&uvIn[j], &scaled, &uvOut[i]);
    }
}
