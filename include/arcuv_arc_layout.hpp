// arcuv_arc_layout.hpp: lay a chain of UV points evenly on a circular arc (header-only,
// for C++ hosts; needs arcuv_loader.hpp). Compile it as the library is compiled:
// -ffp-contract=off, no -ffast-math, SSE2 arithmetic on i386.
//
//     arcuv::ArcLayout how;
//     if (arcuv::layout_on_arc(lib, n, chain, out, &how) != arcuv::ArcLayoutStatus::ok) ...
//
// The arc is the one through the chain's first, middle (index n/2) and last points,
// travelled from the first through the middle to the last, the long way round when the
// middle lies on the far side. The circle export decides, as it always has, whether there
// is one: a chain whose three points it refuses is refused (no_circle). The rest is
// written here, in double with + - * / and sqrt only, each step rounded as IEEE 754
// fixes, and each coordinate rounded to float32 once, so every binary and every host
// that compiles this header gets the same bits (the exports' float arc cosines would not
// do: near a straight line one float step of their angle is many steps of the chain).
// Nothing depends on the radius, which grows without bound as the chain straightens: the
// arc is held by its chord and the turn at the middle point.
//
// 1. With P0, M, P1 the first, middle and last points widened to double, a = M - P0,
//    b = P1 - M, c = P1 - P0: cross = a.x*b.y - a.y*b.x, dot = a.x*b.x + a.y*b.y, and the
//    turn at the middle B = atan2(cross, dot) in (-pi, pi] (arc_atan2 below). The sweep
//    is 2B: the arc from P0 to P1 through M turns by twice the turn at any point on it.
// 2. The chain is straight within rounding when the middle point is nearer the chord's
//    line than the float spacing of the three points' coordinates (|cross| / |c| <= unit,
//    unit = 2^-24 * the largest |coordinate| of P0, M, P1) and lies between the ends
//    (dot > 0): then B = 0 and the chain is laid on the chord.
// 3. Point i of n is P0 + c * g, c taken as a complex number, with f = i / (n-1) and
//    e = (n-1-i) / (n-1), the fraction of the sweep still to go: g = f on the chord; on
//    an arc, g = k * (cos(B*e) - i sin(B*e)) with k = sin(B*(1-e)) / sin(B), that is
//    g = (exp(i 2B (1-e)) - 1) / (exp(i 2B) - 1), the rotation of the chord's start by
//    the fraction 1-e of the sweep. So the points are 2B / (n-1) apart in angle, g tends
//    to f as B does, and g = 0 at the first point and exactly 1 at the last. With
//    (s, co) = sine and cosine of B*e and cot = cos(B) / sin(B): k = co - cot * s,
//    gr = k * co, gi = -(k * s), x = P0.x + (c.x*gr - c.y*gi), y = P0.y + (c.x*gi +
//    c.y*gr). Sine and cosine are arc_sin_cos below: the angle less the nearest
//    multiple of pi/2 (in two parts), then Taylor series to the 17th and 16th powers;
//    atan2 halves its argument once more and sums to the 25th power.
// 4. The rule that makes the layout its own fixed point: a point keeps its input floats
//    when both of its coordinates are within kArcKeep units of where step 3 puts it
//    (unit = 2^-24 * the largest of |x|, |y| and every |coordinate| of P0, M, P1), and
//    takes its position rounded to float32 otherwise. The ends are always kept. When the
//    middle point moves, the arc is then taken again through P0, the middle's new
//    floats and P1 (if the circle export has a circle through them), the middle keeps
//    those floats and every other point is laid on that arc: the result's own first,
//    middle and last points are those of the arc it lies on, within rounding of each of
//    its points, so laying the result again keeps every point and every bit.
// how->circle is the circle export's circle through the three points of the arc used,
// how->sweep = float(|2B|) and how->positive is true when cross > 0 (or the chain is laid
// on its chord with cross >= 0): travel towards growing polar angles.
//
// The circle layout (arcuv_circle_layout.hpp) steps through the arc-stepping export,
// whose fold back by 6.2831, not a full turn, would put a point stepped past it 8.5e-5
// radians beyond where it belongs; step_clear_of_fold() below hands each step over as an
// angle that stays below kArcFoldGuard.
#ifndef ARCUV_ARC_LAYOUT_HPP
#define ARCUV_ARC_LAYOUT_HPP

#include <math.h>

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

// The layout's pi, a float32 literal: an arc of sweep above it goes the long way round.
constexpr float kArcLayoutPi = 3.14159265f;

// A point within this many units (step 4) of its place keeps its input floats: more than
// a laid point's rounding plus the shift of the arc when its middle point is rounded.
constexpr double kArcKeep = 3.0;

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

namespace arc_detail {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kTanEighthPi = 0.41421356237309503;
// pi/2 in two parts, the first of 33 bits, so that j * kHalfPiHi is exact for small j.
constexpr double kHalfPiHi = 1.57079632673412561417e+00;
constexpr double kHalfPiLo = 6.07710050650619224932e-11;
// 2^-24: half a float32 step at 1, the unit of steps 2 and 4.
constexpr double kFloatHalfStep = 1.0 / 16777216.0;

// Taylor coefficients, each one division the compiler rounds as IEEE 754 does.
constexpr double kSin[] = {-1.0 / 6,           1.0 / 120,           -1.0 / 5040,
                           1.0 / 362880,       -1.0 / 39916800,     1.0 / 6227020800.0,
                           -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
constexpr double kCos[] = {-1.0 / 2,          1.0 / 24,            -1.0 / 720,
                           1.0 / 40320,       -1.0 / 3628800,      1.0 / 479001600,
                           -1.0 / 87178291200.0, 1.0 / 20922789888000.0};
constexpr double kAtan[] = {-1.0 / 3,  1.0 / 5,  -1.0 / 7,  1.0 / 9,  -1.0 / 11, 1.0 / 13,
                            -1.0 / 15, 1.0 / 17, -1.0 / 19, 1.0 / 21, -1.0 / 23, 1.0 / 25};

// sin x and cos x for |x| up to a few pi.
inline void arc_sin_cos(double x, double* s, double* c) {
    const double q = x * (2 / kPi);
    const int j = static_cast<int>(q < 0 ? q - 0.5 : q + 0.5);
    const double r = (x - j * kHalfPiHi) - j * kHalfPiLo;  // |r| <= pi/4, nearly
    const double z = r * r;
    double ps = kSin[7], pc = kCos[7];
    for (int k = 6; k >= 0; --k) {
        ps = kSin[k] + z * ps;
        pc = kCos[k] + z * pc;
    }
    const double sr = r + (r * z) * ps, cr = 1.0 + z * pc;
    switch (j & 3) {
    case 0: *s = sr, *c = cr; break;
    case 1: *s = cr, *c = -sr; break;
    case 2: *s = -sr, *c = -cr; break;
    default: *s = -cr, *c = sr; break;
    }
}

// atan w for |w| <= tan(pi/8): halved once, atan w = 2 atan(w / (1 + sqrt(1 + w*w))).
inline double arc_atan_small(double w) {
    const double h = w / (1.0 + sqrt(1.0 + w * w));
    const double z = h * h;
    double p = kAtan[11];
    for (int k = 10; k >= 0; --k) p = kAtan[k] + z * p;
    return 2 * (h + (h * z) * p);
}

// atan2(y, x) in (-pi, pi]; 0 for (0, 0).
inline double arc_atan2(double y, double x) {
    const double ay = fabs(y), ax = fabs(x);
    if (ay == 0 && ax == 0) return 0;
    const bool steep = ay > ax;
    const double z = steep ? ax / ay : ay / ax;
    double a = z > kTanEighthPi ? kQuarterPi + arc_atan_small((z - 1) / (z + 1)) : arc_atan_small(z);
    if (steep) a = kHalfPi - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

// The larger of a and b (no fmax: arcuvbatch.wasm links no C library).
inline double larger(double a, double b) { return a > b ? a : b; }

inline double largest_magnitude(const arcuv_f2& p, double m) {
    return larger(m, larger(fabs(static_cast<double>(p.x)), fabs(static_cast<double>(p.y))));
}

// The arc through P0, M and P1, steps 1 and 2.
struct Arc {
    double x0 = 0, y0 = 0, cx = 0, cy = 0;  // P0 and the chord
    double turn = 0, sin_turn = 0, cot_turn = 0;  // B, sin B, cos B / sin B; 0 on the chord
    double scale = 0;                       // the largest |coordinate| of P0, M, P1
    bool positive = true;
    bool on_chord = false;

    Arc(const arcuv_f2& first, const arcuv_f2& middle, const arcuv_f2& last) {
        x0 = static_cast<double>(first.x), y0 = static_cast<double>(first.y);
        const double mx = static_cast<double>(middle.x), my = static_cast<double>(middle.y);
        const double x1 = static_cast<double>(last.x), y1 = static_cast<double>(last.y);
        const double ax = mx - x0, ay = my - y0, bx = x1 - mx, by = y1 - my;
        cx = x1 - x0, cy = y1 - y0;
        const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
        scale = largest_magnitude(last, largest_magnitude(middle, largest_magnitude(first, 0)));
        const double chord = sqrt(cx * cx + cy * cy);
        on_chord = dot > 0 && fabs(cross) <= chord * (kFloatHalfStep * scale);
        positive = on_chord ? cross >= 0 : cross > 0;
        if (!on_chord) {
            turn = arc_atan2(cross, dot);
            double c;
            arc_sin_cos(turn, &sin_turn, &c);
            cot_turn = c / sin_turn;
        }
    }
    // Laid points need the chord and, off it, a turn whose sine is not zero.
    bool usable() const {
        return (cx != 0 || cy != 0) && (on_chord || (sin_turn != 0 && isfinite(cot_turn))) && isfinite(cx) &&
               isfinite(cy);
    }
    float sweep() const { return static_cast<float>(fabs(2 * turn)); }

    // Point i of n, step 3.
    void at(int32_t i, int32_t n, double* x, double* y) const {
        const double steps = static_cast<double>(n - 1);
        double gr, gi = 0;
        if (on_chord) {
            gr = static_cast<double>(i) / steps;
        } else {
            const double e = static_cast<double>(n - 1 - i) / steps;
            double s, co;
            arc_sin_cos(turn * e, &s, &co);
            const double k = co - cot_turn * s;
            gr = k * co;
            gi = -(k * s);
        }
        *x = x0 + (cx * gr - cy * gi);
        *y = y0 + (cx * gi + cy * gr);
    }

    // Point i's floats, step 4: the input's when it is within kArcKeep units, else the
    // place rounded. Returns true when the input is kept.
    bool place(int32_t i, int32_t n, const arcuv_f2& given, arcuv_f2* out) const {
        double x, y;
        at(i, n, &x, &y);
        const double unit = kFloatHalfStep * larger(scale, larger(fabs(x), fabs(y)));
        const double keep = kArcKeep * unit;
        if (fabs(x - static_cast<double>(given.x)) <= keep && fabs(y - static_cast<double>(given.y)) <= keep) {
            *out = given;
            return true;
        }
        *out = {static_cast<float>(x), static_cast<float>(y)};
        return false;
    }
};

}  // namespace arc_detail

// Writes out[0..n-1]; in and out may be the same array. out is untouched unless ok.
inline ArcLayoutStatus layout_on_arc(const Library& lib, int32_t n, const arcuv_f2* in, arcuv_f2* out,
                                     ArcLayout* how = nullptr) {
    using arc_detail::Arc;
    if (!lib.circle || !lib.clockwise || !lib.vertex_angle || !lib.add_arc || !lib.point_on_arc)
        return ArcLayoutStatus::missing_export;
    if (n < 3) return ArcLayoutStatus::too_few_points;
    const int32_t mid = n / 2;
    const arcuv_f2 first = in[0], middle = in[mid], last = in[n - 1];
    ArcLayout layout;
    if (!lib.circle(&first, &middle, &last, &layout.circle)) return ArcLayoutStatus::no_circle;
    Arc arc(first, middle, last);
    if (!arc.usable()) return ArcLayoutStatus::no_circle;

    // The middle point first: when it moves, the arc through its new floats is the one
    // the rest is laid on, so that the result's three points hold the arc it lies on.
    arcuv_f2 laid_middle;
    if (!arc.place(mid, n, middle, &laid_middle)) {
        arcuv_f3 again;
        const Arc through(first, laid_middle, last);
        if (through.usable() && lib.circle(&first, &laid_middle, &last, &again)) {
            arc = through;
            layout.circle = again;
        }
    }
    layout.positive = arc.positive;
    layout.sweep = arc.sweep();
    for (int32_t i = 1; i < n - 1; ++i)
        if (i != mid) arc.place(i, n, in[i], &out[i]);
    out[mid] = laid_middle;
    out[0] = first;
    out[n - 1] = last;
    if (how) *how = layout;
    return ArcLayoutStatus::ok;
}

}  // namespace arcuv

#endif  // ARCUV_ARC_LAYOUT_HPP
