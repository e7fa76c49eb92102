// UV smoothing: the documented example chain, the work arrays, the small counts, the
// mended degenerate cases, and a differential test against the literal model.
#include "harness.hpp"
#include "model.hpp"
#include "random.hpp"

namespace {

// Checks the library's smoothing call on small chains with hand-worked results, then on random
// ones against the scalar model. A Chain owns the inputs, the output and the three work arrays,
// and its run() hands them to the library. The helper check_against_model copies the chain first,
// runs library and model on the two copies and compares output and work arrays element by element.
// The caller's chain keeps the library's results, so a test can go on to check exact numbers in
// it.
const float kSentinel = -777.0f;

// A chain and its work arrays, every element pre-filled with a sentinel so that writes
// outside the documented elements show.
struct Chain {
    int n;
    // The inputs pos and uv hold n elements, while the output and work arrays hold n + 1, the last
    // one a guard against overruns.
    std::vector<arcuv_f3> pos;
    std::vector<arcuv_f2> uv, out;
    std::vector<float> cum3d, seg2d, cum2d;

    Chain(std::vector<arcuv_f2> uvs, std::vector<arcuv_f3> p)
        : n(static_cast<int>(uvs.size())), pos(p), uv(uvs), out(uvs.size() + 1, {kSentinel, kSentinel}),
          cum3d(uvs.size() + 1, kSentinel), seg2d(uvs.size() + 1, kSentinel), cum2d(uvs.size() + 1, kSentinel) {
        // Smoothing reads cum3d[0] but does not write it, so the caller has to supply the start
        // value. Left at the sentinel it would enter the first 3D step and throw off every target.
        if (n > 0) cum3d[0] = 0.0f;
    }
    // The count is separate from n so that a test can pass zero or negative counts while the
    // arrays stay full size.
    void run(float weight, int count) {
        t::target().lib.smooth(count, weight, cum3d.data(), pos.data(), seg2d.data(), cum2d.data(),
                               uv.data(), out.data());
    }
    void run(float weight) { run(weight, n); }
};

// The documented example: UV steps 1, 2, 1 and 3D steps 2, 1, 1.
Chain example() {
    return Chain({{0, 0}, {1, 0}, {3, 0}, {4, 0}}, {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
}

void check_against_model(Chain& c, float weight, const std::string& ctx) {
    Chain m = c;  // same sentinels, same inputs
    c.run(weight);
    model::smooth(m.n, weight, m.cum3d.data(), m.pos.data(), m.seg2d.data(), m.cum2d.data(),
                  m.uv.data(), m.out.data());
    // Walks all n + 1 elements, so a stray write to element 0 or to the guard shows up too.
    for (size_t i = 0; i < c.out.size(); ++i) {
        std::string at = ctx + " [" + std::to_string(i) + "]";
        CHECK_SAME(c.out[i].x, m.out[i].x, at + " u");
        CHECK_SAME(c.out[i].y, m.out[i].y, at + " v");
        CHECK_SAME(c.cum3d[i], m.cum3d[i], at + " cum3d");
        CHECK_SAME(c.seg2d[i], m.seg2d[i], at + " seg2d");
        CHECK_SAME(c.cum2d[i], m.cum2d[i], at + " cum2d");
    }
}

}  // namespace

TEST(smooth, example_chain_blends_even_and_3d_spacing) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    // Ratio is 4 / 4 = 1 and the even step 4 / 3. Weight 1 takes the 3D steps 2 and 1, giving
    // targets 2 and 3; weight 0.5 averages them with 4 / 3, giving 5 / 3 and 17 / 6. Target 2
    // falls in the segment from 1 to 3 with fraction (3 - 2) / 2, hence u = 2.
    struct Row {
        float weight, u1, u2;
    } rows[] = {
        {1.0f, 2.0f, 3.0f},
        {0.0f, 4.0f / 3, 8.0f / 3},
        {0.5f, 5.0f / 3, 17.0f / 6},
    };
    for (auto& r : rows) {
        Chain c = example();
        std::string ctx = "weight " + std::to_string(r.weight);
        check_against_model(c, r.weight, ctx);
        float want[4] = {0, r.u1, r.u2, 4};
        for (int i = 0; i < 4; ++i) {
            CHECK_NEAR(c.out[i].x, want[i], 1e-6f, ctx);
            CHECK_SAME(c.out[i].y, 0.0f, ctx);
        }
        CHECK_SAME(c.out[0].x, 0.0f, ctx + " end points are copied");
        CHECK_SAME(c.out[3].x, 4.0f, ctx + " end points are copied");
        CHECK_SAME(c.out[4].x, kSentinel, ctx + " nothing past n - 1");
    }
}

TEST(smooth, work_arrays_receive_the_lengths) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    Chain c = example();
    c.run(0.5f);
    // Element 0 of the two UV arrays keeps the sentinel because the lengths start at index 1;
    // cum3d[0] is the 0 set by the constructor.
    float seg[] = {kSentinel, 1, 2, 1}, cum[] = {kSentinel, 1, 3, 4}, c3[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        CHECK_SAME(c.seg2d[i], seg[i], "seg2d " + std::to_string(i));
        CHECK_SAME(c.cum2d[i], cum[i], "cum2d " + std::to_string(i));
        CHECK_SAME(c.cum3d[i], c3[i], "cum3d " + std::to_string(i));
    }
}

TEST(smooth, even_3d_spacing_gives_even_uv_spacing_for_every_weight) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    // Each 3D step is 1 and the ratio 4 / 3, so the scaled step equals the even one. Their
    // difference is what the weight multiplies, so it drops out even for weights outside [0, 1].
    for (float w : {0.0f, 0.25f, 1.0f, 3.0f, -2.0f}) {
        Chain c({{0, 0}, {1, 0}, {3, 0}, {4, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        check_against_model(c, w, "even pos, weight " + std::to_string(w));
        CHECK_NEAR(c.out[1].x, 4.0f / 3, 1e-6f, "even pos");
        CHECK_NEAR(c.out[2].x, 8.0f / 3, 1e-6f, "even pos");
    }
}

TEST(smooth, small_and_invalid_counts) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    for (int n : {0, -1, -1000}) {
        Chain c = example();
        // The arrays still describe four points, so an ignored count would leave visible writes.
        c.run(0.5f, n);
        for (int i = 0; i < 5; ++i) {
            CHECK_SAME(c.out[i].x, kSentinel, "n = " + std::to_string(n) + " touches nothing");
            CHECK_SAME(c.seg2d[i], kSentinel, "n = " + std::to_string(n) + " touches nothing");
            CHECK_SAME(c.cum2d[i], kSentinel, "n = " + std::to_string(n) + " touches nothing");
        }
    }
    // A single point is both first and last, so it is copied and no segment is measured.
    Chain one({{0.25f, 0.5f}}, {{1, 2, 3}});
    one.run(0.5f);
    CHECK(one.out[0].x == 0.25f && one.out[0].y == 0.5f);
    CHECK_SAME(one.out[1].x, kSentinel, "n = 1 writes one point");
    CHECK_SAME(one.seg2d[0], kSentinel, "n = 1 leaves the work arrays alone");
    CHECK_SAME(one.cum2d[0], kSentinel, "n = 1 leaves the work arrays alone");

    // The UV difference (1.5, 2) has length exactly 2.5 and the 3D difference (0, 0, 2) length 2,
    // so exact checks are possible. With no interior point, both outputs are copies.
    Chain two({{0.25f, 0.5f}, {1.75f, 2.5f}}, {{1, 2, 3}, {1, 2, 5}});
    two.run(0.5f);
    CHECK(two.out[0].x == 0.25f && two.out[1].x == 1.75f && two.out[1].y == 2.5f);
    CHECK_SAME(two.cum3d[1], 2.0f, "n = 2 writes element 1");
    CHECK_SAME(two.seg2d[1], 2.5f, "n = 2 writes element 1");
    CHECK_SAME(two.cum2d[1], 2.5f, "n = 2 writes element 1");
    CHECK_SAME(two.seg2d[0], kSentinel, "element 0 is never written");
}

TEST(smooth, nonzero_cum3d_start_shifts_every_target) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    // ratio = 1 and weight 1: every target moves down by c.
    Chain c = example();
    // Only the first step reads cum3d[0]: it becomes 2 - 0.5 = 1.5. The second step is still 1,
    // but the targets are a running sum, so the shift carries on to 2.5.
    c.cum3d[0] = 0.5f;
    check_against_model(c, 1.0f, "cum3d[0] = 0.5");
    CHECK_NEAR(c.out[1].x, 1.5f, 1e-6f, "first target 2 - 0.5");
    CHECK_NEAR(c.out[2].x, 2.5f, 1e-6f, "second target 3 - 0.5");
    CHECK_SAME(c.cum3d[0], 0.5f, "cum3d[0] is input only");
    // A target below 0 extrapolates before the start along the first segment.
    Chain d = example();
    // The first step is 2 - 10 = -8. The search stops at segment 1, the fraction is (1 + 8) / 1 =
    // 9, and 1 - 9 gives u = -8.
    d.cum3d[0] = 10.0f;
    check_against_model(d, 1.0f, "cum3d[0] = 10");
    CHECK_NEAR(d.out[1].x, -8.0f, 1e-5f, "target -8");
}

TEST(smooth, coincident_uvs_come_back_unchanged) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    Chain all({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
              {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    for (float w : {0.0f, 1.0f}) {
        // Reusing the chain for the second weight is fine: the inputs, cum3d[0] included, are
        // unchanged, and the model starts from a copy of the same state.
        check_against_model(all, w, "all UVs coincide");
        for (int i = 0; i < 4; ++i) CHECK(all.out[i].x == 0.5f && all.out[i].y == 0.5f);
    }
    // The first target lands exactly on a zero-length first segment.
    Chain first({{0, 0}, {0, 0}, {0, 0}, {3, 0}}, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    check_against_model(first, 1.0f, "zero-length first segment");
    CHECK(first.out[1].x == 0 && first.out[1].y == 0);
}

TEST(smooth, zero_3d_length_spaces_evenly) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    for (float w : {0.0f, 1.0f, 0.5f}) {
        // The UV total over a zero 3D total is not finite, so the even step 4 / 3 has to be used
        // alone, whatever the weight.
        Chain c({{0, 0}, {1, 0}, {3, 0}, {4, 0}}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
        check_against_model(c, w, "zero 3D length");
        CHECK_NEAR(c.out[1].x, 4.0f / 3, 1e-6f, "even spacing");
        CHECK_NEAR(c.out[2].x, 8.0f / 3, 1e-6f, "even spacing");
    }
}

TEST(smooth, targets_past_the_end_extrapolate_along_the_last_segment) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    // ratio 0.4, weight -3: steps of about 4.133 run past the total UV length 4.
    Chain c({{0, 0}, {1, 0}, {3, 0}, {4, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {10, 0, 0}});
    check_against_model(c, -3.0f, "past the end");
    CHECK_NEAR(c.out[1].x, 4.1333333f, 1e-5f, "first target");
    CHECK_NEAR(c.out[2].x, 8.2666667f, 1e-5f, "second target");
    CHECK(c.out[1].y == 0 && c.out[2].y == 0);
}

TEST(smooth, any_bit_that_differs_from_the_model_with_nan_inf_and_duplicate_points) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    t::Rng rng(0x5eed0001);
    for (int iter = 0; iter < 3000; ++iter) {
        // Mostly short chains, where edge cases are dense, then a hundred long ones. Zero is
        // included.
        int n = iter < 2900 ? rng.range(0, 40) : rng.range(100, 2000);
        std::vector<arcuv_f2> uv(static_cast<size_t>(n));
        std::vector<arcuv_f3> pos(static_cast<size_t>(n));
        // Decided once per chain, because a single NaN spreads through the running sums; drawn for
        // every chain, it would leave few ordinary results to compare.
        bool awkward = rng.chance(30);
        for (int i = 0; i < n; ++i) {
            // Copying both uv and pos gives a segment of zero length in UV and in 3D.
            if (i > 0 && rng.chance(10)) {  // duplicates of the previous point
                uv[i] = uv[i - 1];
                pos[i] = pos[i - 1];
                continue;
            }
            uv[i] = {awkward ? rng.coord() : rng.unit() * 10, awkward ? rng.coord() : rng.unit() * 10};
            pos[i] = {rng.unit() * 5, rng.unit() * 5, awkward ? rng.coord(5) : rng.unit() * 5};
        }
        float weights[] = {0.0f, 1.0f, 0.5f, rng.unit() * 4, -1.5f, NAN, INFINITY};
        float w = weights[rng.range(0, 6)];
        Chain c(uv, pos);
        // Works for n = 0 as well, since the work arrays have their extra element.
        if (rng.chance(10)) c.cum3d[0] = rng.coord();
        check_against_model(c, w, "iteration " + std::to_string(iter) + " n " + std::to_string(n));
        if (t::failures()) return;
    }
}

TEST(smooth, resumable_search_that_differs_from_the_restarting_one_on_long_chains) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    // Long chains where a search that resumes from the previous segment could go wrong:
    // targets that fall and jump (weights far outside [0, 1]), runs of zero-length
    // segments, a NaN or an infinity part-way along, infinite first targets.
    t::Rng rng(0x5eed0004);
    for (int iter = 0; iter < 240; ++iter) {
        int n = rng.range(2, 3000);
        std::vector<arcuv_f2> uv(static_cast<size_t>(n));
        std::vector<arcuv_f3> pos(static_cast<size_t>(n));
        float u = 0, x = 0;
        for (int i = 0; i < n; ++i) {
            // One chain in four often holds u still, leaving very short segments made of the small
            // v jitter alone.
            bool still = rng.chance(iter % 4 == 1 ? 40 : 5);
            if (!still) u += rng.unit() + 1.0f;
            // In every third chain the 3D steps are either 0 or 3, so the targets advance
            // unevenly.
            x += (iter % 3 == 0) ? static_cast<float>(rng.range(0, 1)) * 3.0f : rng.unit() + 1.0f;
            uv[i] = {u, rng.unit() * 0.01f};
            pos[i] = {x, 0, 0};
        }
        // Kinds 0 and 1 get no special value, so plain long chains are covered too.
        int kind = iter % 6;
        size_t at = static_cast<size_t>(rng.range(0, n - 1));
        // The NaN stays in every later sum, including the total, so the targets become NaN as
        // well. No comparison then succeeds and the search must fall back to the last segment.
        if (kind == 2) uv[at].x = NAN;
        if (kind == 3) uv[at].y = INFINITY;
        if (kind == 4) pos[at].z = INFINITY;
        // A large weight can make targets fall: when the scaled 3D step is twice the even step,
        // weight -50 gives a step of 1 - 50 = -49 times the even one. A search that only moves
        // forward would miss the earlier segment.
        float weights[] = {0.0f, 1.0f, 0.37f, -50.0f, 50.0f, rng.unit() * 10, 1.5f, -0.5f};
        float w = weights[rng.range(0, 7)];
        Chain c(uv, pos);
        // Enters through the first step and stays in the running target for the rest of the chain;
        // with weight 0 it turns into NaN, as infinity times zero.
        if (kind == 5) c.cum3d[0] = rng.chance(50) ? INFINITY : -INFINITY;
        check_against_model(c, w, "iteration " + std::to_string(iter) + " n " + std::to_string(n) +
                                      " kind " + std::to_string(kind));
        if (t::failures()) return;
    }
}
