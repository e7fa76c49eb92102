// A round of calls of every resolved export, for the tests that watch what a call does
// to its surroundings (the x87 stack, the floating-point environment, the heap).
#pragma once

#include <math.h>

#include "harness.hpp"

namespace t {

// One call of every resolved export with ordinary arguments, and one with degenerate
// ones that produce NaN and infinities; float results are kept in a volatile so the
// compiler pops them as a host would.
inline void call_every_export() {
    arcuv::Library& L = t::target().lib;
    bool all = true;
#define NEED_EXPORT(KEY, key)                                   \
    if (!L.key) {                                               \
        T_FAIL("export " #key " does not resolve");             \
        all = false;                                            \
    }
    ARCUV_EXPORTS(NEED_EXPORT)
#undef NEED_EXPORT
    if (!all) return;
    arcuv_f2 a = {0, 0}, b = {4, 2}, c = {1, 3}, o = {0.5f, 0.5f}, out[5];
    arcuv_f3 circle;
    volatile float f = 0;
    volatile int flag = 0;
    flag += L.clockwise(&a, &b, &c, &o);
    flag += L.circle(&a, &b, &c, &circle);
    f = f + L.add_arc(&b, &o, 1.0f, 1);
    f = f + L.vertex_angle(&a, &b, &c);
    {
        arcuv_f3 pos[4] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
        arcuv_f2 uv[4] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}};
        float cum3d[4] = {0}, seg2d[4], cum2d[4];
        L.smooth(4, 0.5f, cum3d, pos, seg2d, cum2d, uv, out);
    }
    L.propagate(3, 4, 1, out, &c, out);
    L.straighten(5, &a, &b, out);
    L.point_on_arc(0.5f, 2.0f, &o, &out[0]);
    L.auto_align(5, &a, &b, out);
    arcuv_f2 z = {0, 0}, nan = {NAN, INFINITY};
    flag += L.clockwise(&z, &nan, &c, &z);
    flag += L.circle(&z, &z, &nan, &circle);
    f = f + L.add_arc(&z, &z, INFINITY, 0);
    f = f + L.vertex_angle(&z, &nan, &z);
    L.point_on_arc(INFINITY, NAN, &nan, &out[1]);
    L.propagate(3, 0, 1, out, &nan, out);
    (void)f;
    (void)flag;
}


}  // namespace t
