// arcuv_smooth_closed.hpp: smooth a closed loop of UVs along itself with the smoothing
// export (header-only, for C++ hosts; needs arcuv_loader.hpp).
//
// The loop is n points in their order of travel, the first not repeated. The export runs
// on the loop cut open at its first point, which it is given at both ends (n + 1 points,
// positions likewise), so that point stays where it is and the closing edge counts; the
// first n points it writes are the result. The work arrays are those of the n + 1 points.
//
//     std::vector<unsigned char> scratch(arcuv::smooth_closed_scratch(n));
//     arcuv::smooth_closed(lib, n, weight, cum3d, pos, seg2d, cum2d, uv, out, scratch.data());
#ifndef ARCUV_SMOOTH_CLOSED_HPP
#define ARCUV_SMOOTH_CLOSED_HPP

#include <stddef.h>
#include <string.h>

#include "arcuv_loader.hpp"

namespace arcuv {

// The bytes of scratch smooth_closed() needs for a loop of n points: the n + 1 UVs, 3D
// points and results of the loop cut open.
constexpr size_t smooth_closed_scratch(int32_t n) {
    return (static_cast<size_t>(n) + 1) * (sizeof(arcuv_f2) + sizeof(arcuv_f3) + sizeof(arcuv_f2));
}

// cum3d, seg2d and cum2d hold n + 1 floats each (cum3d[0] the export's starting length);
// pos and uv n points; out receives n points and may be uv. scratch: smooth_closed_scratch(n)
// bytes, 4-byte aligned. Returns false, writing nothing, when the library lacks the
// smoothing export or n + 1 points do not fit a 32-bit count; n < 1 writes nothing.
inline bool smooth_closed(const Library& lib, int32_t n, float weight, float* cum3d, const arcuv_f3* pos,
                          float* seg2d, float* cum2d, const arcuv_f2* uv, arcuv_f2* out, void* scratch) {
    if (!lib.smooth || n == INT32_MAX) return false;
    if (n < 1) return true;
    const size_t m = static_cast<size_t>(n) + 1;
    arcuv_f2* ring_uv = static_cast<arcuv_f2*>(scratch);
    arcuv_f3* ring_pos = reinterpret_cast<arcuv_f3*>(ring_uv + m);
    arcuv_f2* ring_out = reinterpret_cast<arcuv_f2*>(ring_pos + m);
    memcpy(ring_uv, uv, sizeof(arcuv_f2) * static_cast<size_t>(n));
    memcpy(ring_pos, pos, sizeof(arcuv_f3) * static_cast<size_t>(n));
    ring_uv[n] = uv[0];
    ring_pos[n] = pos[0];
    lib.smooth(n + 1, weight, cum3d, ring_pos, seg2d, cum2d, ring_uv, ring_out);
    memcpy(out, ring_out, sizeof(arcuv_f2) * static_cast<size_t>(n));
    return true;
}

}  // namespace arcuv

#endif  // ARCUV_SMOOTH_CLOSED_HPP
