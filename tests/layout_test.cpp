// Straight-line layouts and parallel propagation: the documented examples, aliasing,
// the mended degenerate cases, the NaN cases that stay, and the literal model.
#include "harness.hpp"
#include "model.hpp"
#include "random.hpp"

namespace {

// Runs the straighten, auto-align and propagate entry points of the loaded library and compares
// the results with worked examples and with the scalar model. Output goes into a Pts buffer
// pre-filled with kUnset, usually with room beyond the requested count, so an element the call
// left alone can be told from a written one. The helper check_points then compares exactly, or
// within a tolerance for values worked by hand. Auto-align also writes its start point back, so
// tests that compare against the model give library and model separate copies of it.
const arcuv_f2 kUnset = {-777.0f, -777.0f};

struct Pts {
    std::vector<arcuv_f2> v;
    explicit Pts(size_t n) : v(n, kUnset) {}
    arcuv_f2* data() { return v.data(); }
    arcuv_f2& operator[](size_t i) { return v[i]; }
};

// Reads exactly want.size() elements of got, so got must hold at least that many. Passing a whole
// model buffer as want, spare slot included, therefore also detects a write past the count.
void check_points(const arcuv_f2* got, const std::vector<arcuv_f2>& want, float tol,
                  const std::string& ctx) {
    for (size_t i = 0; i < want.size(); ++i) {
        std::string at = ctx + " [" + std::to_string(i) + "]";
        // A NaN can never pass a tolerance comparison, so a NaN expectation takes the exact check
        // even when tol is nonzero. Only x is looked at to decide this.
        if (tol == 0 || isnan(want[i].x)) {
            CHECK_SAME(got[i].x, want[i].x, at);
            CHECK_SAME(got[i].y, want[i].y, at);
        } else {
            CHECK_NEAR(got[i].x, want[i].x, tol, at);
            CHECK_NEAR(got[i].y, want[i].y, tol, at);
        }
    }
}

// Both coordinates must still hold the fill, so a half-written point counts as written.
bool is_unset(const arcuv_f2& p) { return t::bits(p.x) == t::bits(kUnset.x) && t::bits(p.y) == t::bits(kUnset.y); }

}  // namespace

TEST(layout, straighten_spaces_points_evenly) {
    T_NEED(straighten, ARCUV_NAME_STRAIGHTEN);
    arcuv_f2 a = {0, 0}, b = {4, 2};
    Pts out(6), ref(6);
    t::target().lib.straighten(5, &a, &b, out.data());
    model::straighten(5, &a, &b, ref.data());
    // The model leaves ref[5] at the fill value, so this exact pass covers the sixth element as
    // well as the five points.
    check_points(out.data(), ref.v, 0, "model");
    check_points(out.data(), {{0, 0}, {1, 0.5f}, {2, 1}, {3, 1.5f}, {4, 2}}, 1e-6f, "n = 5");
    CHECK(is_unset(out[5]));
}

TEST(layout, auto_align_picks_the_nearer_axis) {
    T_NEED(auto_align, ARCUV_NAME_AUTO_ALIGN);
    // a_after is a once it has been moved to the midline. In the shallow row r = 1 / 4 picks
    // horizontal, a.y becomes 0 + 1 / 2 = 0.5, and the width 4 is split in two, giving x = 0, 2,
    // 4.
    struct Row {
        const char* what;
        arcuv_f2 a, b, a_after;
        std::vector<arcuv_f2> out;
    } rows[] = {
        {"shallow: horizontal", {0, 0}, {4, 1}, {0, 0.5f}, {{0, 0.5f}, {2, 0.5f}, {4, 0.5f}}},
        {"steep: vertical", {0, 0}, {1, 4}, {0.5f, 0}, {{0.5f, 0}, {0.5f, 2}, {0.5f, 4}}},
        {"rising diagonal r = 1: vertical", {0, 0}, {2, 2}, {1, 0}, {{1, 0}, {1, 1}, {1, 2}}},
        {"falling diagonal r = -1: horizontal", {0, 0}, {2, -2}, {0, -1}, {{0, -1}, {1, -1}, {2, -1}}},
        {"leftward r = -1/3: horizontal", {0, 0}, {-3, 1}, {0, 0.5f}, {{0, 0.5f}, {-1.5f, 0.5f}, {-3, 0.5f}}},
        {"vertical segment r = inf", {1, 0}, {1, 4}, {1, 0}, {{1, 0}, {1, 2}, {1, 4}}},
    };
    for (auto& r : rows) {
        // Each call moves its own a, so sharing one would make the second call start from an
        // already aligned point.
        arcuv_f2 a = r.a, am = r.a;
        Pts out(4), ref(4);
        t::target().lib.auto_align(3, &a, &r.b, out.data());
        model::auto_align(3, &am, &r.b, ref.data());
        check_points(out.data(), ref.v, 0, std::string(r.what) + " model");
        check_points(&a, {am}, 0, std::string(r.what) + " a model");
        check_points(&a, {r.a_after}, 1e-6f, std::string(r.what) + " a");
        check_points(out.data(), r.out, 1e-6f, r.what);
        CHECK_MSG(is_unset(out[3]), r.what);
    }
}

TEST(layout, ends_may_live_in_the_output) {
    T_NEED(straighten, ARCUV_NAME_STRAIGHTEN);
    T_NEED(auto_align, ARCUV_NAME_AUTO_ALIGN);
    const std::vector<arcuv_f2> want = {{0, 0}, {1, 0.5f}, {2, 1}, {3, 1.5f}, {4, 2}};
    {
        Pts out(5);
        out[0] = {0, 0};
        // The difference (4, 2) has to be taken before point 1 is stored, because that store
        // replaces b with (1, 0.5). Rewriting out[0] is harmless: its offset is zero, so it gets
        // its own value back.
        out[1] = {4, 2};  // b inside out, read before the first write
        t::target().lib.straighten(5, &out[0], &out[1], out.data());
        check_points(out.data(), want, 1e-6f, "straighten a = out[0], b = out[1]");
    }
    {
        Pts out(3);
        out[0] = {0, 0};
        out[2] = {4, 1};
        // Here a is moved to (0, 0.5) inside the output itself, and b is overwritten last, with
        // (4, 0.5).
        t::target().lib.auto_align(3, &out[0], &out[2], out.data());
        check_points(out.data(), {{0, 0.5f}, {2, 0.5f}, {4, 0.5f}}, 1e-6f, "align a = out[0], b = out[2]");
    }
}

TEST(layout, coincident_ends_and_one_point_give_the_start_point) {
    T_NEED(straighten, ARCUV_NAME_STRAIGHTEN);
    T_NEED(auto_align, ARCUV_NAME_AUTO_ALIGN);
    arcuv_f2 a = {1, 2}, b = {1, 2}, elsewhere = {5, -3};
    // The largest count is 4 and the buffer holds 5, so out[n] exists as a guard for each n.
    for (int n : {1, 2, 4}) {
        Pts out(5);
        t::target().lib.straighten(n, &a, &b, out.data());
        // Tolerance 0 demands the start point itself. Dividing the spacing by a zero length would
        // be 0 / 0 and fill the output with NaN.
        check_points(out.data(), std::vector<arcuv_f2>(static_cast<size_t>(n), a), 0, "straighten a = b");
        CHECK(is_unset(out[static_cast<size_t>(n)]));
        Pts one(2);
        t::target().lib.straighten(1, &a, &elsewhere, one.data());
        check_points(one.data(), {a, kUnset}, 0, "straighten n = 1");

        // With a = b the slope is 0 / 0, a NaN that fails the horizontal range test. The vertical
        // branch then adds 0 / 2 to x, which is why a must come back unchanged.
        arcuv_f2 aa = a;
        Pts al(5);
        t::target().lib.auto_align(n, &aa, &b, al.data());
        CHECK_SAME(aa.x, a.x, "a = b keeps a");
        CHECK_SAME(aa.y, a.y, "a = b keeps a");
        check_points(al.data(), std::vector<arcuv_f2>(static_cast<size_t>(n), a), 0, "align a = b");
    }
    arcuv_f2 aa = {0, 0}, bb = {4, 1};
    Pts al(2);
    t::target().lib.auto_align(1, &aa, &bb, al.data());
    check_points(al.data(), {{0, 0.5f}, kUnset}, 0, "align n = 1 writes the updated a");
}

TEST(layout, counts_below_one_write_nothing) {
    T_NEED(straighten, ARCUV_NAME_STRAIGHTEN);
    T_NEED(auto_align, ARCUV_NAME_AUTO_ALIGN);
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    for (int n : {0, -1, -100}) {
        arcuv_f2 a = {0, 0}, b = {4, 1}, r = {1, 2};
        Pts out(3), pts(3);
        t::target().lib.straighten(n, &a, &b, out.data());
        t::target().lib.propagate(n, 4, 1, pts.data(), &r, out.data());
        CHECK(is_unset(out[0]) && is_unset(out[1]) && is_unset(out[2]));
        // Comes after the check on all three elements and uses a fresh a per count, since this
        // call changes a even when it writes no points. The slope 1 / 4 moves a.y to 0.5 before
        // the count matters.
        t::target().lib.auto_align(n, &a, &b, out.data());
        CHECK(is_unset(out[0]));
        CHECK_MSG(a.x == 0 && a.y == 0.5f, "auto-align still updates a");
    }
}

TEST(layout, propagate_shifts_towards_the_reference) {
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    // The shift is the perpendicular from the chord to ref, divided by steps and multiplied by
    // step. In the first row the perpendicular is (0, 2), so 2 / 4 * 1 = 0.5; in the overshoot row
    // 2 / 4 * 6 = 3.
    struct Row {
        const char* what;
        std::vector<arcuv_f2> pts;
        arcuv_f2 ref;
        int steps, step;
        std::vector<arcuv_f2> want;
    } rows[] = {
        {"quarter of the way", {{0, 0}, {1, 0}, {2, 0}}, {1, 2}, 4, 1, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}},
        {"all the way", {{0, 0}, {1, 0}, {2, 0}}, {1, 2}, 4, 4, {{0, 2}, {1, 2}, {2, 2}}},
        {"shape is kept", {{0, 0}, {1, 1}, {2, 0}}, {3, 3}, 2, 2, {{0, 3}, {1, 4}, {2, 3}}},
        {"overshoot", {{0, 0}, {1, 0}, {2, 0}}, {1, 2}, 4, 6, {{0, 3}, {1, 3}, {2, 3}}},
        {"negative step goes away", {{0, 0}, {1, 0}, {2, 0}}, {1, 2}, 4, -1, {{0, -0.5f}, {1, -0.5f}, {2, -0.5f}}},
        {"one point: a zero chord, NaN as the model says", {{3, 4}}, {5, 5}, 1, 1, {}},
    };
    for (auto& r : rows) {
        int n = static_cast<int>(r.pts.size());
        Pts out(r.pts.size() + 1), ref(r.pts.size() + 1);
        t::target().lib.propagate(n, r.steps, r.step, r.pts.data(), &r.ref, out.data());
        model::propagate(n, r.steps, r.step, r.pts.data(), &r.ref, ref.data());
        check_points(out.data(), ref.v, 0, std::string(r.what) + " model");
        // The one-point row has no hand-worked result, so only the model comparison above judges
        // it.
        if (n > 1) check_points(out.data(), r.want, 2e-6f, r.what);
        CHECK_MSG(is_unset(out[r.pts.size()]), r.what);
    }
    // Below a chord along +u the projection carries the ARC_PI error sideways.
    std::vector<arcuv_f2> pts = {{0, 0}, {1, 0}, {2, 0}};
    // For a negative y the polar angle is 2 * 3.14159 - c, short of the true one by about 5.3e-6.
    // Scaled by the distance 2 below the chord, that gives a sideways shift near 1e-5, inside the
    // band checked below.
    arcuv_f2 below = {1, -2};
    Pts out(3);
    t::target().lib.propagate(3, 1, 1, pts.data(), &below, out.data());
    float side = out[0].x - pts[0].x;
    CHECK_MSG(fabsf(side) > 1e-6f && fabsf(side) < 1e-4f, "sideways error " + t::show(side));
    CHECK_NEAR(out[1].y, -2.0f, 1e-6f, "below");
}

TEST(layout, propagate_in_place_and_reference_on_the_chain) {
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    std::vector<arcuv_f2> pts = {{0, 0}, {1, 1}, {2, 0}};
    arcuv_f2 ref = {3, 3};
    // The shift depends on the first and last points, so it must be complete before the first
    // store. Here it is (0, 3).
    t::target().lib.propagate(3, 2, 2, pts.data(), &ref, pts.data());
    check_points(pts.data(), {{0, 3}, {1, 4}, {2, 3}}, 2e-6f, "out = pts");

    // ref on pts[0]: the shift is zero and the chain comes back as it was.
    std::vector<arcuv_f2> chain = {{0.5f, -1}, {1, 1}, {2, 0.25f}}, copy = chain;
    // The reference is also the first output element. A zero offset from pts[0] projects to (0,
    // 0), so the shift is exactly zero and the comparison can use tolerance 0.
    t::target().lib.propagate(3, 3, 2, chain.data(), &chain[0], chain.data());
    check_points(chain.data(), copy, 0, "ref = pts[0], in place");
}

TEST(layout, propagate_degenerate_results_stay_nan) {
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    std::vector<arcuv_f2> pts = {{0, 0}, {1, 0}, {2, 0}}, loop = {{0, 0}, {1, 1}, {0, 0}};
    arcuv_f2 ref = {1, 2};
    Pts out(3);
    // The perpendicular's y is 2, and 2 / 0 is infinite. Its x is close to zero, so only y is
    // checked.
    t::target().lib.propagate(3, 0, 1, pts.data(), &ref, out.data());
    for (int i = 0; i < 3; ++i) CHECK_MSG(!isfinite(out[i].y), "steps = 0 gives a non-finite shift");
    // The first and last points coincide, so the chord has no length and its angle is 0 / 0; the
    // NaN reaches both coordinates of each point.
    t::target().lib.propagate(3, 2, 1, loop.data(), &ref, out.data());
    for (int i = 0; i < 3; ++i) CHECK_MSG(isnan(out[i].x) && isnan(out[i].y), "a zero chord gives NaN");
}

TEST(layout, any_bit_that_differs_from_the_model_on_random_chains_counts_and_aliasing) {
    T_NEED(straighten, ARCUV_NAME_STRAIGHTEN);
    T_NEED(auto_align, ARCUV_NAME_AUTO_ALIGN);
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    // The fixed seed repeats the same sequence on each run, so the iteration number in a failure
    // message is enough to find the case again.
    t::Rng rng(0x5eed0002);
    for (int iter = 0; iter < 20000; ++iter) {
        int n = rng.range(-3, 24);
        // At least one element even for n below 1, so the spare slot and pts[0] exist for every
        // count.
        size_t cap = static_cast<size_t>(n > 0 ? n : 0) + 1;
        std::string ctx = "iteration " + std::to_string(iter) + " n " + std::to_string(n);
        arcuv_f2 a = {rng.coord(), rng.coord()}, b = {rng.coord(), rng.coord()};
        if (rng.chance(10)) b = a;
        if (rng.chance(10)) b = {a.x + rng.unit(), a.y + rng.unit()};  // near-diagonal and tiny

        Pts out(cap), ref(cap);
        t::target().lib.straighten(n, &a, &b, out.data());
        model::straighten(n, &a, &b, ref.data());
        check_points(out.data(), ref.v, 0, ctx + " straighten");

        arcuv_f2 al = a, am = a;
        Pts out2(cap), ref2(cap);
        t::target().lib.auto_align(n, &al, &b, out2.data());
        model::auto_align(n, &am, &b, ref2.data());
        check_points(&al, {am}, 0, ctx + " align a");
        check_points(out2.data(), ref2.v, 0, ctx + " align");

        std::vector<arcuv_f2> pts(cap);
        for (auto& p : pts) p = {rng.coord(), rng.coord()};
        // Closes the chain to force a zero chord; the next line sometimes puts the reference on
        // pts[0] to force a zero projection.
        if (n > 1 && rng.chance(10)) pts[static_cast<size_t>(n - 1)] = pts[0];
        arcuv_f2 r = rng.chance(10) ? pts[0] : arcuv_f2{rng.coord(), rng.coord()};
        int steps = rng.chance(10) ? 0 : rng.range(-5, 20), step = rng.range(-5, 25);
        Pts out3(cap), ref3(cap);
        t::target().lib.propagate(n, steps, step, pts.data(), &r, out3.data());
        model::propagate(n, steps, step, pts.data(), &r, ref3.data());
        check_points(out3.data(), ref3.v, 0, ctx + " propagate");
        // Stops at the first bad iteration, which keeps one fault from producing thousands of
        // messages.
        if (t::failures()) return;
    }
}
