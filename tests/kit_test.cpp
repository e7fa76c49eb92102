// The vector kit at the points that matter: the axes, y = -0, just below the negative and
// positive x axis (the step back of the ARC_PI fold), the zero vector, and projections.
#include "harness.hpp"
#include "kit/vec.hpp"
#include "model.hpp"

using arcuv::f2;

TEST(kit, polar_angle_at_the_axes_and_the_fold) {
    // The expected values are built from these arc cosines and 3.14159, not exact pi, because the
    // rows are compared bit for bit. The -y row is c0 + (3.14159 - c0) * 2 = 6.28318 - c0, about
    // 4.71238.
    const float c0 = model::macos(0.0f), cpi = model::macos(-1.0f);
    struct Row {
        const char* what;
        float x, y;
        float want;
    } rows[] = {
        {"+x axis", 1, 0, 0.0f},
        {"+y axis", 0, 1, c0},
        {"-x axis, upper branch", -1, 0, cpi},
        {"-y axis", 0, -1, static_cast<float>(static_cast<double>(c0) + (3.14159 - static_cast<double>(c0)) * 2.0)},
        {"y = -0 takes the upper branch", 2, -0.0f, 0.0f},
        {"just below +x: 2 * 3.14159", 1, -1e-5f, static_cast<float>(6.28318)},
        {"just below -x: 2 * 3.14159 - pi", -1, -1e-5f, static_cast<float>(3.14159 * 2.0 - static_cast<double>(cpi))},
        {"zero vector", 0, 0, NAN},
        {"NaN member", NAN, 1, NAN},
        {"squares underflow", 1e-30f, 1e-30f, NAN},
    };
    // CHECK_SAME accepts NaN for NaN, which the last three rows rely on.
    for (auto& r : rows) CHECK_SAME(arcuv::fPolarAngle(r.x, r.y), r.want, r.what);

    CHECK_NEAR(arcuv::fPolarAngle(0, -1), 4.71238f, 1e-5f, "-y axis near 3 pi / 2");
    // The step back: just below the negative x axis the angle is smaller than on it.
    float step = arcuv::fPolarAngle(-1, 0) - arcuv::fPolarAngle(-1, -1e-5f);
    // On the axis the angle is about pi, just below it 6.28318 - pi, so the step is 2 pi -
    // 6.28318, about 5.3e-6.
    CHECK_MSG(step > 4e-6f && step < 6e-6f, "step back " + t::show(step));
}

TEST(kit, angle_between_is_a_difference_of_polar_angles) {
    f2 a = {1, 0}, b = {0, -1};
    // The plain difference is kept, not folded to the quarter turn pi / 2.
    CHECK_NEAR(arcuv::fAngleBetween(&a, &b), 4.71238f, 1e-5f, "(1,0) and (0,-1)");
    CHECK_SAME(arcuv::fAngleBetween(&b, &a), arcuv::fAngleBetween(&a, &b), "symmetric");
}

TEST(kit, project_through_polar_angles) {
    struct Row {
        const char* what;
        f2 a, b;
        float wx, wy, tol;
    } rows[] = {
        {"upper half-plane", {2, 0}, {1, 2}, 1, 0, 1e-6f},
        {"onto a diagonal", {1, 1}, {2, 0}, 1, 1, 1e-6f},
        {"opposite direction", {2, 0}, {-3, 0}, -3, 0, 1e-6f},
        {"lower half-plane carries the ARC_PI error", {2, 0}, {1, -1}, 1, 0, 1e-5f},
    };
    // Each result must match the model bit for bit and also the hand-computed projection within
    // tol, so an error shared with the model still shows.
    for (auto& r : rows) {
        f2 out;
        arcuv::f2Project(&r.a, &r.b, &out);
        float mx, my;
        model::project(r.a.x, r.a.y, r.b.x, r.b.y, &mx, &my);
        CHECK_SAME(out.x, mx, r.what);
        CHECK_SAME(out.y, my, r.what);
        CHECK_NEAR(out.x, r.wx, r.tol, r.what);
        CHECK_NEAR(out.y, r.wy, r.tol, r.what);
    }
    f2 a = {2, 0}, b = {1, -1}, out;
    arcuv::f2Project(&a, &b, &out);
    // b lies at about 6.28318 - pi / 4, some 5.3e-6 short of the true angle. The cosine rises
    // there, so with length sqrt(2) x lands about 5.3e-6 below 1.
    CHECK_MSG(1.0f - out.x > 1e-6f && 1.0f - out.x < 1e-5f, "just below 1: " + t::show(out.x));
}

TEST(kit, project_degenerate_vectors) {
    struct Row {
        const char* what;
        f2 a, b;
        float wx, wy;
    } rows[] = {
        {"zero b gives the zero vector", {2, 3}, {0, 0}, 0, 0},
        {"-0 b gives the zero vector", {-2, 3}, {-0.0f, 0.0f}, 0, 0},
        {"zero a gives NaN", {0, 0}, {1, 2}, NAN, NAN},
        {"zero a and zero b give NaN", {0, 0}, {0, 0}, NAN, NAN},
        {"b whose squares underflow keeps NaN", {2, 0}, {1e-30f, 1e-30f}, NAN, NAN},
    };
    // The zeros are compared by bits, so a -0 result fails even for the -0 b row. 1e-30 squared
    // underflows to 0 in float, yet b itself is not zero, so that row wants NaN.
    for (auto& r : rows) {
        f2 out;
        arcuv::f2Project(&r.a, &r.b, &out);
        CHECK_SAME(out.x, r.wx, r.what);
        CHECK_SAME(out.y, r.wy, r.what);
    }
}

TEST(kit, record_operations_may_write_into_an_input) {
    f2 a = {1.5f, -2}, b = {0.25f, 8};
    // The output aliases the first input, then the second: a becomes (1.75, 6), and subtracting b
    // leaves (1.5, -2) in b. These values are exact in binary, so == is enough.
    arcuv::f2Add(&a, &b, &a);
    CHECK(a.x == 1.75f && a.y == 6);
    arcuv::f2Sub(&a, &b, &b);
    CHECK(b.x == 1.5f && b.y == -2);
    arcuv::f2Scale(&b, -2, &b);
    CHECK(b.x == -3 && b.y == 4);
    arcuv::f3 p = {1, 2, 3}, q = {4, 6, 3};
    CHECK_SAME(arcuv::fDist3(&p, &q), 5.0f, "3-4-0 triangle");
    f2 u = {1, 1}, v = {4, 5};
    CHECK_SAME(arcuv::fDist2(&u, &v), 5.0f, "3-4 triangle");
}
