// arcuv_arc_layout.hpp: lay a chain of UV points evenly on a circular arc, composed only
// from the library's exports (header-only, for C++ hosts; needs arcuv_loader.hpp).
//
// The arc is the one through the chain's first, middle and last points: the circle comes
// from the circle export, the direction of travel from the direction test, the opening
// angle from the vertex-angle export (taken the long way round when the middle point
// lies on the far side), each point's angle from the arc-stepping export and its position
// from the point-on-arc export. The two end points are kept exactly.
//
// The arc-stepping export folds an angle past 6.2831 back by 6.2831, not by a full turn,
// so a point stepped past the fold would land 8.5e-5 radians beyond where it belongs
// (more than a whole step on an arc of many points, which would then overtake the kept
// last point). Every step is therefore handed over as step_clear_of_fold() below makes
// it, an angle that stays below kArcFoldGuard; a chain whose steps stay clear of the fold
// anyway gets exactly the arc it always did. The circle layout steps the same way.
//
//     arcuv::ArcLayout how;
//     if (arcuv::layout_on_arc(lib, n, chain, out, &how) != arcuv::ArcLayoutStatus::ok) ...
#ifndef ARCUV_ARC_LAYOUT_HPP
#define ARCUV_ARC_LAYOUT_HPP

#include "arcuv_loader.hpp"

namespace arcuv {

// The values are fixed: the layout helper returns them to the Python binding and the npm
// package as numbers, and the binding's tests hold its copy to these.
enum class ArcLayoutStatus : int32_t {
    ok = 0,
    too_few_points = 1,  // fewer than three points: no arc to choose
    no_circle = 2,       // first, middle and last points are (nearly) collinear or degenerate
    missing_export = 3,  // the library lacks one of the five arc exports
};

// The layout's pi, a float32 literal: the long way round sweeps 2 * kArcLayoutPi minus
// the opening angle.
constexpr float kArcLayoutPi = 3.14159265f;

// Stepping clear of the fold, in double: a full turn; the angle from which a step is
// turned back by a turn (safely below the fold at 6.2831); and the arc taken off, and
// added back, to read a point's polar angle through the export clear of the fold.
constexpr double kArcTurn = 6.283185307179586;
constexpr double kArcFoldGuard = 6.0;
constexpr float kArcProbe = 3.0f;

// p's polar angle about centre as the library measures it, read as
// double(add_arc(p, centre, -kArcProbe, 1)) + kArcProbe; nan when p is the centre.
inline double polar_angle_of(const Library& lib, const arcuv_f2& p, const arcuv_f2& centre) {
    return static_cast<double>(lib.add_arc(&p, &centre, -kArcProbe, 1)) + static_cast<double>(kArcProbe);
}

// The arc to hand add_arc(p, centre, arc, 1) for the angle t + offset, where t is p's
// polar angle (polar_angle_of) and offset radians either way: with u = t + offset,
// k = 2 when u >= kArcFoldGuard + kArcTurn, 1 when u >= kArcFoldGuard, else 0, and
// arc = float(offset - k * kArcTurn). The export then folds nothing but its own rounding.
inline float step_clear_of_fold(double t, double offset) {
    const double u = t + offset;
    const double turns = u >= kArcFoldGuard + kArcTurn ? 2.0 : u >= kArcFoldGuard ? 1.0 : 0.0;
    return static_cast<float>(offset - turns * kArcTurn);
}

inline const char* describe(ArcLayoutStatus s) {
    switch (s) {
    case ArcLayoutStatus::ok: return "ok";
    case ArcLayoutStatus::too_few_points: return "an arc layout needs at least three points";
    case ArcLayoutStatus::no_circle:
        return "the first, middle and last points have no circle through them (they are collinear, "
               "nearly so, or coincide)";
    case ArcLayoutStatus::missing_export: return "the library lacks one of the arc exports";
    }
    return "unknown";
}

struct ArcLayout {
    arcuv_f3 circle = {0, 0, 0};  // centre u, centre v, radius
    bool positive = true;         // travel towards growing angles
    float sweep = 0;              // radians from the first point to the last, >= 0
};

// Writes out[0..n-1]; in and out may be the same array. out is untouched unless ok.
inline ArcLayoutStatus layout_on_arc(const Library& lib, int32_t n, const arcuv_f2* in, arcuv_f2* out,
                                     ArcLayout* how = nullptr) {
    if (!lib.circle || !lib.clockwise || !lib.vertex_angle || !lib.add_arc || !lib.point_on_arc)
        return ArcLayoutStatus::missing_export;
    if (n < 3) return ArcLayoutStatus::too_few_points;
    const arcuv_f2 first = in[0], middle = in[n / 2], last = in[n - 1];
    ArcLayout arc;
    if (!lib.circle(&first, &middle, &last, &arc.circle)) return ArcLayoutStatus::no_circle;
    const arcuv_f2 centre = {arc.circle.x, arc.circle.y};
    const float radius = arc.circle.z;

    // Angles rising first -> middle -> last means the middle point is met travelling
    // towards growing angles.
    arc.positive = lib.clockwise(&first, &middle, &last, &centre) != 0;
    const arcuv_bool dir = arc.positive ? 1 : 0;
    const float opening = lib.vertex_angle(&first, &last, &centre);  // in [0, pi]
    if (!(opening >= 0)) return ArcLayoutStatus::no_circle;

    // Turning the opening angle in the direction of travel lands on the last point when
    // the short arc holds the middle point; otherwise turning the other way does, and
    // the layout takes the long way round.
    arcuv_f2 ahead, behind;
    lib.point_on_arc(lib.add_arc(&first, &centre, opening, dir), radius, &centre, &ahead);
    lib.point_on_arc(lib.add_arc(&first, &centre, opening, dir ? 0 : 1), radius, &centre, &behind);
    const float au = ahead.x - last.x, av = ahead.y - last.y;
    const float bu = behind.x - last.x, bv = behind.y - last.y;
    const bool short_way = au * au + av * av <= bu * bu + bv * bv;
    arc.sweep = short_way ? opening : 2 * kArcLayoutPi - opening;

    const double t = polar_angle_of(lib, first, centre);
    for (int32_t i = 1; i < n - 1; ++i) {
        float along = arc.sweep * static_cast<float>(i) / static_cast<float>(n - 1);
        const double offset = arc.positive ? static_cast<double>(along) : -static_cast<double>(along);
        lib.point_on_arc(lib.add_arc(&first, &centre, step_clear_of_fold(t, offset), 1), radius, &centre, &out[i]);
    }
    out[0] = first;
    out[n - 1] = last;
    if (how) *how = arc;
    return ArcLayoutStatus::ok;
}

}  // namespace arcuv

#endif  // ARCUV_ARC_LAYOUT_HPP
