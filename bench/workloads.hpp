// The benchmark workloads, shared by the Google Benchmark runner and the plain timing
// harness: inputs prepared once per size, one call per iteration, and a check of each
// candidate's result before it is timed.
#pragma once

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "arcuv_circle_layout.hpp"
#include "arcuv_grid_layout.hpp"
#include "arcuv_loader.hpp"
#include "model.hpp"
#include "random.hpp"

namespace bench {

inline arcuv::Library& lib() {
    static arcuv::Library l;
    return l;
}

inline void die(const std::string& why) {
    fprintf(stderr, "arcuv bench: %s\n", why.c_str());
    exit(2);
}

inline void open_library(const char* path) {
    std::string error;
    if (!lib().open(path, &error)) die(error);
}

// An edge chain as a mesh gives it: UVs along a gentle curve with uneven spacing, and 3D
// edges whose lengths differ from the UV ones.
struct Chain {
    int n;
    std::vector<arcuv_f3> pos;
    std::vector<arcuv_f2> uv, out;
    std::vector<float> cum3d, seg2d, cum2d;

    explicit Chain(int count)
        : n(count), pos(static_cast<size_t>(count)), uv(static_cast<size_t>(count)),
          out(static_cast<size_t>(count)), cum3d(static_cast<size_t>(count)),
          seg2d(static_cast<size_t>(count)), cum2d(static_cast<size_t>(count)) {
        t::Rng rng(static_cast<uint64_t>(count) * 7919u);
        float u = 0, x = 0;
        for (int i = 0; i < count; ++i) {
            u += 0.75f + 0.25f * rng.unit();
            x += 1.0f + 0.5f * rng.unit();
            uv[static_cast<size_t>(i)] = {u, 0.1f * sinf(u * 0.01f)};
            pos[static_cast<size_t>(i)] = {x, 0.2f * rng.unit(), 0};
        }
        cum3d[0] = 0;
    }

    void smooth(float weight) {
        lib().smooth(n, weight, cum3d.data(), pos.data(), seg2d.data(), cum2d.data(), uv.data(),
                     out.data());
    }
    void literal(float weight) {
        model::smooth(n, weight, cum3d.data(), pos.data(), seg2d.data(), cum2d.data(), uv.data(),
                      out.data());
    }

    // Only the arithmetic no implementation can skip: two square roots and the running
    // sums per segment, one division per interior point.
    void floor_loop() {
        float s2 = 0, s3 = 0;
        for (int i = 1; i < n; ++i) {
            size_t k = static_cast<size_t>(i);
            float du = uv[k].x - uv[k - 1].x, dv = uv[k].y - uv[k - 1].y;
            float d2 = sqrtf(du * du + dv * dv);
            seg2d[k] = d2;
            s2 += d2;
            cum2d[k] = s2;
            float dx = pos[k].x - pos[k - 1].x, dy = pos[k].y - pos[k - 1].y, dz = pos[k].z - pos[k - 1].z;
            s3 += sqrtf((dx * dx + dy * dy) + dz * dz);
            cum3d[k] = s3;
        }
        for (int i = 1; i < n - 1; ++i) out[static_cast<size_t>(i)].x = cum2d[static_cast<size_t>(i)] / s3;
    }
};

// The fast export against the literal model, outputs and work arrays bit for bit.
inline void check_smooth(int n, float weight) {
    Chain a(n), b(n);
    a.smooth(weight);
    b.literal(weight);
    size_t bytes = static_cast<size_t>(n) * sizeof(arcuv_f2);
    if (memcmp(a.out.data(), b.out.data(), bytes) != 0 ||
        memcmp(a.cum2d.data() + 1, b.cum2d.data() + 1, static_cast<size_t>(n - 1) * 4) != 0)
        die("smoothing differs from the literal model at n = " + std::to_string(n));
}

// Where the literal model would take minutes: ends copied, every point finite. (The
// last interior targets may run past the end: the targets are float running sums.)
inline void check_smooth_shape(int n, float weight) {
    Chain a(n);
    a.smooth(weight);
    bool ok = memcmp(&a.out[0], &a.uv[0], 8) == 0 && memcmp(&a.out.back(), &a.uv.back(), 8) == 0;
    for (const arcuv_f2& p : a.out) ok = ok && isfinite(p.x) && isfinite(p.y);
    if (!ok) die("smoothing at n = " + std::to_string(n) + " lost its ends or wrote a non-finite point");
}

// Straight-line layouts over one output array.
struct Line {
    int n;
    std::vector<arcuv_f2> out, want;
    arcuv_f2 a = {0.25f, 0.5f}, b = {7.0f, 3.0f};

    explicit Line(int count)
        : n(count), out(static_cast<size_t>(count)), want(static_cast<size_t>(count)) {}

    void straighten() { lib().straighten(n, &a, &b, out.data()); }
    void align() {
        arcuv_f2 s = a;
        lib().auto_align(n, &s, &b, out.data());
    }
    void propagate() { lib().propagate(n, 4, 1, want.data(), &b, out.data()); }
    void write_floor() {
        for (auto& p : out) p = a;
    }
    void check() {
        straighten();
        model::straighten(n, &a, &b, want.data());
        if (memcmp(out.data(), want.data(), out.size() * sizeof(arcuv_f2)) != 0)
            die("straighten differs from the literal model at n = " + std::to_string(n));
    }
};

// Opens the library and checks every candidate before anything is timed.
inline void open_and_check(const char* path, float weight) {
    open_library(path);
    for (int n : {1000, 10000}) check_smooth(n, weight);
    check_smooth_shape(1000000, weight);
    Line(1000000).check();
}

// A closed loop as a mesh's hole gives it: UVs round an uneven ring, 3D edges of varying
// length. layout() is the circle layout (weight 0.5); floor() makes only its two export
// calls per point, on fixed arcs, the part of the layout no host arithmetic can save.
struct Loop {
    int n;
    std::vector<arcuv_f3> pos;
    std::vector<arcuv_f2> uv, out;

    explicit Loop(int count)
        : n(count), pos(static_cast<size_t>(count)), uv(static_cast<size_t>(count)), out(static_cast<size_t>(count)) {
        t::Rng rng(static_cast<uint64_t>(count) * 104729u);
        for (int i = 0; i < count; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
            const float r = 0.3f * (1 + 0.05f * rng.unit());
            uv[static_cast<size_t>(i)] = {0.5f + r * cosf(a), 0.5f + 0.8f * r * sinf(a)};
            pos[static_cast<size_t>(i)] = {cosf(a) * (1 + 0.3f * rng.unit()), sinf(a), 0.1f * rng.unit()};
        }
    }
    void layout() {
        if (arcuv::layout_on_circle(lib(), n, uv.data(), out.data(), pos.data(), 0.5f) != arcuv::CircleLayoutStatus::ok)
            die("the circle layout refused the benchmark's loop of " + std::to_string(n) + " points");
    }
    void floor() {
        const arcuv_f2 centre = {0.5f, 0.5f};
        for (int i = 0; i < n; ++i)
            lib().point_on_arc(lib().add_arc(&uv[0], &centre, 1e-5f * static_cast<float>(i), 1), 0.3f, &centre,
                               &out[static_cast<size_t>(i)]);
    }
};

// A square patch of quads with about `count` UVs, jittered, with 3D positions whose rows
// and columns are unevenly apart: one island for the grid layout.
struct Patch {
    int side, n, m;
    std::vector<arcuv_f3> pos;
    std::vector<arcuv_f2> uv, out;
    std::vector<int32_t> quads;

    explicit Patch(int count) : side(static_cast<int>(sqrtf(static_cast<float>(count)))), n(side * side),
                                m((side - 1) * (side - 1)) {
        t::Rng rng(static_cast<uint64_t>(count) * 7919u);
        const float step = 1.0f / static_cast<float>(side);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const float fi = static_cast<float>(i), fj = static_cast<float>(j);
                uv.push_back({step * (fi + 0.2f * rng.unit()), step * (fj + 0.2f * rng.unit()) + 0.1f * step * fi});
                pos.push_back({fi * (1 + 0.001f * fi), fj * (1 + 0.002f * fj), 0.1f * rng.unit()});
            }
        out = uv;
        for (int j = 0; j + 1 < side; ++j)
            for (int i = 0; i + 1 < side; ++i) {
                const int32_t a = j * side + i;
                quads.insert(quads.end(), {a, a + 1, a + side + 1, a + side});
            }
    }
    void layout() {
        if (arcuv::layout_on_grid(n, uv.data(), out.data(), m, quads.data(), pos.data(), 0.5f) !=
            arcuv::GridLayoutStatus::ok)
            die("the grid layout refused the benchmark's patch of " + std::to_string(n) + " UVs");
    }
    // The least a grid layout does: read every quad's corners, write every UV.
    void floor() {
        for (int32_t q = 0; q < m; ++q) {
            const int32_t* c = &quads[4 * static_cast<size_t>(q)];
            const arcuv_f2 &a = uv[static_cast<size_t>(c[0])], &b = uv[static_cast<size_t>(c[1])],
                           &d = uv[static_cast<size_t>(c[2])], &e = uv[static_cast<size_t>(c[3])];
            out[static_cast<size_t>(c[0])] = {(a.x + b.x) + (d.x + e.x), (a.y + b.y) + (d.y + e.y)};
        }
        for (int v = 0; v < n; ++v) out[static_cast<size_t>(v)].y = uv[static_cast<size_t>(v)].y;
    }
};

// A batch of point triples for the per-call exports.
struct Points {
    static const int kCount = 1024;
    std::vector<arcuv_f2> p;
    Points() : p(4 * kCount) {
        t::Rng rng(42);
        for (auto& q : p) q = {rng.unit() * 10, rng.unit() * 10};
    }
    const arcuv_f2* at(int i, int k) const { return &p[static_cast<size_t>(4 * i + k)]; }
};

}  // namespace bench
