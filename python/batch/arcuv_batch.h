/* arcuv_batch.h: the layout helper. Its functions are the composed layouts of include/
 * (arcuv_arc_layout.hpp, arcuv_circle_layout.hpp, arcuv_smooth_closed.hpp), compiled once
 * per host: beside the Python binding as a native library, and for the npm package as
 * arcuvbatch.wasm. They call the exports of a library the caller has loaded, passed in as
 * a table of pointers, so a layout's arithmetic is that library's.
 *
 * A new layout is one more function here (its typedef and name), its body in
 * arcuv_batch.cpp, and a wrapper in each host (python/arcuv/_api.py, web/index.js). */
#ifndef ARCUV_BATCH_H
#define ARCUV_BATCH_H

#include "arcuv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every export, one pointer each, in the order of arcuv.h's ARCUV_EXPORTS (ordinal order):
 * clockwise, circle, add_arc, vertex_angle, smooth, propagate, straighten, point_on_arc,
 * auto_align. A layout needs only the ones it uses; the others may be null. */
typedef struct arcuv_batch_exports {
#define ARCUV_BATCH_MEMBER(KEY, key) arcuv_##key##_fn key;
    ARCUV_EXPORTS(ARCUV_BATCH_MEMBER)
#undef ARCUV_BATCH_MEMBER
} arcuv_batch_exports;

/* Lays in[0..n-1] on its arc into out. in and out may be the same array; a point the
 * point-on-arc export declines to write keeps what out held. Returns 0 when out was
 * written, 1 for fewer than three points, 2 when there is no circle, 3 when the table or
 * one of its five arc exports is null (arcuv::ArcLayoutStatus); out is untouched unless 0.
 * how, unless null, receives the circle's centre u, centre v and radius, the sweep, and
 * 1 or 0 for positive travel. */
typedef int32_t (*arcuv_batch_layout_on_arc_fn)(const arcuv_batch_exports* fns, int32_t n, const arcuv_f2* in,
                                                arcuv_f2* out, float* how);
#define ARCUV_BATCH_LAYOUT_ON_ARC "arcuv_batch_layout_on_arc"

/* Lays the closed loop in[0..n-1] on a circle into out, as arcuv_circle_layout.hpp's
 * layout_on_circle does (it uses the table's clockwise, add_arc and point_on_arc). pos
 * (n 3D points) and pinned (n bytes, non-zero for pinned) may be null; radius 0 takes the
 * fitted one. in and out may be the same array. Returns arcuv::CircleLayoutStatus as a
 * number (8 when the table or one of those three pointers is null); out is untouched
 * unless 0. how, unless null, receives the circle's centre u, centre v and radius, and
 * 1 or 0 for travel towards growing polar angles. */
typedef int32_t (*arcuv_batch_layout_on_circle_fn)(const arcuv_batch_exports* fns, int32_t n, const arcuv_f2* in,
                                                   arcuv_f2* out, const arcuv_f3* pos, float weight, float radius,
                                                   const uint8_t* pinned, float* how);
#define ARCUV_BATCH_LAYOUT_ON_CIRCLE "arcuv_batch_layout_on_circle"

/* The best-fit circle of the closed loop in[0..n-1] as the circle layout fits it
 * (arcuv_circle_layout.hpp's fit_circle); uses no export. Returns 1 and writes out (centre
 * u, centre v, radius) when there is one; 0, out untouched, when n < 1, a UV is not
 * finite, or the UVs give none. */
typedef int32_t (*arcuv_batch_fit_circle_fn)(int32_t n, const arcuv_f2* in, arcuv_f3* out);
#define ARCUV_BATCH_FIT_CIRCLE "arcuv_batch_fit_circle"

/* Smooths the closed loop uv[0..n-1] along itself into out, as arcuv_smooth_closed.hpp's
 * smooth_closed does (the table's smooth export on the loop cut open at its first point):
 * cum3d, seg2d and cum2d hold n + 1 floats, scratch 28 * (n + 1) bytes (4-byte aligned).
 * out may be uv. Returns 0 when done (n < 1 writes nothing), 1 when the table or its smooth
 * export is null or n + 1 points do not fit a 32-bit count, writing nothing. */
typedef int32_t (*arcuv_batch_smooth_closed_fn)(const arcuv_batch_exports* fns, int32_t n, float weight,
                                                float* cum3d, const arcuv_f3* pos, float* seg2d, float* cum2d,
                                                const arcuv_f2* uv, arcuv_f2* out, void* scratch);
#define ARCUV_BATCH_SMOOTH_CLOSED "arcuv_batch_smooth_closed"

#ifdef __cplusplus
}
#endif

#endif /* ARCUV_BATCH_H */
