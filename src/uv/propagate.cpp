// arcuv uv: parallel propagation of a chain towards a reference point.
#include "exports/export.hpp"
#include "kit/vec.hpp"

using namespace arcuv;

ARCUV_EXPORT void ΔΔ传播平行点(int32_t n, int32_t steps, int32_t step, const f2* pts,
                               const f2* ref, f2* out) {
    if (n < 1) return;
    // Everything is derived before the first write, so out may be pts and ref may lie
    // in either array.
    f2 chord, w, proj, foot, perp;
    f2Sub(&pts[n - 1], &pts[0], &chord);
    f2Sub(ref, &pts[0], &w);
    f2Project(&chord, &w, &proj);
    f2Add(&pts[0], &proj, &foot);
    f2Sub(ref, &foot, &perp);
    float fsteps = static_cast<float>(steps), fstep = static_cast<float>(step);
    f2 offset = {(perp.x / fsteps) * fstep, (perp.y / fsteps) * fstep};
    for (int32_t i = 0; i < n; ++i) f2Add(&pts[i], &offset, &out[i]);
}
