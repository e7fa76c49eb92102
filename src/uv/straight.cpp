// arcuv uv: straight-line layouts (straighten between two ends, align to an axis).
#include "exports/export.hpp"
#include "kit/vec.hpp"

using namespace arcuv;

namespace {

// n points from *s along dir, evenly: out[i] = dir * (k * i) + s with k = (d / (n-1)) / d.
// *s is read afresh for every point so that s may be out[0]; dir and d were taken before
// the first write, so the far end may be any element of out.
void spaceEvenly(int32_t n, const f2* dir, float d, const f2* s, f2* out) {
    if (n <= 0) return;
    if (d == 0.0f || n == 1) {
        // One point, or both ends on one spot: the start point is the whole layout
        // (the factor would be 0 / 0 or 0 * infinity, NaN).
        for (int32_t i = 0; i < n; ++i) out[i] = *s;
        return;
    }
    float stepLen = d / static_cast<float>(n - 1);
    float k = stepLen / d;
    for (int32_t i = 0; i < n; ++i) {
        f2 scaled;
        f2Scale(dir, k * static_cast<float>(i), &scaled);
        f2Add(&scaled, s, &out[i]);
    }
}

}  // namespace

ARCUV_EXPORT void ΔΔ拉直UV给Lf2四(int32_t n, const f2* a, const f2* b, f2* out) {
    f2 dir;
    f2Sub(b, a, &dir);
    float d = fDist2(a, b);
    spaceEvenly(n, &dir, d, a, out);
}

ARCUV_EXPORT void ΔΔ自动对齐UV给Lf2四(int32_t n, f2* a, const f2* b, f2* out) {
    f2 dir;
    f2Sub(b, a, &dir);
    float r = dir.y / dir.x;
    float d;
    // Horizontal for -1 <= r < 1; vertical otherwise, NaN (a = b) included. So the
    // diagonals split: r = 1 is vertical, r = -1 horizontal.
    if (r >= -1.0f && r < 1.0f) {
        d = fabsv(dir.x);
        a->y = a->y + dir.y / 2.0f;
        dir.y = 0.0f;
    } else {
        d = fabsv(dir.y);
        a->x = a->x + dir.x / 2.0f;
        dir.x = 0.0f;
    }
    spaceEvenly(n, &dir, d, a, out);
}
