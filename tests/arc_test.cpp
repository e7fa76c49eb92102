// The arc and circle exports: documented values, the mended faults, the fold around
// 0, 6.2831 and 12.5662, and a differential test against the literal model.
#include <float.h>

#include "harness.hpp"
#include "model.hpp"
#include "random.hpp"

namespace {

// Both the library's and the model's output start from this value before a circle call, so a
// refusal can be recognised by the bytes being unchanged, and a write by one side alone shows as a
// difference.
const arcuv_f3 kUntouched = {-777.0f, -777.0f, -777.0f};

}  // namespace

// Each row goes through the library and the model, which must agree on the status and on the bits,
// and then against hand-worked numbers. The first row, (0, 1), (1, 2), (2, 1), has its centre at
// (1, 1) and radius 1, since each point is one unit from that centre.
TEST(arc, circle_through_three_points) {
    T_NEED(circle, ARCUV_NAME_CIRCLE);
    // cx, cy and r are read only when ok is true; the refused rows fill them with zeros that
    // nothing compares.
    struct Row {
        const char* what;
        arcuv_f2 p1, p2, p3;
        bool ok;
        float cx, cy, r;
    } rows[] = {
        {"unit circle", {0, 1}, {1, 2}, {2, 1}, true, 1, 1, 1},
        {"collinear diagonal", {0, 0}, {1, 1}, {2, 2}, false, 0, 0, 0},
        {"steep chords within the du/dv tolerance", {0, 0}, {0.1f, 100}, {0.3f, 200}, false, 0, 0, 0},
        {"all on one horizontal line", {0, 0}, {1, 0}, {2, 0}, false, 0, 0, 0},
        {"p1 = p3", {0, 0}, {1, 1}, {0, 0}, false, 0, 0, 0},
        {"p1, p2 share v", {0, 0}, {2, 0}, {1, 1}, true, 1, 0, 1},
        {"p2, p3 share v", {0, 1}, {1, 0}, {2, 0}, true, 1.5f, 1.5f, 1.5811388f},
        {"p1 = p2", {1, 1}, {1, 1}, {3, 2}, false, 0, 0, 0},
        {"p2 = p3", {3, 2}, {1, 1}, {1, 1}, false, 0, 0, 0},
        {"NaN coordinate", {NAN, 0}, {1, 1}, {2, 0}, false, 0, 0, 0},
        {"NaN v", {0, NAN}, {1, 1}, {2, 0}, false, 0, 0, 0},
        {"overflowing squares", {1e30f, 0}, {0, 1e30f}, {-1e30f, 0}, false, 0, 0, 0},
        {"infinite coordinate", {INFINITY, 0}, {0, 1}, {-1, 0}, false, 0, 0, 0},
    };
    for (auto& r : rows) {
        arcuv_f3 out = kUntouched, ref = kUntouched;
        arcuv_bool got = t::target().lib.circle(&r.p1, &r.p2, &r.p3, &out);
        arcuv_bool want = model::circle(&r.p1, &r.p2, &r.p3, &ref);
        CHECK_MSG(got == want, r.what);
        CHECK_MSG(got == (r.ok ? 1 : 0), r.what);
        // These three run for refused rows too: out and ref both still hold the starting value
        // there, so they compare equal unless one side wrote.
        CHECK_SAME(out.x, ref.x, r.what);
        CHECK_SAME(out.y, ref.y, r.what);
        CHECK_SAME(out.z, ref.z, r.what);
        if (r.ok) {
            // The hand-worked numbers are rounded, so they get a tolerance, while the model above
            // must match exactly. For "p2, p3 share v" the centre is (1.5, 1.5) and the radius is
            // sqrt(1.5 * 1.5 + 0.5 * 0.5), about 1.5811388.
            CHECK_NEAR(out.x, r.cx, 1e-6f, r.what);
            CHECK_NEAR(out.y, r.cy, 1e-6f, r.what);
            CHECK_NEAR(out.z, r.r, 1e-6f, r.what);
        } else {
            // A refused call must leave all of out alone, not just return 0. Comparing bytes also
            // catches a write to a single field.
            CHECK_MSG(memcmp(&out, &kUntouched, sizeof out) == 0, std::string(r.what) + ": out was written");
        }
    }
}

// The angle is the one at v between the directions to p1 and p2, so (1, 0) and (0, 1) seen from
// the origin give pi/2. A vertex lying on either point has no direction to it, and the expected
// answer is NaN.
TEST(arc, vertex_angle) {
    T_NEED(vertex_angle, ARCUV_NAME_VERTEX_ANGLE);
    // A tol of zero selects the exact comparison. The rows that want NaN need it, because no
    // difference from NaN is ever within a tolerance.
    struct Row {
        const char* what;
        arcuv_f2 p1, p2, v;
        float want, tol;
    } rows[] = {
        {"right angle", {1, 0}, {0, 1}, {0, 0}, 1.5707964f, 3e-7f},
        {"same point twice", {1, 1}, {1, 1}, {0, 0}, 0, 0},
        {"straight through", {-1, 0}, {2, 0}, {0, 0}, 3.1415927f, 3e-7f},
        {"vertex on p1", {1, 1}, {2, 3}, {1, 1}, NAN, 0},
        {"vertex on p2", {1, 1}, {2, 3}, {2, 3}, NAN, 0},
        {"NaN coordinate", {NAN, 1}, {2, 3}, {0, 0}, NAN, 0},
    };
    for (auto& r : rows) {
        float got = t::target().lib.vertex_angle(&r.p1, &r.p2, &r.v);
        CHECK_SAME(got, model::vertex_angle(&r.p1, &r.p2, &r.v), r.what);
        if (r.tol == 0)
            CHECK_SAME(got, r.want, r.what);
        else
            CHECK_NEAR(got, r.want, r.tol, r.what);
    }
}

// An arc cosine of a value past 1 or -1 is NaN, so this holds the library to a real angle even
// where rounding carries the cosine over the edge.
TEST(arc, vertex_angle_of_nearly_collinear_points_is_never_nan) {
    T_NEED(vertex_angle, ARCUV_NAME_VERTEX_ANGLE);
    // Same-side and opposite-side collinear triples, where rounding pushes the cosine
    // past +-1 for a good share of them.
    int outside = 0;
    // The offsets from v are (s, 3s) and (2.5s, 7.5s) on one side and (-1.5s, -4.5s) on the other,
    // all along the direction (1, 3). The true angles are therefore 0 and pi, and only rounding
    // varies with s, which runs from 0.37 to 111.
    for (int i = 1; i <= 300; ++i) {
        float s = static_cast<float>(i) * 0.37f;
        arcuv_f2 v = {0.1f, 0.2f};
        arcuv_f2 same1 = {v.x + s, v.y + 3 * s}, same2 = {v.x + 2.5f * s, v.y + 7.5f * s};
        arcuv_f2 opp = {v.x - 1.5f * s, v.y - 4.5f * s};
        if (fabsf(model::cosine_at(&same1, &same2, &v)) > 1.0f) ++outside;
        if (fabsf(model::cosine_at(&same1, &opp, &v)) > 1.0f) ++outside;
        float a = t::target().lib.vertex_angle(&same1, &same2, &v);
        float b = t::target().lib.vertex_angle(&same1, &opp, &v);
        // NaN fails both comparisons, so the range check rejects it as well. The bound is as wide
        // as 1e-3 because the arc cosine is steep near 1: a cosine short by 6e-8 already gives an
        // angle of about 3.5e-4.
        CHECK_MSG(a >= 0 && a < 1e-3f, "same side " + t::show(a));
        CHECK_MSG(b > 3.14f && b <= 3.1415927f, "opposite sides " + t::show(b));
    }
    // Guards the test itself: without a triple whose unclamped cosine leaves the range, the checks
    // above would pass without meeting the case they are for.
    CHECK_MSG(outside > 0, "the family no longer reaches a cosine past +-1; pick another");
}

// The result is the polar angle of p about the centre, plus the arc when the flag is nonzero and
// minus it when zero, folded by 6.2831 or 12.5662. From (0, -1), an arc of 8 reaches about
// 12.7124, and taking off 12.5662 leaves about 0.146.
TEST(arc, add_arc_folds_with_the_library_constants) {
    T_NEED(add_arc, ARCUV_NAME_ADD_ARC);
    // Built with 3.14159 and not a closer pi, because the expected sums below have to carry the
    // same short constant.
    const float below = 2 * 3.14159f - 1.5707964f;  // polar angle of (0, -1), about 4.71238
    struct Row {
        const char* what;
        arcuv_f2 p;
        float arc;
        arcuv_bool positive;
        float want, tol;
    } rows[] = {
        {"1 comes back as 1", {1, 0}, 1, 1, 1, 2.4e-7f},
        {"6.2831..12.5662 loses a turn", {0, -1}, 2, 1, below + 2 - 6.2831f, 2e-6f},
        {"0..6.2831 stays", {0, -1}, 2, 0, below - 2, 2e-6f},
        {"above 12.5662 loses two turns", {0, -1}, 8, 1, below + 8 - 12.5662f, 2e-6f},
        {"negative passes through", {1, 0}, -1, 1, -1, 2.4e-7f},
        {"negative direction", {1, 0}, 1, 0, -1, 2.4e-7f},
        {"flag 2 is positive", {1, 0}, 1, 2, 1, 2.4e-7f},
    };
    for (auto& r : rows) {
        arcuv_f2 centre = {0, 0};
        float got = t::target().lib.add_arc(&r.p, &centre, r.arc, r.positive);
        CHECK_SAME(got, model::add_arc(&r.p, &centre, r.arc, r.positive), r.what);
        CHECK_NEAR(got, r.want, r.tol, r.what);
    }
    arcuv_f2 p = {1, 0}, centre = {0, 0}, off = {3, 4};
    // With no arc the direction makes no difference, and p sits at angle 0, yet the answer is
    // slightly below zero. Code that compares it with 0 exactly, or takes a negative result for a
    // negative arc, has to allow for that.
    for (arcuv_bool dir : {0, 1}) {
        float zero = t::target().lib.add_arc(&p, &centre, 0, dir);
        CHECK_MSG(zero < 0 && zero > -1e-6f, "arc 0 gives a tiny negative number: " + t::show(zero));
    }
    // Just at the constants: the float nearest each lies above the double constant.
    float at2pi = t::target().lib.add_arc(&p, &centre, 6.2831f, 1);
    float at4pi = t::target().lib.add_arc(&p, &centre, 12.5662f, 1);
    // Landing near 0 instead of near 6.2831 or 12.5662 proves that the turn was taken off right at
    // the boundary.
    CHECK_MSG(at2pi >= 0 && at2pi < 1e-6f, "at 6.2831: " + t::show(at2pi));
    CHECK_MSG(at4pi >= 0 && at4pi < 1e-6f, "at 12.5662: " + t::show(at4pi));
    CHECK(isnan(t::target().lib.add_arc(&p, &centre, NAN, 1)));
    // A point on its own centre has no polar angle, so NaN comes back just as it does for a NaN
    // arc.
    CHECK(isnan(t::target().lib.add_arc(&off, &off, 1, 1)));
}

// The point is centre + radius * (cos angle, sin angle). There is no refusal here: bad input shows
// up as NaN coordinates in out.
TEST(arc, point_on_arc_always_writes) {
    T_NEED(point_on_arc, ARCUV_NAME_POINT_ON_ARC);
    struct Row {
        const char* what;
        float angle, radius;
        arcuv_f2 centre;
        float wx, wy, tol;
    } rows[] = {
        {"0.5 rad", 0.5f, 2, {1, 1}, 1 + 2 * 0.87758256f, 1 + 2 * 0.47942554f, 1e-6f},
        {"angle 0", 0, 2, {1, 1}, 3, 1, 0},
        {"radius 0", 1.25f, 0, {1, 1}, 1, 1, 0},
        {"NaN angle", NAN, 2, {1, 1}, NAN, NAN, 0},
        {"infinite angle", INFINITY, 2, {1, 1}, NAN, NAN, 0},
        {"NaN radius", 0.5f, NAN, {1, 1}, NAN, NAN, 0},
    };
    for (auto& r : rows) {
        // The start value is neither a result nor NaN, so a call that skipped the write would fail
        // even in the rows that expect NaN.
        arcuv_f2 out = {-777, -777}, ref = {-777, -777};
        t::target().lib.point_on_arc(r.angle, r.radius, &r.centre, &out);
        model::point_on_arc(r.angle, r.radius, &r.centre, &ref);
        CHECK_SAME(out.x, ref.x, r.what);
        CHECK_SAME(out.y, ref.y, r.what);
        if (r.tol == 0) {
            CHECK_SAME(out.x, r.wx, r.what);
            CHECK_SAME(out.y, r.wy, r.what);
        } else {
            CHECK_NEAR(out.x, r.wx, r.tol, r.what);
            CHECK_NEAR(out.y, r.wy, r.tol, r.what);
        }
    }
    arcuv_f2 c = {1, 1};
    // Centre and out are the same object, so the write lands on the input, and (1, 1) still has to
    // move to exactly (3, 1).
    t::target().lib.point_on_arc(0, 2, &c, &c);
    CHECK_MSG(c.x == 3 && c.y == 1, "out may be centre");
}

// The answer is 1 when the polar angles of a, b and c about the centre rise strictly, wrapping
// round at most once. Angles pi/2, pi and 0.001 qualify because the cycle may start at c; equal
// angles do not, and neither does a or c lying on the centre.
TEST(arc, clockwise_is_rising_cyclic_order) {
    T_NEED(clockwise, ARCUV_NAME_CLOCKWISE);
    // The row just below the negative u axis pins a rule geometry would not suggest: b truly lies
    // a hair past a, yet 0 is expected. Near that axis 2 * 3.14159 - pi is about 3.1415873,
    // slightly less than pi, so the angle steps back there.
    struct Row {
        const char* what;
        arcuv_f2 a, b, c, centre;
        arcuv_bool want;
    } rows[] = {
        {"0 < pi/2 < pi", {1, 0}, {0, 1}, {-1, 0}, {0, 0}, 1},
        {"reversed", {-1, 0}, {0, 1}, {1, 0}, {0, 0}, 0},
        {"cycle starts at the third point", {0, 1}, {-1, 0}, {1, 0.001f}, {0, 0}, 1},
        {"a = b", {0, 1}, {0, 1}, {1, 0}, {0, 0}, 0},
        {"step back below the negative u axis", {-1, 0}, {-1, -1e-5f}, {0, -1}, {0, 0}, 0},
        {"about another centre", {3, 2}, {2, 3}, {1, 2}, {2, 2}, 1},
        {"a on the centre", {2, 2}, {2, 3}, {1, 2}, {2, 2}, 0},
        {"c on the centre", {3, 2}, {2, 3}, {2, 2}, {2, 2}, 0},
    };
    for (auto& r : rows) {
        arcuv_bool got = t::target().lib.clockwise(&r.a, &r.b, &r.c, &r.centre);
        CHECK_MSG(got == r.want, r.what);
        CHECK_MSG(got == model::clockwise(&r.a, &r.b, &r.c, &r.centre), r.what);
    }
}

TEST(arc, any_bit_that_differs_from_the_model_on_random_and_degenerate_points) {
    T_NEED(clockwise, ARCUV_NAME_CLOCKWISE);
    T_NEED(circle, ARCUV_NAME_CIRCLE);
    T_NEED(add_arc, ARCUV_NAME_ADD_ARC);
    T_NEED(vertex_angle, ARCUV_NAME_VERTEX_ANGLE);
    T_NEED(point_on_arc, ARCUV_NAME_POINT_ON_ARC);
    arcuv::Library& L = t::target().lib;
    // The fixed seed makes each run draw the same points, so an iteration number in a failure
    // message is enough to reproduce it.
    t::Rng rng(0x5eed0003);
    for (int iter = 0; iter < 50000; ++iter) {
        std::string ctx = "iteration " + std::to_string(iter);
        // The first three are the points, and p[3] serves as the centre for clockwise, add_arc and
        // point_on_arc.
        arcuv_f2 p[4];
        for (auto& q : p) q = {rng.coord(), rng.coord()};
        switch (rng.range(0, 5)) {  // coincident, collinear, shared v, on the centre
        case 0: p[1] = p[0]; break;
        // Mirrors p[0] through p[1], which puts the three on one line up to rounding: (0, 0) and
        // (1, 1) give (2, 2).
        case 1: p[2] = {2 * p[1].x - p[0].x, 2 * p[1].y - p[0].y}; break;
        case 2: p[1].y = p[0].y; break;
        case 3: p[3] = p[rng.range(0, 2)]; break;
        default: break;
        }
        arcuv_f3 o1 = kUntouched, o2 = kUntouched;
        CHECK_MSG(L.circle(&p[0], &p[1], &p[2], &o1) == model::circle(&p[0], &p[1], &p[2], &o2), ctx);
        // Comparing bytes tells 0 from -0. NaN can carry different bits for the same outcome, so a
        // pair that is NaN in x on both sides is accepted without looking further.
        CHECK_MSG(memcmp(&o1, &o2, sizeof o1) == 0 || (isnan(o1.x) && isnan(o2.x)), ctx + " circle out");
        CHECK_MSG(L.clockwise(&p[0], &p[1], &p[2], &p[3]) == model::clockwise(&p[0], &p[1], &p[2], &p[3]), ctx);
        CHECK_SAME(L.vertex_angle(&p[0], &p[1], &p[2]), model::vertex_angle(&p[0], &p[1], &p[2]), ctx);
        float arc = rng.chance(50) ? rng.unit() * 20 : rng.coord();
        // Flags above 1 are drawn on purpose, since any nonzero value has to count as positive.
        arcuv_bool positive = static_cast<arcuv_bool>(rng.range(0, 3));
        CHECK_SAME(L.add_arc(&p[0], &p[3], arc, positive), model::add_arc(&p[0], &p[3], arc, positive), ctx);
        arcuv_f2 a1 = {-777, -777}, a2 = a1;
        float radius = rng.coord();
        L.point_on_arc(arc, radius, &p[3], &a1);
        model::point_on_arc(arc, radius, &p[3], &a2);
        CHECK_SAME(a1.x, a2.x, ctx + " point_on_arc");
        CHECK_SAME(a1.y, a2.y, ctx + " point_on_arc");
        // Stops at the first bad iteration, which keeps one defect from filling the log with up to
        // 50000 reports.
        if (t::failures()) return;
    }
}
