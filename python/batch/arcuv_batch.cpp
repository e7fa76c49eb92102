// arcuv_batch: the composed layouts of include/, compiled for hosts that pay for every
// foreign call (ctypes, JavaScript), each one call over a whole chain or loop.
//
// Laying a chain on an arc takes two export calls per point; through ctypes, or from
// JavaScript into WebAssembly, those cost more than everything else a host does per
// point. This library makes the calls in a loop instead. It uses the exports of whichever
// arcuv binary the host loaded, through the pointers the host hands over, and composes
// them with the headers, so its results are the headers', bit for bit. Each function
// only converts between the C interface of arcuv_batch.h and a header's. The grid layout
// (arcuv_grid_layout.hpp) and the re-flattening (arcuv_follow.hpp) call no export. Nothing here keeps text or tables in memory
// (arcuvbatch.wasm may hold no data): the hosts word the statuses themselves.
#include "arcuv_batch.h"

#include <math.h>
#include <stddef.h>

#include "arcuv_arc_layout.hpp"
#include "arcuv_circle_layout.hpp"
#include "arcuv_follow.hpp"
#include "arcuv_grid_layout.hpp"
#include "arcuv_smooth_closed.hpp"

#if defined(_WIN32)
#define ARCUV_BATCH_API extern "C" __declspec(dllexport)
#else
#define ARCUV_BATCH_API extern "C" __attribute__((visibility("default")))
#endif

namespace {

// A Library that borrows the caller's pointers; it loads and unloads nothing.
void borrow(const arcuv_batch_exports& fns, arcuv::Library* lib) {
#define ARCUV_BATCH_BORROW(KEY, key) lib->key = fns.key;
    ARCUV_EXPORTS(ARCUV_BATCH_BORROW)
#undef ARCUV_BATCH_BORROW
}

}  // namespace

ARCUV_BATCH_API int32_t arcuv_batch_layout_on_arc(const arcuv_batch_exports* fns, int32_t n, const arcuv_f2* in,
                                                   arcuv_f2* out, float* how) {
    if (!fns) return static_cast<int32_t>(arcuv::ArcLayoutStatus::missing_export);
    arcuv::Library lib;
    borrow(*fns, &lib);
    arcuv::ArcLayout arc;
    const arcuv::ArcLayoutStatus status = arcuv::layout_on_arc(lib, n, in, out, &arc);
    if (status == arcuv::ArcLayoutStatus::ok && how) {
        how[0] = arc.circle.x;
        how[1] = arc.circle.y;
        how[2] = arc.circle.z;
        how[3] = arc.sweep;
        how[4] = arc.positive ? 1.0f : 0.0f;
    }
    return static_cast<int32_t>(status);
}

ARCUV_BATCH_API int32_t arcuv_batch_layout_on_circle(const arcuv_batch_exports* fns, int32_t n, const arcuv_f2* in,
                                                      arcuv_f2* out, const arcuv_f3* pos, float weight, float radius,
                                                      const uint8_t* pinned, float* how) {
    if (!fns) return static_cast<int32_t>(arcuv::CircleLayoutStatus::missing_export);
    arcuv::Library lib;
    borrow(*fns, &lib);
    arcuv::CircleLayout layout;
    const arcuv::CircleLayoutStatus status =
        arcuv::layout_on_circle(lib, n, in, out, pos, weight, radius, pinned, &layout);
    if (status == arcuv::CircleLayoutStatus::ok && how) {
        how[0] = layout.circle.x;
        how[1] = layout.circle.y;
        how[2] = layout.circle.z;
        how[3] = layout.positive ? 1.0f : 0.0f;
    }
    return static_cast<int32_t>(status);
}

ARCUV_BATCH_API int32_t arcuv_batch_fit_circle(int32_t n, const arcuv_f2* in, arcuv_f3* out) {
    if (n < 1) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (!isfinite(in[i].x) || !isfinite(in[i].y)) return 0;
    return arcuv::fit_circle(n, in, out) ? 1 : 0;
}

ARCUV_BATCH_API int32_t arcuv_batch_smooth_closed(const arcuv_batch_exports* fns, int32_t n, float weight,
                                                   float* cum3d, const arcuv_f3* pos, float* seg2d, float* cum2d,
                                                   const arcuv_f2* uv, arcuv_f2* out, void* scratch) {
    if (!fns) return 1;
    arcuv::Library lib;
    borrow(*fns, &lib);
    return arcuv::smooth_closed(lib, n, weight, cum3d, pos, seg2d, cum2d, uv, out, scratch) ? 0 : 1;
}

// The header's island record is the helper's, field for field.
static_assert(sizeof(arcuv::GridIsland) == sizeof(arcuv_batch_grid_island) &&
                  offsetof(arcuv::GridIsland, pins) == offsetof(arcuv_batch_grid_island, pins),
              "arcuv::GridIsland and arcuv_batch_grid_island differ");

ARCUV_BATCH_API int64_t arcuv_batch_grid_work_bytes(int32_t n, int32_t m) {
    return static_cast<int64_t>(arcuv::grid_work_bytes(n, m));
}

ARCUV_BATCH_API int32_t arcuv_batch_layout_on_grid(int32_t n, const arcuv_f2* in, arcuv_f2* out, int32_t m,
                                                    const int32_t* quads, const arcuv_f3* pos, float weight,
                                                    int32_t orientation, const uint8_t* pinned, void* work,
                                                    arcuv_batch_grid_island* islands, int32_t capacity,
                                                    int32_t* counts, int32_t* island_of,
                                                    const arcuv_f3* corner_pos) {
    arcuv::GridCounts how;
    const arcuv::GridLayoutStatus status = arcuv::layout_on_grid(
        n, in, out, m, quads, pos, weight, static_cast<arcuv::GridOrientation>(orientation), pinned, work,
        reinterpret_cast<arcuv::GridIsland*>(islands), islands ? capacity : 0, &how, island_of, corner_pos);
    if (counts) {
        counts[0] = how.islands;
        counts[1] = how.laid;
        counts[2] = how.refused;
        counts[3] = how.bad_quad;
    }
    return static_cast<int32_t>(status);
}

ARCUV_BATCH_API int64_t arcuv_batch_follow_work_bytes(int32_t n, int32_t faces, int32_t corners) {
    return static_cast<int64_t>(arcuv::follow_work_bytes(n, faces, corners));
}

ARCUV_BATCH_API int32_t arcuv_batch_follow_region(int32_t n, const arcuv_f2* in, arcuv_f2* out, const arcuv_f3* pos,
                                                   int32_t faces, const int32_t* face_start, const int32_t* corners,
                                                   const uint8_t* held, void* work, int32_t* how, uint8_t* bad) {
    arcuv::FollowResult result;
    const arcuv::FollowStatus status =
        arcuv::follow_region(n, in, out, pos, faces, face_start, corners, held, work, &result, bad);
    if (how) {
        how[0] = result.face;
        how[1] = result.uv;
        how[2] = result.unknowns;
        how[3] = result.steps;
    }
    return static_cast<int32_t>(status);
}
