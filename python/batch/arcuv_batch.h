/* arcuv_batch.h: the whole-chain helper the Python binding carries beside the library.
 * Its functions lay a chain on an arc, or a closed loop on a circle, through the exports
 * of a library the caller has loaded, passed in as a table of pointers. */
#ifndef ARCUV_BATCH_H
#define ARCUV_BATCH_H

#include "arcuv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The five exports an arc layout uses, in this order. */
typedef struct arcuv_batch_arc_exports {
    arcuv_circle_fn circle;
    arcuv_clockwise_fn clockwise;
    arcuv_vertex_angle_fn vertex_angle;
    arcuv_add_arc_fn add_arc;
    arcuv_point_on_arc_fn point_on_arc;
} arcuv_batch_arc_exports;

/* Lays in[0..n-1] on its arc into out. in and out may be the same array; a point the
 * point-on-arc export declines to write keeps what out held. Returns 0 when out was
 * written, 1 for fewer than three points, 2 when there is no circle, 3 when the table or
 * one of its pointers is null; out is untouched unless 0. how, unless null, receives the
 * circle's centre u, centre v and radius, the sweep, and 1 or 0 for positive travel. */
typedef int32_t (*arcuv_batch_layout_on_arc_fn)(const arcuv_batch_arc_exports* fns, int32_t n,
                                                const arcuv_f2* in, arcuv_f2* out, float* how);
#define ARCUV_BATCH_LAYOUT_ON_ARC "arcuv_batch_layout_on_arc"

/* Lays the closed loop in[0..n-1] on a circle into out, as arcuv_circle_layout.hpp's
 * layout_on_circle does (it uses the table's clockwise, add_arc and point_on_arc). pos
 * (n 3D points) and pinned (n bytes, non-zero for pinned) may be null; radius 0 takes the
 * fitted one. in and out may be the same array. Returns arcuv::CircleLayoutStatus as a
 * number (8 when the table or one of those three pointers is null); out is untouched
 * unless 0. how, unless null, receives the circle's centre u, centre v and radius, and
 * 1 or 0 for travel towards growing polar angles. */
typedef int32_t (*arcuv_batch_layout_on_circle_fn)(const arcuv_batch_arc_exports* fns, int32_t n,
                                                   const arcuv_f2* in, arcuv_f2* out, const arcuv_f3* pos,
                                                   float weight, float radius, const uint8_t* pinned,
                                                   float* how);
#define ARCUV_BATCH_LAYOUT_ON_CIRCLE "arcuv_batch_layout_on_circle"

#ifdef __cplusplus
}
#endif

#endif /* ARCUV_BATCH_H */
