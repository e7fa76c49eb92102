// The arc layout's properties over seeded chains of 3 to 10^5 points, bent from 1e-7 of
// their length to a half circle and on round the long way: the points lie on the arc
// through the first, middle and last points and are evenly spaced along it, within the
// float rounding of their coordinates; the ends keep their bits; no two points coincide;
// and the layout run on its own result gives the same bits. The chains are made here in
// double, from the chord as the header does but with the C library's sine and cosine, and
// every measure is taken in double from the floats laid. The circle layout, which steps
// through float angles, is held to what they allow on loops of 10^5 points.
#include <math.h>

#include <algorithm>

#include "arcuv_arc_layout.hpp"
#include "arcuv_circle_layout.hpp"
#include "harness.hpp"
#include "random.hpp"

namespace {

const double kPi = 3.141592653589793;

// Half a float32 step at 1: the layout's unit of rounding, per unit of coordinate size.
const double kHalfStep = 1.0 / 16777216.0;

double uniform(t::Rng& rng, double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng.next() >> 11) * 0x1p-53);
}

struct Bent {
    double x0, y0, cx, cy, sweep;  // the first point, the chord and the signed sweep
    // The point at fraction f of the sweep along the arc.
    void at(double f, double* x, double* y) const {
        double gr = f, gi = 0;
        if (sweep != 0) {
            const double k = sin(sweep * f / 2) / sin(sweep / 2), a = sweep * (f - 1) / 2;
            gr = k * cos(a);
            gi = k * sin(a);
        }
        *x = x0 + (cx * gr - cy * gi);
        *y = y0 + (cx * gi + cy * gr);
    }
};

arcuv_f2 rounded(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }

// n points along the arc, the interior ones shifted along it by up to `jitter` of a step.
std::vector<arcuv_f2> chain_on(const Bent& b, int n, double jitter, t::Rng& rng) {
    std::vector<arcuv_f2> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double f = static_cast<double>(i) / (n - 1);
        if (i > 0 && i < n - 1) f += jitter * uniform(rng, -1, 1) / (n - 1);
        double x, y;
        b.at(f, &x, &y);
        pts[static_cast<size_t>(i)] = rounded(x, y);
    }
    return pts;
}

double largest(const std::vector<arcuv_f2>& pts) {
    double m = 0;
    for (const arcuv_f2& p : pts)
        m = std::max(m, std::max(fabs(static_cast<double>(p.x)), fabs(static_cast<double>(p.y))));
    return m;
}

double gap(const arcuv_f2& p, const arcuv_f2& q) {
    const double dx = static_cast<double>(q.x) - static_cast<double>(p.x);
    const double dy = static_cast<double>(q.y) - static_cast<double>(p.y);
    return sqrt(dx * dx + dy * dy);
}

// What one chain's layout is measured to be.
struct Measure {
    bool ok = false, ends = false, again_same = false, apart = false;
    double off_arc = 0, off_gap = 0;  // worst, in units of rounding
    double max_over_min = 0;
};

// The circle through three floats, in double: centre on the chord's perpendicular
// bisector, radius the distance to the first point, so that a point's distance from the
// circle is measured without the cancellation a radius found on its own would bring.
struct Circle {
    double cx = 0, cy = 0, r = 0;
    bool line = false;
    Circle(const arcuv_f2& a, const arcuv_f2& m, const arcuv_f2& b) {
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
        const double ux = static_cast<double>(m.x) - ax, uy = static_cast<double>(m.y) - ay;
        const double vx = static_cast<double>(b.x) - ax, vy = static_cast<double>(b.y) - ay;
        const double d = 2 * (ux * vy - uy * vx);
        if (d == 0) {
            line = true;
            return;
        }
        const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
        const double ox = (vy * uu - uy * vv) / d, oy = (ux * vv - vx * uu) / d;
        cx = ax + ox, cy = ay + oy, r = sqrt(ox * ox + oy * oy);
    }
    // Distance of p from the circle (from the chord's line when the points are on one).
    double off(const arcuv_f2& p, const arcuv_f2& a, const arcuv_f2& b) const {
        const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
        if (line) {
            const double ex = static_cast<double>(b.x) - static_cast<double>(a.x);
            const double ey = static_cast<double>(b.y) - static_cast<double>(a.y);
            return fabs((px - static_cast<double>(a.x)) * ey - (py - static_cast<double>(a.y)) * ex) /
                   sqrt(ex * ex + ey * ey);
        }
        const double dx = px - cx, dy = py - cy;
        return fabs(sqrt(dx * dx + dy * dy) - r);
    }
};

Measure measure(const std::vector<arcuv_f2>& in, const Bent& b) {
    const arcuv::Library& lib = t::target().lib;
    const int n = static_cast<int>(in.size());
    Measure m;
    std::vector<arcuv_f2> out(in.size(), arcuv_f2{-7.25f, 3.5f});
    if (arcuv::layout_on_arc(lib, n, in.data(), out.data()) != arcuv::ArcLayoutStatus::ok) return m;
    m.ok = true;
    m.ends = t::bits(out[0].x) == t::bits(in[0].x) && t::bits(out[0].y) == t::bits(in[0].y) &&
             t::bits(out.back().x) == t::bits(in.back().x) && t::bits(out.back().y) == t::bits(in.back().y);
    const double unit = kHalfStep * std::max(largest(in), largest(out));
    // On the arc through the input's three points.
    const Circle c(in[0], in[static_cast<size_t>(n / 2)], in.back());
    for (const arcuv_f2& p : out) m.off_arc = std::max(m.off_arc, c.off(p, in[0], in.back()) / unit);
    // Evenly spaced: every gap the chord of one step of the sweep.
    const double want = b.sweep == 0 ? sqrt(b.cx * b.cx + b.cy * b.cy) / (n - 1)
                                     : fabs(sqrt(b.cx * b.cx + b.cy * b.cy) * sin(b.sweep / (2.0 * (n - 1))) /
                                            sin(b.sweep / 2));
    double lo = INFINITY, hi = 0;
    m.apart = true;
    for (int i = 0; i + 1 < n; ++i) {
        const arcuv_f2 &p = out[static_cast<size_t>(i)], &q = out[static_cast<size_t>(i + 1)];
        const double g = gap(p, q);
        lo = std::min(lo, g);
        hi = std::max(hi, g);
        m.off_gap = std::max(m.off_gap, fabs(g - want) / unit);
        if (t::bits(p.x) == t::bits(q.x) && t::bits(p.y) == t::bits(q.y)) m.apart = false;
    }
    m.max_over_min = hi / lo;
    std::vector<arcuv_f2> again(in.size(), arcuv_f2{-7.25f, 3.5f});
    m.again_same = arcuv::layout_on_arc(lib, n, out.data(), again.data()) == arcuv::ArcLayoutStatus::ok;
    for (int i = 0; m.again_same && i < n; ++i)
        m.again_same = t::bits(again[static_cast<size_t>(i)].x) == t::bits(out[static_cast<size_t>(i)].x) &&
                       t::bits(again[static_cast<size_t>(i)].y) == t::bits(out[static_cast<size_t>(i)].y);
    return m;
}

// The bounds, in units of rounding: a point kept is within kArcKeep units of its place,
// one laid within half a float step of each coordinate, and a moved middle point shifts
// the arc by about as much again; a gap adds two points' errors.
const double kOffArc = arcuv::kArcKeep + 2;
const double kOffGap = 2 * (arcuv::kArcKeep + 1) * 1.5;

}  // namespace

TEST(arc_properties, seeded_chains_lie_evenly_on_their_arc_and_are_their_own_fixed_point) {
    t::Rng rng(20270104);
    int laid = 0, refused = 0, long_chains = 0, flattest = 0;
    long points = 0;
    for (int k = 0; k < 240; ++k) {
        // Bend: the sagitta over the chord, from 1e-7 to 1/2 (a half circle), and a sixth of
        // the chains round the long way, to a sweep of 6.1 radians.
        const bool long_way = k % 6 == 5;
        const double bend = exp(uniform(rng, log(1e-7), log(0.5)));
        const double sweep = (long_way ? uniform(rng, kPi, 6.1) : 4 * atan(2 * bend)) * (rng.chance(50) ? 1 : -1);
        // The circle export refuses chords whose du/dv differ by less than 0.002, so the
        // flatter chains run nearly along u, as a row of a UV grid does.
        const double tilt = std::min(kPi / 2, 0.5 * sqrt(fabs(sweep) / 0.004)) * uniform(rng, -1, 1);
        const double heading = tilt + (rng.chance(50) ? 0 : kPi);
        const double length = uniform(rng, 1, 3);
        Bent b = {uniform(rng, -2, 2), uniform(rng, -2, 2), length * cos(heading), length * sin(heading), sweep};
        // 3 to 10^5 points, evenly in their logarithm, as many as keep a step of the arc
        // above 25 float steps.
        const double arc_length = fabs(sweep) < 1e-12 ? length : length * fabs(sweep / 2) / fabs(sin(sweep / 2));
        // The largest coordinate: a short arc keeps within its chord's circle, a long one
        // within its own circle's diameter of the first point.
        const double reach = 3 + length + (long_way ? length / fabs(sin(sweep / 2)) : 0);
        const int most = static_cast<int>(std::min(1e5, arc_length / (25 * kHalfStep * 2 * reach)));
        int n = k < 4 ? 100000 : static_cast<int>(exp(uniform(rng, log(3.0), log(1e5 + 1))));
        n = std::max(3, std::min(n, most));
        const double jitter = rng.chance(25) ? 0 : uniform(rng, 0, 0.45);
        const std::vector<arcuv_f2> in = chain_on(b, n, jitter, rng);
        const std::string at = "chain " + std::to_string(k) + ": n = " + std::to_string(n) +
                               ", sweep " + std::to_string(sweep) + ", bend " + std::to_string(bend);
        const Measure m = measure(in, b);
        if (!m.ok) {
            ++refused;
            continue;
        }
        ++laid;
        points += n;
        long_chains += n >= 50000;
        flattest += fabs(sweep) < 1e-5;
        CHECK_MSG(m.ends, at + ": the ends moved");
        CHECK_MSG(m.apart, at + ": two points coincide");
        CHECK_MSG(m.off_arc <= kOffArc, at + ": a point " + std::to_string(m.off_arc) + " units off the arc");
        CHECK_MSG(m.off_gap <= kOffGap, at + ": a gap " + std::to_string(m.off_gap) + " units off the even step");
        CHECK_MSG(m.again_same, at + ": laid again, the result changes");
    }
    // The circle export turns away only the odd chain; the long and the flattest were met.
    CHECK_MSG(refused <= 12 && long_chains >= 4 && flattest >= 10 && points > 1000000,
              std::to_string(laid) + " laid, " + std::to_string(refused) + " refused, " +
                  std::to_string(long_chains) + " of 50 000 points or more, " + std::to_string(flattest) +
                  " bent by less than 1e-5, " + std::to_string(points) + " points in all");
}

// A row of 501 UVs over 0.8 of the UV square, bent by 1e-2 to 1e-7 of its length: its
// gaps even within float rounding, max/min at most 1.001 (single-precision angles gave
// 1.07 at 1e-3, 23 at 1e-4 and points on one spot from 1e-5), and laid again unchanged.
// Its points are the even ones in u, each lifted by the bend's parabola, so the arc
// layout moves every one of them.
TEST(arc_properties, a_long_row_bent_ever_less_stays_even) {
    for (double bend : {1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7}) {
        const int n = 501;
        std::vector<arcuv_f2> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double s = 2.0 * i / (n - 1) - 1;
            in[static_cast<size_t>(i)] = rounded(0.1 + 0.8 * i / (n - 1), 0.5 + bend * 0.8 * (1 - s * s));
        }
        // The sweep of the arc through the first, middle and last points: 4 atan(2 h), h the
        // sagitta over the chord.
        const double h = (static_cast<double>(in[250].y) - 0.5) / (static_cast<double>(in[500].x) - static_cast<double>(in[0].x));
        const Bent b = {static_cast<double>(in[0].x), static_cast<double>(in[0].y),
                        static_cast<double>(in[500].x) - static_cast<double>(in[0].x), 0, 4 * atan(2 * h)};
        const Measure m = measure(in, b);
        const std::string at = "bend " + std::to_string(bend);
        CHECK_MSG(m.ok, at + ": refused");
        if (!m.ok) continue;
        CHECK_MSG(m.max_over_min <= 1.001, at + ": max/min gap " + std::to_string(m.max_over_min));
        CHECK_MSG(m.ends && m.apart && m.again_same, at);
        CHECK_MSG(m.off_arc <= kOffArc, at + ": a point " + std::to_string(m.off_arc) + " units off the arc");
    }
}

// The edges of the rule, one row each: a chain straight within rounding is laid on its
// chord; one exactly straight is refused, as the circle export refuses it; a half circle
// and nearly a full one are met with their points where the angles put them.
TEST(arc_properties, straight_half_and_nearly_full) {
    const arcuv::Library& lib = t::target().lib;
    // Below 0.5 a float step is 3e-8, within the rounding of the row's coordinates (up to 0.9).
    const float below = nextafterf(0.5f, 0.0f);
    struct Row {
        const char* what;
        std::vector<arcuv_f2> in;
        arcuv::ArcLayoutStatus status;
        double sweep;  // of the arc the points must lie on, evenly
    } rows[] = {
        {"a row whose middle is a float step below its line", {{0.1f, 0.5f}, {0.3f, 0.4f}, {0.5f, below}, {0.7f, 0.25f}, {0.9f, 0.5f}},
         arcuv::ArcLayoutStatus::ok, 0},
        {"a row on one v", {{0.1f, 0.5f}, {0.5f, 0.5f}, {0.9f, 0.5f}}, arcuv::ArcLayoutStatus::no_circle, 0},
        {"collinear on a slope", {{0, 0}, {1, 1}, {2, 2}}, arcuv::ArcLayoutStatus::no_circle, 0},
        {"a half circle", {{1, 0}, {0.9f, 0.3f}, {0, 1}, {-0.8f, 0.7f}, {-1, 0}}, arcuv::ArcLayoutStatus::ok, kPi},
        {"round the long way", {{1, 0}, {0.3f, -0.9f}, {-1, 0}, {-0.2f, 0.9f}, {0, 1}}, arcuv::ArcLayoutStatus::ok,
         -1.5 * kPi},
    };
    for (const Row& r : rows) {
        const int n = static_cast<int>(r.in.size());
        std::vector<arcuv_f2> out(r.in.size(), arcuv_f2{-7.25f, 3.5f});
        arcuv::ArcLayout how;
        const arcuv::ArcLayoutStatus st = arcuv::layout_on_arc(lib, n, r.in.data(), out.data(), &how);
        CHECK_MSG(st == r.status, r.what);
        if (st != arcuv::ArcLayoutStatus::ok) {
            for (const arcuv_f2& p : out) CHECK_MSG(p.x == -7.25f && p.y == 3.5f, std::string(r.what) + ": out written");
            continue;
        }
        CHECK_MSG(fabs(static_cast<double>(how.sweep) - fabs(r.sweep)) < 1e-6, std::string(r.what) + ": sweep " + std::to_string(how.sweep));
        const Bent b = {static_cast<double>(r.in[0].x), static_cast<double>(r.in[0].y),
                        static_cast<double>(r.in.back().x) - static_cast<double>(r.in[0].x),
                        static_cast<double>(r.in.back().y) - static_cast<double>(r.in[0].y), r.sweep};
        for (int i = 0; i < n; ++i) {
            double x, y;
            b.at(static_cast<double>(i) / (n - 1), &x, &y);
            CHECK_NEAR(out[static_cast<size_t>(i)].x, static_cast<float>(x), 2e-7f, std::string(r.what) + ", point " + std::to_string(i));
            CHECK_NEAR(out[static_cast<size_t>(i)].y, static_cast<float>(y), 2e-7f, std::string(r.what) + ", point " + std::to_string(i));
        }
        // On the chord, the points that move keep the row's v exactly; the middle, a float
        // step off, keeps its own.
        if (r.sweep == 0)
            for (int i = 1; i < n - 1; ++i)
                CHECK_SAME(out[static_cast<size_t>(i)].y, i == n / 2 ? below : 0.5f,
                           std::string(r.what) + ", point " + std::to_string(i));
        const Measure m = measure(r.in, b);
        CHECK_MSG(m.ends && m.apart && m.again_same, r.what);
    }
}

// A loop of 10^5 points, small and large, and far from the origin: every gap within the
// resolution of the float angles the layout steps through (the arc-stepping and
// point-on-arc exports take float32 radians, 4.8e-7 apart below 2 pi, so a point may sit
// up to that angle, times the radius, from its place) plus the rounding of two points.
// The fit, in double, is not what limits it: the circle found is the one the points were
// made on, within rounding.
TEST(arc_properties, a_loop_of_1e5_points_on_its_circle_is_even_within_its_float_angles) {
    const arcuv::Library& lib = t::target().lib;
    const int n = 100000;
    const double pi = 3.141592653589793, angle_step = 0x1p-21;
    struct Loop {
        double cu, cv, r;
    } loops[] = {{0.5, 0.5, 0.4}, {0.5, 0.5, 100}, {2000, -3000, 50}};
    for (const Loop& l : loops) {
        std::vector<arcuv_f2> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
        const std::vector<uint8_t> pins(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            const double a = 0.3 + 2 * pi * i / n;
            in[static_cast<size_t>(i)] = {static_cast<float>(l.cu + l.r * cos(a)), static_cast<float>(l.cv + l.r * sin(a))};
        }
        const std::string at = "radius " + std::to_string(l.r) + " about (" + std::to_string(l.cu) + ", " + std::to_string(l.cv) + ")";
        arcuv::CircleLayout how;
        const arcuv::CircleLayoutStatus st = arcuv::layout_on_circle(lib, n, in.data(), out.data(), nullptr, 0, 0, pins.data(), &how);
        CHECK_MSG(st == arcuv::CircleLayoutStatus::ok, at);
        if (st != arcuv::CircleLayoutStatus::ok) continue;
        const double size = fabs(l.cu) + fabs(l.cv) + l.r;
        CHECK_MSG(fabs(static_cast<double>(how.circle.z) - l.r) <= 8 * 0x1p-24 * size, at + ": fitted radius " + std::to_string(how.circle.z));
        const double want = 2 * l.r * sin(pi / n);
        const double bound = 2 * l.r * angle_step + 4 * 0x1p-24 * size;
        double lo = INFINITY, hi = 0, worst = 0;
        for (int i = 0; i < n; ++i) {
            const arcuv_f2 &p = out[static_cast<size_t>(i)], &q = out[static_cast<size_t>((i + 1) % n)];
            const double du = static_cast<double>(q.x) - static_cast<double>(p.x), dv = static_cast<double>(q.y) - static_cast<double>(p.y);
            const double g = sqrt(du * du + dv * dv);
            lo = fmin(lo, g);
            hi = fmax(hi, g);
            worst = fmax(worst, fabs(g - want));
        }
        CHECK_MSG(worst <= bound, at + ": a gap " + std::to_string(worst / want) + " of a step off, max/min " +
                                      std::to_string(hi / lo));
        CHECK_MSG(lo > 0, at + ": two points on one spot");
    }
}
