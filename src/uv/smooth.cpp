// arcuv uv: arc-length smoothing of a UV chain.
#include "exports/export.hpp"
#include "kit/vec.hpp"

#include <stddef.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace arcuv;

namespace {

// The placing pass asks, for each interior point, for the first segment j in [1, n-1]
// with cum2d[j] - target >= 0, and takes the last segment when there is none. Asking
// from j = 1 every time costs O(n^2); the same index is found from the previous answer.
//
// Why that gives the literal index: cum2d is a running sum of lengths that are >= 0 or
// NaN. A NaN anywhere makes cum2d[n-1] NaN, hence avg, ratio and every step and target
// NaN, and for a NaN target the predicate is false for every j, which the search below
// also finds. Otherwise cum2d[1..n-1] never decreases, and the predicate is false, then
// true over j: for finite values it is exactly cum2d[j] >= target (a difference of two
// floats rounds to zero only when they are equal); +inf - target is true unless the
// target is +inf, where inf - inf is NaN and every j is false; a target of -inf makes
// every j true. So the literal index is the boundary of a sorted predicate, and it can
// be found by galloping out from the previous boundary in whichever direction the
// predicate says, then bisecting. That is O(1) per point while targets move by about a
// segment per point (weights in [0, 1]) and O(log n) per point however they jump.
// Where the search stands: the chain's cumulative lengths and the previous boundary.
struct Search {
    const float* cum2d;
    ptrdiff_t last;  // n - 1
    ptrdiff_t at;    // previous boundary: first true index in [1, last], or last + 1
};

inline bool reaches(const Search* s, ptrdiff_t j, float target) { return s->cum2d[j] - target >= 0.0f; }

// First true index in (lo, hi], given false at lo (or lo = 0) and true at hi (or
// hi = last + 1).
ptrdiff_t bisect(const Search* s, ptrdiff_t lo, ptrdiff_t hi, float target) {
    while (hi - lo > 1) {
        ptrdiff_t mid = lo + (hi - lo) / 2;
        if (reaches(s, mid, target))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// The segment the literal search from j = 1 would choose (needs last >= 1).
ptrdiff_t segmentFor(Search* s, float target) {
    ptrdiff_t c = s->at > s->last ? s->last : s->at, step = 1;
    if (reaches(s, c, target)) {
        // Gallop down to a false place (or below 1), then bisect.
        ptrdiff_t hi = c;
        while (step < hi && reaches(s, hi - step, target)) {
            hi -= step;
            step *= 2;
        }
        s->at = bisect(s, step < hi ? hi - step : 0, hi, target);
    } else {
        // Gallop up to a true place (or past last), then bisect.
        ptrdiff_t lo = c;
        while (step <= s->last - lo && !reaches(s, lo + step, target)) {
            lo += step;
            step *= 2;
        }
        s->at = bisect(s, lo, step <= s->last - lo ? lo + step : s->last + 1, target);
    }
    // No segment reaches the target: the last one extrapolates past the end.
    return s->at <= s->last ? s->at : s->last;
}

#if defined(__SSE2__)
// Four consecutive boundaries at once, for the usual case where they all fall inside the
// window cum2d[c-1 .. c+6] above a false place c-1. The chain from one boundary to the
// next is then one window load per four points instead of a load per point. Each lane
// evaluates the same predicate, cum2d[j] - target >= 0 (false on NaN), in single
// precision. Returns false when any boundary lies outside, and the scalar search decides.
bool boundariesInWindow(const float* cum2d, ptrdiff_t c, const float* targets, ptrdiff_t* out) {
    const __m128 lo = _mm_loadu_ps(cum2d + c - 1), hi = _mm_loadu_ps(cum2d + c + 3);
    const __m128 zero = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k) {
        const __m128 t = _mm_set1_ps(targets[k]);
        int m = _mm_movemask_ps(_mm_cmpge_ps(_mm_sub_ps(lo, t), zero)) |
                (_mm_movemask_ps(_mm_cmpge_ps(_mm_sub_ps(hi, t), zero)) << 4);
        if ((m & 1) != 0 || m == 0) return false;
        out[k] = c - 1 + __builtin_ctz(static_cast<unsigned>(m));
    }
    return true;
}
#endif

// Places one interior point at `target` on segment j, interpolating back from its far
// end.
inline void place(const f2* uvIn, const float* seg2d, const float* cum2d, ptrdiff_t j,
                  float target, f2* out) {
    if (seg2d[j] == 0.0f) {
        // 0 / 0 would put NaN into the caller's UVs; the segment is a single point.
        *out = uvIn[j];
        return;
    }
    float frac = (cum2d[j] - target) / seg2d[j];
    f2 back, scaled;
    f2Sub(&uvIn[j - 1], &uvIn[j], &back);
    f2Scale(&back, frac, &scaled);
    f2Add(&uvIn[j], &scaled, out);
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

    // Pass 2: place each interior point at its target arc length.
    Search search = {cum2d, n - 1, 1};
    float target = 0.0f;
    auto step = [&](int32_t i) {
        return even ? avg : avg + (((cum3d[i] - cum3d[i - 1]) * ratio) - avg) * weight;
    };
    int32_t i = 1;
#if defined(__SSE2__)
    for (; i + 4 <= n - 1; i += 4) {
        float targets[4];
        ptrdiff_t seg[4];
        for (int k = 0; k < 4; ++k) {
            target = target + step(i + k);
            targets[k] = target;
        }
        ptrdiff_t c = search.at > search.last ? search.last : search.at;
        if (c >= 2 && c + 6 <= search.last && boundariesInWindow(cum2d, c, targets, seg))
            search.at = seg[3];
        else
            for (int k = 0; k < 4; ++k) seg[k] = segmentFor(&search, targets[k]);
        for (int k = 0; k < 4; ++k)
            place(uvIn, seg2d, cum2d, seg[k], targets[k], &uvOut[i + k]);
    }
#endif
    for (; i < n - 1; ++i) {
        target = target + step(i);
        place(uvIn, seg2d, cum2d, segmentFor(&search, target), target, &uvOut[i]);
    }
}
