/* arcuv_batch.h: the layout helper. Its functions are the composed layouts of include/
 * (arcuv_arc_layout.hpp, arcuv_circle_layout.hpp, arcuv_smooth_closed.hpp,
 * arcuv_grid_layout.hpp) and the re-flattening of arcuv_follow.hpp, compiled once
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

/* One island's outcome, the fields of arcuv::GridIsland in arcuv_grid_layout.hpp in order:
 * status (arcuv::GridLayoutStatus as a number), the UV index where the island was refused
 * or -1, the quads round a pole, the island's lowest UV index, its UVs and quads, its
 * columns and rows when laid, and its pinned UVs. */
typedef struct arcuv_batch_grid_island {
    int32_t status;
    int32_t at;
    int32_t around;
    int32_t first;
    int32_t uvs;
    int32_t quads;
    int32_t columns;
    int32_t rows;
    int32_t pins;
} arcuv_batch_grid_island;

/* The bytes of work memory a grid layout of n UVs and m quads needs
 * (arcuv_grid_layout.hpp's grid_work_bytes); 0 when that would not fit this host's memory. */
typedef int64_t (*arcuv_batch_grid_work_bytes_fn)(int32_t n, int32_t m);
#define ARCUV_BATCH_GRID_WORK_BYTES "arcuv_batch_grid_work_bytes"

/* Lays each island of the m quads (quads[0..4m-1], four UV indices a quad) on a grid, as
 * arcuv_grid_layout.hpp's layout_on_grid does (it uses no export). pos (n 3D points, one
 * per UV), corner_pos (4m 3D points, one per quad corner, used in place of pos) and
 * pinned (n bytes, non-zero for pinned) may be null; orientation 0 is axes, 1 the island's
 * own. work: arcuv_batch_grid_work_bytes(n, m) bytes, 8-byte aligned. in and out may be
 * the same array. Writes out only for the islands laid, and islands[0 .. min(count,
 * capacity) - 1]; counts, unless null, receives the number of islands, those laid, those
 * refused, and for bad_quad the first quad refused (else -1); island_of, unless null, n
 * values: per UV the index of its island in the islands' order, or -1 for a UV in no quad
 * (untouched when the call itself is refused). Returns arcuv::GridLayoutStatus as a
 * number: 0 when every island was laid, else the call's refusal or the first refused
 * island's. */
typedef int32_t (*arcuv_batch_layout_on_grid_fn)(int32_t n, const arcuv_f2* in, arcuv_f2* out, int32_t m,
                                                 const int32_t* quads, const arcuv_f3* pos, float weight,
                                                 int32_t orientation, const uint8_t* pinned, void* work,
                                                 arcuv_batch_grid_island* islands, int32_t capacity,
                                                 int32_t* counts, int32_t* island_of, const arcuv_f3* corner_pos);
#define ARCUV_BATCH_LAYOUT_ON_GRID "arcuv_batch_layout_on_grid"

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

/* The bytes of work memory a re-flattening of n UVs and faces faces of corners corners in
 * all needs (arcuv_follow.hpp's follow_work_bytes); 0 when that would not fit this host's
 * memory. */
typedef int64_t (*arcuv_batch_follow_work_bytes_fn)(int32_t n, int32_t faces, int32_t corners);
#define ARCUV_BATCH_FOLLOW_WORK_BYTES "arcuv_batch_follow_work_bytes"

/* Lays the free UVs of the faces out again to follow pos (n 3D points), the held ones
 * (held: n bytes, non-zero for held, or null) kept bit for bit, as arcuv_follow.hpp's
 * follow_region does (it uses no export). Face f is corners[face_start[f] ..
 * face_start[f+1] - 1], UV indices in order round it. work:
 * arcuv_batch_follow_work_bytes(n, faces, face_start[faces]) bytes, 8-byte aligned. in and
 * out may be the same array; out is written (every UV of a face) only when the call is
 * done. how, unless null, receives the face and the UV it was refused at (or -1), the
 * unknowns solved for and the steps taken; bad, unless null, a byte per face, 1 for each
 * face that flips or folds when the result was checked. Returns arcuv::FollowStatus as a
 * number. */
typedef int32_t (*arcuv_batch_follow_region_fn)(int32_t n, const arcuv_f2* in, arcuv_f2* out, const arcuv_f3* pos,
                                                int32_t faces, const int32_t* face_start, const int32_t* corners,
                                                const uint8_t* held, void* work, int32_t* how, uint8_t* bad);
#define ARCUV_BATCH_FOLLOW_REGION "arcuv_batch_follow_region"

#ifdef __cplusplus
}
#endif

#endif /* ARCUV_BATCH_H */
