// The layout helper the Python binding carries, loaded by path as the binding loads it,
// against arcuv_arc_layout.hpp, arcuv_circle_layout.hpp and arcuv_smooth_closed.hpp on the
// library under test: the same status, the same points bit for bit, the same circle,
// sweep, travel and work arrays; and against arcuv_grid_layout.hpp: the same status, bits
// and islands. Its path comes from ARCUV_BATCH.
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "arcuv_arc_layout.hpp"
#include "arcuv_circle_layout.hpp"
#include "arcuv_grid_layout.hpp"
#include "arcuv_smooth_closed.hpp"
#include "arcuv_batch.h"
#include "harness.hpp"
#include "random.hpp"

namespace {

// A function of the helper ARCUV_BATCH names, or null.
void* helper_symbol(const char* name) {
    // The handle and the attempt are kept for the whole run, so the library is loaded at most once
    // and stays loaded. A failed load, or an unset ARCUV_BATCH, is remembered too: later calls
    // fall through to the null check on handle without trying again.
    static void* handle = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char* path = getenv("ARCUV_BATCH");
        if (!path) return nullptr;
#ifdef _WIN32
        handle = reinterpret_cast<void*>(LoadLibraryA(path));
#else
        // RTLD_NOW resolves the helper's undefined functions at load, so an unresolved one makes
        // this call fail instead of a later test. RTLD_LOCAL keeps its symbols from being used to
        // resolve those of libraries loaded afterwards.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    if (!handle) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

// The helper's function of that name, or null, and the test fails.
template <class F>
F helper_function(const char* name) {
    // F is the full function pointer type and nothing checks it against the symbol, so the caller
    // has to pair the right typedef with the name. A null is still returned after the failure is
    // recorded, and callers must return before using it.
    F fn = reinterpret_cast<F>(helper_symbol(name));
    if (!fn) T_FAIL(std::string("no ") + name + " in the library ARCUV_BATCH names (unset?)");
    return fn;
}

// Declares `batch` in the scope of the test that uses it and returns from that test when the
// lookup fails. It therefore has to stand as a statement in a function returning void, ahead of
// the first use of `batch`.
#define NEED_HELPER()                                                                                     \
    const auto batch = helper_function<arcuv_batch_layout_on_arc_fn>(ARCUV_BATCH_LAYOUT_ON_ARC);         \
    if (!batch) return;

// every point of the helper's result the same bits as the header's
void same_points(const std::vector<arcuv_f2>& got, const std::vector<arcuv_f2>& want, const std::string& what) {
    // The loop runs over want, so got must hold at least as many points.
    for (size_t i = 0; i < want.size(); ++i) {
        CHECK_SAME(got[i].x, want[i].x, what + ", point " + std::to_string(i));
        CHECK_SAME(got[i].y, want[i].y, what + ", point " + std::to_string(i));
    }
}

// The helper's table of every export, from the library under test.
arcuv_batch_exports table() {
    const arcuv::Library& lib = t::target().lib;
    arcuv_batch_exports fns;
// ARCUV_EXPORTS expands this once for each export, which needs the same member name in
// arcuv_batch_exports and arcuv::Library. The table starts uninitialised, so a field gets its
// value from this list alone.
#define BATCH_TEST_ENTRY(KEY, key) fns.key = lib.key;
    ARCUV_EXPORTS(BATCH_TEST_ENTRY)
#undef BATCH_TEST_ENTRY
    return fns;
}

// The table with one export taken out.
template <class F>
arcuv_batch_exports table_without(F arcuv_batch_exports::*missing) {
    // The pointer to member picks the field, and F is deduced from that field's type, so one
    // template covers exports with different signatures.
    arcuv_batch_exports fns = table();
    fns.*missing = nullptr;
    return fns;
}

// A chain along an arc of the given sweep (radians, either sign), each point nudged off it
// by up to `noise` of the radius; now and then an awkward coordinate from the seeded mix.
std::vector<arcuv_f2> arc_chain(t::Rng& rng, int n, float sweep, float noise, bool awkward) {
    const float cx = rng.unit() * 3, cy = rng.unit() * 3, r = 0.01f + 4 * (rng.unit() + 1);
    const float start = 3.2f * (rng.unit() + 1);
    std::vector<arcuv_f2> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first point at start and the last at start + sweep: with n =
        // 5 and sweep 2 the points are 0.5 radians apart. n must be at least 2, or this divides
        // zero by zero.
        const float a = start + sweep * static_cast<float>(i) / static_cast<float>(n - 1);
        pts[static_cast<size_t>(i)] = {cx + r * std::cos(a) + noise * r * rng.unit(), cy + r * std::sin(a)};
        // The chance is drawn only for awkward chains, and a hit replaces x alone, so y stays on
        // the arc.
        if (awkward && rng.chance(3)) pts[static_cast<size_t>(i)].x = rng.coord();
    }
    return pts;
}

// Runs both on one chain and compares everything they give; returns the status.
int compare(arcuv_batch_layout_on_arc_fn batch, const std::vector<arcuv_f2>& pts, const std::string& what) {
    const int n = static_cast<int>(pts.size());
    const arcuv_f2 sentinel = {-7.25f, 3.5f};
    // Both outputs start from the same sentinel. When the layout is refused, a point written by
    // one side and not by the other then shows up as a difference.
    std::vector<arcuv_f2> want(pts.size(), sentinel), got(pts.size(), sentinel);
    arcuv::ArcLayout how;
    const int status = static_cast<int>(arcuv::layout_on_arc(t::target().lib, n, pts.data(), want.data(), &how));
    const arcuv_batch_exports fns = table();
    // The helper returns its result as five plain floats: circle x, y and z, then the sweep, then
    // the direction as 1 or 0. They are compared only when the status is 0.
    float got_how[5] = {0, 0, 0, 0, 0};
    CHECK_MSG(batch(&fns, n, pts.data(), got.data(), got_how) == status, what);
    same_points(got, want, what);
    if (status == 0) {
        CHECK_SAME(got_how[0], how.circle.x, what);
        CHECK_SAME(got_how[1], how.circle.y, what);
        CHECK_SAME(got_how[2], how.circle.z, what);
        CHECK_SAME(got_how[3], how.sweep, what);
        CHECK_SAME(got_how[4], how.positive ? 1.0f : 0.0f, what);
        // Laid out in place, the chain comes out the same.
        std::vector<arcuv_f2> same = pts;
        // Input and output are one array here, so a helper that read a point after overwriting it
        // would differ from want, which was computed into a separate array. The null in last place
        // shows that the circle and sweep are optional.
        CHECK_MSG(batch(&fns, n, same.data(), same.data(), nullptr) == 0, what + ", in place");
        same_points(same, want, what + ", in place");
    }
    return status;
}

}  // namespace

TEST(batch, arc_layout_matches_the_header) {
    NEED_HELPER();
    // The fixed seed repeats the same chains on each run. They all draw from this one generator,
    // so adding a shape or a size in the middle changes every chain after it.
    t::Rng rng(20261222);
    struct Shape {
        const char* name;
        float sweep, noise;
        bool awkward;
    };
    // Sweeps are in radians, with the sign giving the direction. 5.5 and -5.9 go more than half
    // way round, 6.2 stops just short of a full turn (about 6.283), and 0.002 leaves the chain
    // almost straight.
    const Shape shapes[] = {
        {"short arc", 1.3f, 0.0f, false},    {"short arc, noisy", -2.0f, 0.02f, false},
        {"long way round", 5.5f, 0.0f, false}, {"long way round, other sense", -5.9f, 0.01f, false},
        {"near a full turn", 6.2f, 0.0f, false}, {"nearly straight", 0.002f, 0.0f, false},
        {"awkward coordinates", 2.5f, 0.05f, true},
    };
    // 3 is the shortest chain that gets past the status 1 given to two points. Seven shapes, six
    // sizes and six repeats make 252 chains, against which the counts at the end of the test are
    // set.
    const int sizes[] = {3, 4, 5, 8, 101, 4000};
    int ok = 0, refused = 0;
    for (const Shape& s : shapes)
        for (int n : sizes)
            for (int k = 0; k < 6; ++k) {
                const int status =
                    compare(batch, arc_chain(rng, n, s.sweep, s.noise, s.awkward),
                            std::string(s.name) + ", n = " + std::to_string(n) + ", #" + std::to_string(k));
                (status == 0 ? ok : refused) += 1;
            }
    // Both outcomes were met, so both were compared.
    CHECK_MSG(ok > 100 && refused > 0, std::to_string(ok) + " laid out, " + std::to_string(refused) + " refused");
}

TEST(batch, refusals_leave_out_untouched) {
    NEED_HELPER();
    const std::vector<arcuv_f2> two = {{0, 0}, {1, 1}}, line = {{0, 0}, {1, 1}, {2, 2}},
                                same_v = {{0, 1}, {1, 1}, {2, 1}};
    // compare returns the header's status after checking that the helper gave the same, so each of
    // these lines pins the number for both: 1 for too few points, 2 for points that fix no circle.
    CHECK(compare(batch, two, "two points") == 1);
    CHECK(compare(batch, line, "collinear") == 2);
    CHECK(compare(batch, same_v, "one v") == 2);
    // A missing table, or a missing export in it, is refused before anything is read.
    const std::vector<arcuv_f2> arc = {{1, 0}, {0, 1}, {-1, 0}};
    // One array of nines serves all the refused calls below and is checked once after them, so a
    // write by any of those calls would be seen.
    arcuv_f2 out[3] = {{9, 9}, {9, 9}, {9, 9}};
    CHECK(batch(nullptr, 3, arc.data(), out, nullptr) == 3);
    const arcuv_batch_exports without[] = {
        table_without(&arcuv_batch_exports::circle), table_without(&arcuv_batch_exports::clockwise),
        table_without(&arcuv_batch_exports::vertex_angle), table_without(&arcuv_batch_exports::add_arc),
        table_without(&arcuv_batch_exports::point_on_arc)};
    // Iterating by reference makes &fns - without the index of the table, which names the export
    // in the message: 0 is circle, 4 is point_on_arc.
    for (const arcuv_batch_exports& fns : without)
        CHECK_MSG(batch(&fns, 3, arc.data(), out, nullptr) == 3, "export " + std::to_string(&fns - without) + " null");
    for (const arcuv_f2& p : out) CHECK(p.x == 9 && p.y == 9);
    // The same chain is accepted with the full table, which shows that the refusals above came
    // from the table and not from the points. The two ends must come back exactly as given.
    const arcuv_batch_exports fns = table();
    CHECK(batch(&fns, 3, arc.data(), out, nullptr) == 0);
    CHECK_SAME(out[0].x, 1.0f, "first kept");
    CHECK_SAME(out[2].x, -1.0f, "last kept");
}

namespace {

// A closed loop round a circle (either sense), nudged off it by noise of the radius, and
// now and then an awkward coordinate; with 3D positions and pins when asked.
struct Loop {
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;
    std::vector<uint8_t> pinned;
};

Loop closed_loop(t::Rng& rng, int n, float sense, float noise, bool awkward, int pins, bool positions) {
    Loop l;
    const float cx = rng.unit() * 3, cy = rng.unit() * 3, r = 0.01f + 4 * (rng.unit() + 1);
    const float start = 3.2f * (rng.unit() + 1);
    for (int i = 0; i < n; ++i) {
        // Dividing by n leaves the last point one step short of the first, because the loop closes
        // by itself: n = 4 gives 0, 90, 180 and 270 degrees from start. A repeated end point would
        // add a segment of no length.
        const float a = start + sense * 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        // Initialisers in braces are evaluated left to right, so the draw for x comes before the
        // draw for y with any compiler. As arguments of an ordinary function call their order
        // would be open.
        arcuv_f2 p = {cx + r * std::cos(a) + noise * r * rng.unit(), cy + r * std::sin(a) + noise * r * rng.unit()};
        if (awkward && rng.chance(2)) p.y = rng.coord();
        l.uv.push_back(p);
        if (positions) l.pos.push_back({rng.unit(), rng.unit(), awkward && rng.chance(2) ? rng.coord() : rng.unit()});
    }
    l.pinned.assign(static_cast<size_t>(n), 0);
    // The draws may hit the same point twice, so pins is an upper limit on how many points end up
    // pinned.
    for (int k = 0; k < pins; ++k) l.pinned[static_cast<size_t>(rng.range(0, n - 1))] = 1;
    return l;
}

int compare_circle(arcuv_batch_layout_on_circle_fn batch, const Loop& l, float weight, float radius,
                   const std::string& what) {
    const int n = static_cast<int>(l.uv.size());
    // data() of an empty vector need not be null, so a loop without positions passes null
    // explicitly.
    const arcuv_f3* pos = l.pos.empty() ? nullptr : l.pos.data();
    const arcuv_f2 sentinel = {-7.25f, 3.5f};
    std::vector<arcuv_f2> want(l.uv.size(), sentinel), got(l.uv.size(), sentinel);
    arcuv::CircleLayout how;
    const int status = static_cast<int>(arcuv::layout_on_circle(t::target().lib, n, l.uv.data(), want.data(), pos,
                                                                weight, radius, l.pinned.data(), &how));
    const arcuv_batch_exports fns = table();
    // Four floats here, with no sweep: the direction sits in slot 3, where the arc layout has its
    // sweep.
    float got_how[4] = {0, 0, 0, 0};
    CHECK_MSG(batch(&fns, n, l.uv.data(), got.data(), pos, weight, radius, l.pinned.data(), got_how) == status, what);
    same_points(got, want, what);
    if (status == 0) {
        CHECK_SAME(got_how[0], how.circle.x, what);
        CHECK_SAME(got_how[1], how.circle.y, what);
        CHECK_SAME(got_how[2], how.circle.z, what);
        CHECK_SAME(got_how[3], how.positive ? 1.0f : 0.0f, what);
        std::vector<arcuv_f2> same = l.uv;
        CHECK_MSG(batch(&fns, n, same.data(), same.data(), pos, weight, radius, l.pinned.data(), nullptr) == 0,
                  what + ", in place");
        same_points(same, want, what + ", in place");
    }
    return status;
}

}  // namespace

TEST(batch, circle_layout_matches_the_header) {
    const auto batch = helper_function<arcuv_batch_layout_on_circle_fn>(ARCUV_BATCH_LAYOUT_ON_CIRCLE);
    if (!batch) return;
    t::Rng rng(20261227);
    const int sizes[] = {3, 4, 7, 64, 3000};
    int ok = 0, refused = 0;
    for (int n : sizes)
        for (int k = 0; k < 24; ++k) {
            // k = 5, 11, 17 and 23 are awkward. These are all odd, so awkward loops always come
            // with positions, and their z may be awkward too.
            const bool awkward = k % 6 == 5, positions = k % 2 == 1;
            const int pins = k % 4 == 0 ? 0 : rng.range(1, 4);
            // The weight steps through 0, 0.25, 0.5, 0.75 and 1, except that k = 7, 15 and 23 use
            // 1.5 to go past that range. Whatever the header answers to it, the helper must answer
            // as well.
            const float weight = k % 8 == 7 ? 1.5f : 0.25f * static_cast<float>(k % 5);
            const float radius = k % 3 == 2 ? 0.5f : 0.0f;
            const Loop l = closed_loop(rng, n, k % 2 ? 1.0f : -1.0f, 0.05f, awkward, pins, positions);
            const int status = compare_circle(batch, l, weight, radius,
                                              "n = " + std::to_string(n) + ", #" + std::to_string(k));
            (status == 0 ? ok : refused) += 1;
        }
    CHECK_MSG(ok > 60 && refused > 0, std::to_string(ok) + " laid out, " + std::to_string(refused) + " refused");
    // A missing table, or a missing export the layout uses, is refused before anything is read.
    const Loop l = closed_loop(rng, 5, 1, 0, false, 0, false);
    arcuv_f2 out[5] = {{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}};
    // The circle layout reports an incomplete table as 8, where the arc layout uses 3.
    CHECK(batch(nullptr, 5, l.uv.data(), out, nullptr, 0, 0, nullptr, nullptr) == 8);
    const arcuv_batch_exports without[] = {table_without(&arcuv_batch_exports::clockwise),
                                            table_without(&arcuv_batch_exports::add_arc),
                                            table_without(&arcuv_batch_exports::point_on_arc)};
    for (const arcuv_batch_exports& fns : without)
        CHECK_MSG(batch(&fns, 5, l.uv.data(), out, nullptr, 0, 0, nullptr, nullptr) == 8,
                  "export " + std::to_string(&fns - without) + " null");
    for (const arcuv_f2& p : out) CHECK(p.x == 9 && p.y == 9);
}

TEST(batch, fit_circle_matches_the_header) {
    // The fit takes no export table, and its result reads the other way round from the layouts: 1
    // means a circle was found and 0 means it was refused.
    const auto fit = helper_function<arcuv_batch_fit_circle_fn>(ARCUV_BATCH_FIT_CIRCLE);
    if (!fit) return;
    t::Rng rng(20261226);
    int fitted = 0, refused = 0;
    for (int n : {1, 2, 3, 5, 64, 3000})
        for (int k = 0; k < 12; ++k) {
            Loop l = closed_loop(rng, n, k % 2 ? 1.0f : -1.0f, k % 3 == 0 ? 0.0f : 0.05f, k % 4 == 3, 0, false);
            if (k == 11) l.uv[0].x = NAN;  // not finite: refused, as the layout refuses it
            const std::string what = "n = " + std::to_string(n) + ", #" + std::to_string(k);
            arcuv_f3 want = {-7.25f, 3.5f, 1}, got = want;
            // For k = 11 the header is not called, so want keeps its starting value. The
            // comparisons below then require the helper to return 0 and leave got as it was.
            const bool ok = k != 11 && arcuv::fit_circle(n, l.uv.data(), &want);
            CHECK_MSG(fit(n, l.uv.data(), &got) == (ok ? 1 : 0), what);
            CHECK_SAME(got.x, want.x, what);
            CHECK_SAME(got.y, want.y, what);
            CHECK_SAME(got.z, want.z, what);
            (ok ? fitted : refused) += 1;
        }
    CHECK_MSG(fitted > 30 && refused > 0, std::to_string(fitted) + " fitted, " + std::to_string(refused) + " refused");
    arcuv_f3 untouched = {9, 9, 9};
    // With no points the null pointer must not be read, and the output stays as it was.
    CHECK(fit(0, nullptr, &untouched) == 0 && untouched.x == 9);
}

TEST(batch, smooth_closed_matches_the_header) {
    const auto smooth = helper_function<arcuv_batch_smooth_closed_fn>(ARCUV_BATCH_SMOOTH_CLOSED);
    if (!smooth) return;
    t::Rng rng(20261228);
    const arcuv_batch_exports fns = table();
    for (int n : {1, 2, 3, 9, 500})
        for (int k = 0; k < 6; ++k) {
            const Loop l = closed_loop(rng, n, 1, 0.1f, k == 5, 0, true);
            const float weight = 0.25f * static_cast<float>(k % 5);
            // A closed loop of n points has n segments, the last one leading back to the first
            // point. The arrays hold n + 1 entries so that index i can run from 1 to n.
            const size_t m = static_cast<size_t>(n) + 1;
            const std::string what = "n = " + std::to_string(n) + ", #" + std::to_string(k);
            // Each side has its own arrays with the same starting contents, so a difference
            // afterwards comes from the calculation and not from what was there before.
            std::vector<float> c3(m, 0.5f), s2(m), c2(m), c3b(m, 0.5f), s2b(m), c2b(m);
            std::vector<arcuv_f2> want(l.uv.size()), got(l.uv.size());
            // The size is given in bytes, hence the division by 4 to count floats. The helper gets
            // no more scratch than the header asks for, so both must manage with the same amount.
            std::vector<float> scratch(arcuv::smooth_closed_scratch(n) / 4), scratch_b(scratch.size());
            CHECK(arcuv::smooth_closed(t::target().lib, n, weight, c3.data(), l.pos.data(), s2.data(), c2.data(),
                                       l.uv.data(), want.data(), scratch.data()));
            CHECK_MSG(smooth(&fns, n, weight, c3b.data(), l.pos.data(), s2b.data(), c2b.data(), l.uv.data(),
                             got.data(), scratch_b.data()) == 0, what);
            same_points(got, want, what);
            // Entry 0 is left out of the comparison; only the n entries that belong to segments
            // must agree.
            for (size_t i = 1; i < m; ++i) {
                CHECK_SAME(c3b[i], c3[i], what + ", cum3d");
                CHECK_SAME(s2b[i], s2[i], what + ", seg2d");
                CHECK_SAME(c2b[i], c2[i], what + ", cum2d");
            }
            CHECK_SAME(got[0].x, l.uv[0].x, what + ", the first point stays");
            std::vector<arcuv_f2> same = l.uv;
            // The arrays and the scratch still hold the values of the previous call, so a result
            // that relied on their starting contents would differ here.
            CHECK(smooth(&fns, n, weight, c3b.data(), l.pos.data(), s2b.data(), c2b.data(), same.data(), same.data(),
                         scratch_b.data()) == 0);
            same_points(same, want, what + ", in place");
        }
    const arcuv_batch_exports none = table_without(&arcuv_batch_exports::smooth);
    arcuv_f2 p[2] = {{9, 9}, {1, 1}}, o[2] = {{9, 9}, {9, 9}};
    arcuv_f3 q[2] = {{0, 0, 0}, {1, 1, 1}};
    float w[3] = {0, 0, 0}, scratch[3 * 7] = {};
    // One array w is passed for three different ones, which is fine only because the call is
    // refused. This function reports an incomplete table as 1.
    CHECK(smooth(&none, 2, 0, w, q, w, w, p, o, scratch) == 1);
    CHECK(smooth(nullptr, 2, 0, w, q, w, w, p, o, scratch) == 1);
    CHECK(o[0].x == 9 && o[1].x == 9);
}

namespace {

// Several islands of quads: jittered W x H patches side by side, some with a fan of five
// quads (a pole) in place of a patch, UVs numbered in shuffled order.
struct Quads {
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;
    std::vector<uint8_t> pinned;
    std::vector<int32_t> quads;
};

Quads islands(t::Rng& rng, int count, bool positions, int pins) {
    Quads q;
    for (int k = 0; k < count; ++k) {
        // Quad corners index the UV list of the whole mesh, so each island adds the number of UVs
        // before it. Islands are separate because they share no index, not because of the distance
        // between them.
        const int32_t base = static_cast<int32_t>(q.uv.size());
        const float ox = 1.5f * static_cast<float>(k);
        if (rng.chance(20)) {  // a pole
            q.uv.push_back({ox + 0.5f, 0.5f});
            for (int e = 0; e < 10; ++e) {
                // Ten ring points 36 degrees apart, at radius 0.3 for even e and 0.4 for odd e.
                const float a = 0.6283185f * static_cast<float>(e), r = e % 2 ? 0.4f : 0.3f;
                q.uv.push_back({ox + 0.5f + r * cosf(a), 0.5f + r * sinf(a)});
            }
            // Each quad joins the centre to three ring points in a row, and neighbours share the
            // even ones. The remainder by 10 closes the ring: e = 4 uses ring points 8, 9 and 0.
            // Five quads meet at the centre, where a regular grid has four.
            for (int e = 0; e < 5; ++e)
                q.quads.insert(q.quads.end(), {base, base + 1 + 2 * e, base + 1 + (2 * e + 1) % 10, base + 1 + (2 * e + 2) % 10});
        } else {
            const int W = rng.range(1, 9), H = rng.range(1, 6);
            for (int j = 0; j <= H; ++j)
                for (int i = 0; i <= W; ++i)
                    q.uv.push_back({ox + (static_cast<float>(i) + 0.25f * rng.unit()) / static_cast<float>(W),
                                    (static_cast<float>(j) + 0.25f * rng.unit()) / static_cast<float>(H) +
                                        0.05f * static_cast<float>(i)});
            for (int j = 0; j < H; ++j)
                for (int i = 0; i < W; ++i) {
                    // A row holds W + 1 UVs, so a + W + 1 is the UV straight above a. With base 0,
                    // W = 3 and i = j = 1, a is 5 and the quad is 5, 6, 10, 9, going round the
                    // cell.
                    const int32_t a = base + j * (W + 1) + i;
                    q.quads.insert(q.quads.end(), {a, a + 1, a + W + 2, a + W + 1});
                }
        }
    }
    const size_t n = q.uv.size();
    for (size_t v = 0; v < n; ++v)
        q.pos.push_back({q.uv[v].x * (1 + 0.3f * rng.unit()), q.uv[v].y * 2, 0.1f * rng.unit()});
    // Positions are drawn first and dropped afterwards, so the random sequence, and with it the
    // pins and later cases, is the same with or without them.
    if (!positions) q.pos.clear();
    q.pinned.assign(n, 0);
    for (int k = 0; k < pins; ++k) q.pinned[static_cast<size_t>(rng.range(0, static_cast<int>(n) - 1))] = 1;
    return q;
}

}  // namespace

TEST(batch, grid_layout_matches_the_header) {
    const auto batch = helper_function<arcuv_batch_layout_on_grid_fn>(ARCUV_BATCH_LAYOUT_ON_GRID);
    const auto work_bytes = helper_function<arcuv_batch_grid_work_bytes_fn>(ARCUV_BATCH_GRID_WORK_BYTES);
    if (!batch || !work_bytes) return;
    t::Rng rng(20261235);
    int laid = 0, refused = 0;
    for (int k = 0; k < 120; ++k) {
        const std::string what = "case " + std::to_string(k);
        const Quads q = islands(rng, rng.range(1, 4), k % 2 == 1, k % 3 == 0 ? 0 : rng.range(1, 3));
        // The weight is negative for k = 16, 33, 50 and so on, and orient is 7 for k = 22, 45, 68
        // and so on. The other cases use weights from 0 to 1 and orientation 0 or 1.
        const float weight = k % 17 == 16 ? -0.5f : 0.25f * static_cast<float>(k % 5);
        const int32_t orient = k % 23 == 22 ? 7 : k % 4 == 3 ? 1 : 0;
        const int32_t n = static_cast<int32_t>(q.uv.size()), m = static_cast<int32_t>(q.quads.size() / 4);
        const arcuv_f3* pos = q.pos.empty() ? nullptr : q.pos.data();
        // Both outputs start as copies of the input, so a UV that one side moves and the other
        // leaves alone shows up as a difference.
        std::vector<arcuv_f2> want = q.uv, got = q.uv;
        arcuv::GridLayout how;
        const int32_t status = static_cast<int32_t>(arcuv::layout_on_grid(
            n, q.uv.data(), want.data(), m, q.quads.data(), pos, weight, static_cast<arcuv::GridOrientation>(orient),
            q.pinned.data(), &how));
        // An island has at least one quad, so m records are enough for any result. The call is
        // told m, not the one extra.
        std::vector<arcuv_batch_grid_island> isl(static_cast<size_t>(m) + 1);
        int32_t counts[4] = {-9, -9, -9, -9};
        const int64_t bytes = work_bytes(n, m);
        CHECK_MSG(bytes == static_cast<int64_t>(arcuv::grid_work_bytes(n, m)) && bytes > 0, what + ": work bytes");
        // Words of 64 bits give the work area 8-byte alignment, and the extra word covers the
        // remainder: 20 bytes need 3 words, where 20 / 8 alone gives 2.
        std::vector<uint64_t> work(static_cast<size_t>(bytes) / 8 + 1);
        std::vector<int32_t> island_of(static_cast<size_t>(n), -7);
        CHECK_MSG(batch(n, q.uv.data(), got.data(), m, q.quads.data(), pos, weight, orient, q.pinned.data(), work.data(),
                        isl.data(), m, counts, island_of.data(), nullptr) == status, what);
        same_points(got, want, what);
        if (pos) {  // the same positions given per quad corner: the same bits
            std::vector<arcuv_f3> corners;
            // An index outside the UV list gets a zero position instead of a read past the end of
            // q.pos.
            for (int32_t c : q.quads) corners.push_back(c >= 0 && c < n ? q.pos[static_cast<size_t>(c)] : arcuv_f3{0, 0, 0});
            std::vector<arcuv_f2> by_corner = q.uv;
            CHECK_MSG(batch(n, q.uv.data(), by_corner.data(), m, q.quads.data(), nullptr, weight, orient, q.pinned.data(),
                            work.data(), nullptr, 0, nullptr, nullptr, corners.data()) == status,
                      what + ": per corner");
            same_points(by_corner, want, what + ": per corner");
        }
        // Per UV its island: each island's UVs are as many as its record says, the lowest
        // its first; a UV in no quad is in none; a refused call leaves them as they were.
        if (how.islands.empty()) {
            CHECK_MSG(std::count(island_of.begin(), island_of.end(), -7) == n, what + ": island_of untouched");
        } else {
            std::vector<uint8_t> in_quad(static_cast<size_t>(n), 0);
            for (int32_t c : q.quads) in_quad[static_cast<size_t>(c)] = 1;
            // first starts at n, one above the highest UV index, so the first UV met always
            // replaces it.
            std::vector<int32_t> uvs(how.islands.size(), 0), first(how.islands.size(), n);
            for (int32_t v = 0; v < n; ++v) {
                const int32_t i = island_of[static_cast<size_t>(v)];
                CHECK_MSG((i >= 0) == (in_quad[static_cast<size_t>(v)] != 0) &&
                              i < static_cast<int32_t>(how.islands.size()),
                          what + ": island_of of UV " + std::to_string(v));
                // A wrong index has already failed the check above; skipping it keeps the two
                // array accesses below in range.
                if (i < 0 || i >= static_cast<int32_t>(how.islands.size())) continue;
                ++uvs[static_cast<size_t>(i)];
                first[static_cast<size_t>(i)] = std::min(first[static_cast<size_t>(i)], v);
            }
            for (size_t i = 0; i < how.islands.size(); ++i)
                CHECK_MSG(uvs[i] == how.islands[i].uvs && first[i] == how.islands[i].first,
                          what + ": the UVs of island " + std::to_string(i));
        }
        CHECK_MSG(counts[0] == static_cast<int32_t>(how.islands.size()) && counts[1] == how.laid &&
                      counts[2] == how.refused && counts[3] == how.bad_quad, what + ": counts");
        for (size_t i = 0; i < how.islands.size() && i < isl.size(); ++i) {
            const arcuv::GridIsland& h = how.islands[i];
            const arcuv_batch_grid_island& b = isl[i];
            CHECK_MSG(b.status == static_cast<int32_t>(h.status) && b.at == h.at && b.around == h.around &&
                          b.first == h.first && b.uvs == h.uvs && b.quads == h.quads && b.columns == h.columns &&
                          b.rows == h.rows && b.pins == h.pins,
                      what + ", island " + std::to_string(i));
            // Only the header's statuses are counted, since the check above has already compared
            // the helper's with them. The totals count islands, not calls, as one case may hold
            // both outcomes.
            laid += h.status == arcuv::GridLayoutStatus::ok;
            refused += h.status != arcuv::GridLayoutStatus::ok;
        }
        // In place, and with room for one island only: the same bits.
        std::vector<arcuv_f2> same = q.uv;
        // The work area is reused without clearing, and room for one record must limit only what
        // is reported, not the status or the points.
        CHECK_MSG(batch(n, same.data(), same.data(), m, q.quads.data(), pos, weight, orient, q.pinned.data(),
                        work.data(), isl.data(), 1, nullptr, nullptr, nullptr) == status, what + ", in place");
        same_points(same, want, what + ", in place");
    }
    // Without enough islands of both kinds, the comparisons above could pass having covered just
    // one outcome.
    CHECK_MSG(laid > 100 && refused > 10, std::to_string(laid) + " islands laid, " + std::to_string(refused) + " refused");
}
