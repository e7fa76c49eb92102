// arcuv_circle_layout.hpp: lay a closed loop of UV points on a circle, composed from the
// library's exports (header-only, for C++ hosts; needs arcuv_loader.hpp and
// arcuv_arc_layout.hpp, whose stepping clear of the fold it shares). Compile it as
// the library is compiled: -ffp-contract=off, no -ffast-math, SSE2 arithmetic on i386.
//
//     arcuv::CircleLayout how;
//     if (arcuv::layout_on_circle(lib, n, loop, out, positions, weight, 0, pinned, &how)
//         != arcuv::CircleLayoutStatus::ok) ...
//
// The loop is n >= 3 points in their order of travel, the first not repeated: the edge
// from point n-1 back to point 0 closes it. This arithmetic is written down, and written,
// here once: the command line, the Python binding's layout helper (python/batch/) and the
// npm package's arcuvbatch.wasm compile this header, and tests/circle_layout_cases.txt
// holds each of them to it.
//
// 1. The circle: the least-squares (algebraic) best fit of the loop's UVs, in double, each
//    step in this order, every sum over i = 0 .. n-1 in order from 0.0:
//      mu = (sum of u[i]) / n;  mv = (sum of v[i]) / n
//      for each i: x = u[i] - mu; y = v[i] - mv; xx = x*x; yy = y*y;
//        suu += xx; svv += yy; suv += x*y; suuu += xx*x; svvv += yy*y;
//        suvv += x*yy; svuu += y*xx
//      r1 = (suuu + suvv) * 0.5;  r2 = (svvv + svuu) * 0.5
//      det = suu*svv - suv*suv;   spread = suu + svv
//      refused (no_circle) unless det > (1e-12 * spread) * spread: the UVs coincide or lie
//        on one line, or so nearly that their thinner extent is below about 1e-6 of the
//        longer (float32 points on one line scatter off it by about 6e-8 of its length)
//      a = (r1*svv - r2*suv) / det;  b = (r2*suu - r1*suv) / det
//      centre = (float(mu + a), float(mv + b));  radius = float(sqrt((a*a + b*b) + spread / n))
//    Each float() rounds to nearest once. A radius given by the caller (> 0) replaces the
//    fitted one; the centre stays the fitted centre. The circle is refused (no_circle, or
//    bad_radius for the caller's) when the centre or the radius is not finite, the radius
//    is below kCircleLayoutMinRadius, or |centre u| + radius or |centre v| + radius (in
//    double) exceeds the largest float, where a placed point would overflow.
// 2. The travel, which the loop keeps: the sign of its signed area, summed in double in
//    the fit's loop as area += x*yn - xn*y, with (xn, yn) the centred point i+1 (mod n):
//    rising polar angles when area > 0, falling when area < 0. A loop with no area (a
//    balanced figure of eight, or none at all) rises when the direction test says the
//    angles of points 0, n/3 and (2n)/3 (whole-number divisions) rise in cyclic order
//    about the centre, and falls otherwise. The area rather than the direction test alone
//    decides, because a loop that is not star-shaped about its circle's centre (a kidney,
//    a crescent) or has a point on the centre can fool three points, and a loop laid the
//    wrong way round comes out mirrored.
// 3. The pieces. Without pins the loop is one piece, from point 0 round to point 0, which
//    is the anchor: it is placed first, at its own polar angle, so the loop does not turn
//    on the circle. With one pin, the pin is the anchor and stays where it is. With two
//    or more, each run of points between consecutive pins (cyclically) is a piece laid
//    between the two pins' polar angles, the pins themselves untouched: pinned points
//    never move, whether or not they lie on the circle (with every point pinned, nothing
//    does, and the pins' order is not asked for).
//    A point's polar angle t is read as double(add_arc(p, centre, -3, 1)) + 3, a
//    value clear of the export's fold (polar_angle_of in arcuv_arc_layout.hpp). A
//    piece's span S is 2*pi (kArcTurn, in double) for the whole loop, else, with
//    s = +1 rising and -1 falling, d = s * (t_end - t_start), plus 2*pi when d < 0;
//    every span is found before any point is written. Refused (pins_out_of_order) unless
//    the spans sum to more than pi and less than 3*pi, that is, unless the pins go once
//    round in the direction of travel. A first UV or pin with no polar angle (it lies on
//    the centre) is refused (point_at_centre). The angle kept is the library's: within
//    about 3.5e-4 radians of the u axis its arc cosine cannot resolve x / r, and below
//    the axis it is 5.3e-6 short of the true angle, so there the anchor may turn by that
//    much on the circle, and a piece may start or end that far from its pin's true angle;
//    the spacing within a piece is not affected.
// 4. The spacing, per piece from point a to point b (b - a steps, indices mod n): the 3D
//    length of edge k is sqrt((dx*dx + dy*dy) + dz*dz) in double, d = the float32
//    positions of points k+1 and k widened and subtracted; L = the running sum of the
//    piece's edge lengths in order. For the j-th point after a: e = j / (b - a);
//    p = (running sum of its first j edges) / L, or e without positions or when L is 0;
//    f = e + (p - e) * w, with the weight w in [0, 1] widened from float32.
// 5. The placement: offset = s * f * S; with u = t_start + offset, k = 1 when u >= 6,
//    2 when u >= 6 + 2*pi, else 0; arc = float(offset - k * 2*pi) (step_clear_of_fold in
//    arcuv_arc_layout.hpp). The point is point_on_arc(add_arc(start, centre, arc, 1),
//    radius, centre): the stepping keeps the angle it hands on below 6, clear of the
//    fold's 6.2831 turn, whose difference from a full turn would otherwise shift every
//    point past it by 8.5e-5 radians.
//    Above kCircleLayoutMinRadius both offsets of every point are non-zero (cos and sin
//    of a non-zero float32 angle are at least 1.2e-8 in size, and add_arc never returns
//    exactly 0 here), so the point-on-arc export, which declines to write a point when an
//    offset is exactly 0, writes every point.
// Refusals are checked in this order, so that every host gives the same one: fewer than
// three points, a UV or 3D position not finite, the weight, the radius given, the fit
// (and its radius and size), a first or pinned UV on the centre, the pins' order. Nothing
// is written unless the layout is done.
#ifndef ARCUV_CIRCLE_LAYOUT_HPP
#define ARCUV_CIRCLE_LAYOUT_HPP

#include <float.h>
#include <math.h>

#include "arcuv_arc_layout.hpp"
#include "arcuv_loader.hpp"

namespace arcuv {

// The values are fixed: the layout helper returns them to the Python binding and the npm
// package as numbers, and their tests hold their copies to these.
enum class CircleLayoutStatus : int32_t {
    ok = 0,
    too_few_points = 1,     // fewer than three points: no closed loop
    no_circle = 2,          // the UVs coincide or lie on one line (or nearly), or the circle overflows
    not_finite = 3,         // a UV or a 3D position is nan or infinite
    bad_radius = 4,         // the radius given is negative, not finite, or too small
    bad_weight = 5,         // the weight is outside [0, 1] or nan
    point_at_centre = 6,    // the first UV (or a pinned one) is the centre: no polar angle
    pins_out_of_order = 7,  // the pins do not go once round in the direction of travel
    missing_export = 8,     // the library lacks one of the three exports the layout uses
};

// The smallest radius the layout places points on, 2^-64: at and above it no offset of
// a point rounds to zero.
constexpr float kCircleLayoutMinRadius = 5.42101086e-20f;
// The fit's flatness bound: det > (kCircleLayoutFlat * spread) * spread.
constexpr double kCircleLayoutFlat = 1e-12;

inline const char* describe(CircleLayoutStatus s) {
    switch (s) {
    case CircleLayoutStatus::ok: return "ok";
    case CircleLayoutStatus::too_few_points: return "a circle layout needs a closed loop of at least three points";
    case CircleLayoutStatus::no_circle:
        return "the loop's UVs have no circle to lay them on (they coincide or lie on one line, or nearly so)";
    case CircleLayoutStatus::not_finite: return "the loop has a UV or a 3D position that is not finite (nan or inf)";
    case CircleLayoutStatus::bad_radius:
        return "the radius must be 0 (the fitted circle's) or a finite number of at least 2^-64";
    case CircleLayoutStatus::bad_weight:
        return "the weight must be from 0 (even angles) to 1 (angles follow the 3D edge lengths)";
    case CircleLayoutStatus::point_at_centre:
        return "the loop's first UV, or a pinned UV, lies on the circle's centre and has no polar angle to keep";
    case CircleLayoutStatus::pins_out_of_order:
        return "the pinned UVs do not go once round the circle in the loop's direction of travel";
    case CircleLayoutStatus::missing_export: return "the library lacks one of the exports the circle layout uses";
    }
    return "unknown";
}

struct CircleLayout {
    arcuv_f3 circle = {0, 0, 0};  // centre u, centre v, radius (the caller's, when given)
    bool positive = true;         // travel towards growing polar angles
    int32_t pins = 0;             // pinned points, which did not move
};

// The loop's best-fit circle, step 1 above: true and *out = (centre u, centre v, radius)
// unless the UVs give none; *area, unless null, receives twice the loop's signed area
// (step 2). Reads only in[0..n-1]; n >= 1.
inline bool fit_circle(int32_t n, const arcuv_f2* in, arcuv_f3* out, double* area = nullptr) {
    double su = 0, sv = 0;
    for (int32_t i = 0; i < n; ++i) {
        su += static_cast<double>(in[i].x);
        sv += static_cast<double>(in[i].y);
    }
    const double count = static_cast<double>(n);
    const double mu = su / count, mv = sv / count;
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0, twice_area = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(in[i].x) - mu, y = static_cast<double>(in[i].y) - mv;
        const arcuv_f2& next = in[i + 1 < n ? i + 1 : 0];
        const double xn = static_cast<double>(next.x) - mu, yn = static_cast<double>(next.y) - mv;
        twice_area += x * yn - xn * y;
        const double xx = x * x, yy = y * y;
        suu += xx;
        svv += yy;
        suv += x * y;
        suuu += xx * x;
        svvv += yy * y;
        suvv += x * yy;
        svuu += y * xx;
    }
    if (area) *area = twice_area;
    const double r1 = (suuu + suvv) * 0.5, r2 = (svvv + svuu) * 0.5;
    const double det = suu * svv - suv * suv, spread = suu + svv;
    if (!(det > (kCircleLayoutFlat * spread) * spread)) return false;
    const double a = (r1 * svv - r2 * suv) / det, b = (r2 * suu - r1 * suv) / det;
    const float cu = static_cast<float>(mu + a), cv = static_cast<float>(mv + b);
    const float radius = static_cast<float>(sqrt((a * a + b * b) + spread / count));
    if (!isfinite(cu) || !isfinite(cv) || !isfinite(radius)) return false;
    *out = {cu, cv, radius};
    return true;
}

namespace circle_detail {

// The 3D length of the edge from point k to point next.
inline double edge_length(const arcuv_f3* pos, int32_t k, int32_t next) {
    const arcuv_f3& p = pos[next];
    const arcuv_f3& q = pos[k];
    const double dx = static_cast<double>(p.x) - static_cast<double>(q.x);
    const double dy = static_cast<double>(p.y) - static_cast<double>(q.y);
    const double dz = static_cast<double>(p.z) - static_cast<double>(q.z);
    return sqrt((dx * dx + dy * dy) + dz * dz);
}

inline bool fits_float(float centre, float radius) {
    return fabs(static_cast<double>(centre)) + static_cast<double>(radius) <= static_cast<double>(FLT_MAX);
}

// Lays the free points of one piece: from index a (its start, whose UV is start and
// polar angle t) for steps edges, spanning span radians; with place_start the start
// itself too (the unpinned anchor).
inline void lay_piece(const Library& lib, int32_t n, const arcuv_f3* pos, double w, const arcuv_f2& start, double t,
                      int32_t a, int64_t steps, double span, bool positive, const arcuv_f2& centre, float radius,
                      bool place_start, arcuv_f2* out) {
    // Indices walk the loop by one, wrapping at n (no division per point).
    auto after = [n](int32_t k) { return k + 1 == n ? 0 : k + 1; };
    double total = 0;
    if (pos) {
        int32_t k = a;
        for (int64_t j = 0; j < steps; ++j) {
            const int32_t next = after(k);
            total += edge_length(pos, k, next);
            k = next;
        }
    }
    const double sign = positive ? 1.0 : -1.0;
    double run = 0;
    int32_t at = a;  // point a + j, mod n
    if (!place_start) at = after(at);
    for (int64_t j = place_start ? 0 : 1; j < steps; ++j) {
        const int32_t prev = at == 0 ? n - 1 : at - 1;
        if (j > 0 && pos) run += edge_length(pos, prev, at);
        const double e = static_cast<double>(j) / static_cast<double>(steps);
        const double p = (pos && total > 0) ? run / total : e;
        const double f = e + (p - e) * w;
        const double offset = sign * f * span;
        lib.point_on_arc(lib.add_arc(&start, &centre, step_clear_of_fold(t, offset), 1), radius, &centre, &out[at]);
        at = after(at);
    }
}

}  // namespace circle_detail

// Writes out[0..n-1]; in and out may be the same array (otherwise they must not overlap).
// positions: n 3D points or null (even angles); weight in [0, 1]; radius 0 for the
// fitted one; pinned: n bytes, non-zero for a pinned point, or null. out is untouched
// unless ok; pinned points are copied to it unchanged.
inline CircleLayoutStatus layout_on_circle(const Library& lib, int32_t n, const arcuv_f2* in, arcuv_f2* out,
                                           const arcuv_f3* positions = nullptr, float weight = 0,
                                           float radius = 0, const uint8_t* pinned = nullptr,
                                           CircleLayout* how = nullptr) {
    using namespace circle_detail;
    if (!lib.clockwise || !lib.add_arc || !lib.point_on_arc) return CircleLayoutStatus::missing_export;
    if (n < 3) return CircleLayoutStatus::too_few_points;
    for (int32_t i = 0; i < n; ++i)
        if (!isfinite(in[i].x) || !isfinite(in[i].y)) return CircleLayoutStatus::not_finite;
    if (positions)
        for (int32_t i = 0; i < n; ++i)
            if (!isfinite(positions[i].x) || !isfinite(positions[i].y) || !isfinite(positions[i].z))
                return CircleLayoutStatus::not_finite;
    if (!(weight >= 0 && weight <= 1)) return CircleLayoutStatus::bad_weight;
    if (!(radius == 0 || (radius >= kCircleLayoutMinRadius && isfinite(radius)))) return CircleLayoutStatus::bad_radius;
    CircleLayout layout;
    double area = 0;
    if (!fit_circle(n, in, &layout.circle, &area)) return CircleLayoutStatus::no_circle;
    if (radius != 0) {
        layout.circle.z = radius;
    } else if (!(layout.circle.z >= kCircleLayoutMinRadius)) {
        return CircleLayoutStatus::no_circle;
    }
    const float r = layout.circle.z;
    const arcuv_f2 centre = {layout.circle.x, layout.circle.y};
    if (!fits_float(centre.x, r) || !fits_float(centre.y, r))
        return radius != 0 ? CircleLayoutStatus::bad_radius : CircleLayoutStatus::no_circle;

    if (area != 0) {
        layout.positive = area > 0;
    } else {
        const int64_t third = static_cast<int64_t>(n) / 3, two_thirds = 2 * static_cast<int64_t>(n) / 3;
        layout.positive = lib.clockwise(&in[0], &in[third], &in[two_thirds], &centre) != 0;
    }
    const double sign = layout.positive ? 1.0 : -1.0;

    int32_t first_pin = -1, last_pin = -1;
    if (pinned)
        for (int32_t i = 0; i < n; ++i)
            if (pinned[i]) {
                if (first_pin < 0) first_pin = i;
                last_pin = i;
                ++layout.pins;
            }
    const double w = static_cast<double>(weight);
    if (layout.pins == n) {  // nothing to move
        for (int32_t i = 0; i < n; ++i) out[i] = in[i];
        if (how) *how = layout;
        return CircleLayoutStatus::ok;
    }

    if (layout.pins <= 1) {
        const int32_t a = layout.pins ? first_pin : 0;
        const arcuv_f2 anchor = in[a];
        const double t = polar_angle_of(lib, anchor, centre);
        if (isnan(t)) return CircleLayoutStatus::point_at_centre;
        if (layout.pins) out[a] = anchor;
        lay_piece(lib, n, positions, w, anchor, t, a, n, kArcTurn, layout.positive, centre, r,
                  layout.pins == 0, out);
        if (how) *how = layout;
        return CircleLayoutStatus::ok;
    }

    // Two or more pins: every span first, so that a refusal leaves out untouched.
    double spans = 0;
    for (int32_t i = first_pin, next; i <= last_pin; i = next) {
        next = i + 1;
        while (next < n && !pinned[next]) ++next;
        const int32_t end = next < n ? next : first_pin;
        const double ti = polar_angle_of(lib, in[i], centre), te = polar_angle_of(lib, in[end], centre);
        if (isnan(ti) || isnan(te)) return CircleLayoutStatus::point_at_centre;
        double d = sign * (te - ti);
        if (d < 0) d += kArcTurn;
        spans += d;
    }
    if (!(spans > 0.5 * kArcTurn && spans < 1.5 * kArcTurn))
        return CircleLayoutStatus::pins_out_of_order;
    for (int32_t i = first_pin, next; i <= last_pin; i = next) {
        next = i + 1;
        while (next < n && !pinned[next]) ++next;
        const int32_t end = next < n ? next : first_pin;
        const int64_t steps = next < n ? next - i : static_cast<int64_t>(n) - i + first_pin;
        const arcuv_f2 start = in[i];
        const double ti = polar_angle_of(lib, start, centre);
        double d = sign * (polar_angle_of(lib, in[end], centre) - ti);
        if (d < 0) d += kArcTurn;
        out[i] = start;
        lay_piece(lib, n, positions, w, start, ti, i, steps, d, layout.positive, centre, r, false, out);
    }
    if (how) *how = layout;
    return CircleLayoutStatus::ok;
}

}  // namespace arcuv

#endif  // ARCUV_CIRCLE_LAYOUT_HPP
