// The shared cases of following the 3D shape (tests/follow_cases.txt, named by
// ARCUV_FOLLOW_CASES) through arcuv_follow.hpp, compiled for the binary under test: each
// case reaches the outcome, the place and the digest of every output bit it is listed
// with (the arithmetic is IEEE's alone, so the same on every binary), and a laid region
// shows what it must: held UVs and UVs in no face unmoved, every face of its part's
// orientation and no face's edges crossing (checked here afresh), a refusal writing
// nothing, the same bits in place and on work memory left dirty. Then curved patches: a
// cylinder unrolls as it should, and a sphere cap keeps its angles nearly. With
// ARCUV_FOLLOW_CASES_WRITE the table is written there again with the outcome, place and
// digest columns as the header reaches them.
#include <math.h>
#include <string.h>

#include <sstream>

#include "arcuv_follow.hpp"
#include "cases.hpp"
#include "harness.hpp"
#include "random.hpp"

namespace {

const double kPi = 3.14159265358979323846;  // not every C library defines M_PI under -std=c++17

using arcuv::FollowStatus;

const char* status_name(FollowStatus s) {
    switch (s) {
    case FollowStatus::ok: return "ok";
    case FollowStatus::no_faces: return "no_faces";
    case FollowStatus::no_positions: return "no_positions";
    case FollowStatus::bad_face: return "bad_face";
    case FollowStatus::not_finite: return "not_finite";
    case FollowStatus::flat_face: return "flat_face";
    case FollowStatus::no_held: return "no_held";
    case FollowStatus::not_converged: return "not_converged";
    case FollowStatus::flipped: return "flipped";
    case FollowStatus::folded: return "folded";
    case FollowStatus::too_large: return "too_large";
    }
    return "unknown";
}

struct Region {
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;
    std::vector<uint8_t> held;
    std::vector<int32_t> start = {0}, corners;
    int32_t faces() const { return static_cast<int32_t>(start.size()) - 1; }
    void face(std::initializer_list<int32_t> c) {
        corners.insert(corners.end(), c);
        start.push_back(static_cast<int32_t>(corners.size()));
    }
};

struct FollowCase {
    int line = 0;
    std::string name, expect, at, held_text, digest;
    Region r;
    std::vector<std::string> tail;
};

bool read_cases(const std::string& path, std::vector<FollowCase>* out, std::vector<std::string>* lines) {
    return t::read_table(path, "follow cases", lines, [out](int number, const std::string& at, std::istringstream& fields) {
        FollowCase c;
        c.line = number;
        fields >> c.name >> c.expect >> c.at >> c.held_text >> c.digest;
        if (c.digest.empty()) {
            T_FAIL(at + "want name, outcome, at, held, digest, points, /, faces");
            return false;
        }
        bool faces = false;
        for (std::string p; fields >> p;) {
            c.tail.push_back(p);
            if (p == "/") {
                faces = true;
                continue;
            }
            if (faces) {
                std::vector<double> v;
                if (!t::parse_numbers(p, &v)) {
                    T_FAIL(at + "'" + p + "' is not a face a,b,c,...");
                    return false;
                }
                for (double x : v) c.r.corners.push_back(static_cast<int32_t>(x));
                c.r.start.push_back(static_cast<int32_t>(c.r.corners.size()));
            } else if (!t::parse_point(p, &c.r.uv, &c.r.pos) || c.r.pos.size() != c.r.uv.size()) {
                T_FAIL(at + "'" + p + "' is not a point u,v,x,y,z");
                return false;
            }
        }
        if (!faces) {
            T_FAIL(at + "no '/' before the faces");
            return false;
        }
        std::string why;
        if (!t::parse_pins(c.held_text, c.r.uv.size(), &c.r.held, &why)) {
            T_FAIL(at + why);
            return false;
        }
        out->push_back(c);
        return true;
    });
}

using t::digest;

bool same_bits(const arcuv_f2& a, const arcuv_f2& b) { return t::bits(a.x) == t::bits(b.x) && t::bits(a.y) == t::bits(b.y); }

struct Run {
    FollowStatus status = FollowStatus::ok;
    arcuv::FollowResult how;
    std::vector<arcuv_f2> out;
};

Run run(const Region& r) {
    Run x;
    x.out = r.uv;
    x.status = arcuv::follow_region(static_cast<int32_t>(r.uv.size()), r.uv.data(), x.out.data(), r.pos.data(),
                                    r.faces(), r.start.data(), r.corners.data(), r.held.data(), &x.how);
    return x;
}

// Twice the signed area of face f, in long double from the float32 UVs.
long double area2(const Region& r, const std::vector<arcuv_f2>& uv, int32_t f) {
    long double s = 0;
    const int32_t a = r.start[static_cast<size_t>(f)], e = r.start[static_cast<size_t>(f) + 1];
    for (int32_t k = a; k < e; ++k) {
        const arcuv_f2& p = uv[static_cast<size_t>(r.corners[static_cast<size_t>(k)])];
        const arcuv_f2& q = uv[static_cast<size_t>(r.corners[static_cast<size_t>(k + 1 < e ? k + 1 : a)])];
        s += static_cast<long double>(p.x) * q.y - static_cast<long double>(q.x) * p.y;
    }
    return s;
}

long double orient(const arcuv_f2& a, const arcuv_f2& b, const arcuv_f2& c) {
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
}

// Faces whose area is against the majority of their part (found by shared UVs), or
// whose edges that share no corner cross: what a laid region must have none of.
int bad_faces(const Region& r, const std::vector<arcuv_f2>& uv, std::string* first) {
    const size_t n = r.uv.size();
    std::vector<int32_t> part(n, -1);
    std::vector<std::vector<int32_t>> at(n);
    for (int32_t f = 0; f < r.faces(); ++f)
        for (int32_t k = r.start[static_cast<size_t>(f)]; k < r.start[static_cast<size_t>(f) + 1]; ++k)
            at[static_cast<size_t>(r.corners[static_cast<size_t>(k)])].push_back(f);
    std::vector<int32_t> face_part(static_cast<size_t>(r.faces()), -1);
    int32_t parts = 0;
    for (int32_t f0 = 0; f0 < r.faces(); ++f0) {
        if (face_part[static_cast<size_t>(f0)] >= 0) continue;
        std::vector<int32_t> stack = {f0};
        face_part[static_cast<size_t>(f0)] = parts;
        while (!stack.empty()) {
            const int32_t f = stack.back();
            stack.pop_back();
            for (int32_t k = r.start[static_cast<size_t>(f)]; k < r.start[static_cast<size_t>(f) + 1]; ++k)
                for (int32_t g : at[static_cast<size_t>(r.corners[static_cast<size_t>(k)])])
                    if (face_part[static_cast<size_t>(g)] < 0) {
                        face_part[static_cast<size_t>(g)] = parts;
                        stack.push_back(g);
                    }
        }
        ++parts;
    }
    std::vector<long double> total(static_cast<size_t>(parts), 0);
    for (int32_t f = 0; f < r.faces(); ++f) total[static_cast<size_t>(face_part[static_cast<size_t>(f)])] += area2(r, uv, f);
    int bad = 0;
    for (int32_t f = 0; f < r.faces(); ++f) {
        const long double a = area2(r, uv, f) * total[static_cast<size_t>(face_part[static_cast<size_t>(f)])];
        bool wrong = !(a > 0);
        const int32_t s = r.start[static_cast<size_t>(f)], k = r.start[static_cast<size_t>(f) + 1] - s;
        auto P = [&](int32_t i) { return uv[static_cast<size_t>(r.corners[static_cast<size_t>(s + (i % k))])]; };
        for (int32_t i = 0; i < k; ++i)
            for (int32_t j = i + 2; j < k; ++j) {
                if (i == 0 && j == k - 1) continue;
                const long double o1 = orient(P(i), P(i + 1), P(j)), o2 = orient(P(i), P(i + 1), P(j + 1));
                const long double o3 = orient(P(j), P(j + 1), P(i)), o4 = orient(P(j), P(j + 1), P(i + 1));
                if (o1 * o2 < 0 && o3 * o4 < 0) wrong = true;
            }
        if (wrong && bad++ == 0) *first = "face " + std::to_string(f);
    }
    return bad;
}

}  // namespace

TEST(follow_cases, each_case_reaches_what_it_is_listed_with) {
    const char* path = t::env("ARCUV_FOLLOW_CASES");
    if (!path) {
        T_FAIL("ARCUV_FOLLOW_CASES does not name the follow cases (tests/follow_cases.txt)");
        return;
    }
    std::vector<FollowCase> cases;
    std::vector<std::string> lines;
    if (!read_cases(path, &cases, &lines)) return;
    CHECK_MSG(cases.size() >= 21, "fewer cases than the table had: " + std::to_string(cases.size()));
    int laid = 0;
    for (const FollowCase& c : cases) {
        const std::string at = std::string(path) + ":" + std::to_string(c.line) + " " + c.name;
        const Run r = run(c.r);
        const std::string reached = status_name(r.status);
        CHECK_MSG(r.how.status == r.status, at + ": the result's status is not the one returned");
        const std::string where = r.how.face >= 0 ? "face" + std::to_string(r.how.face)
                                  : r.how.uv >= 0 ? "uv" + std::to_string(r.how.uv)
                                                  : "-";
        const std::string bits = digest(r.out);
        CHECK_MSG(c.expect == reached, at + ": reaches " + reached + ", listed " + c.expect);
        CHECK_MSG(c.at == where, at + ": refused at " + where + ", listed " + c.at);
        CHECK_MSG(c.digest == bits, at + ": digest " + bits + ", listed " + c.digest);
        std::vector<uint8_t> in_face(c.r.uv.size(), 0);
        for (int32_t v : c.r.corners)
            if (v >= 0 && static_cast<size_t>(v) < in_face.size()) in_face[static_cast<size_t>(v)] = 1;
        int moved = 0;
        for (size_t v = 0; v < c.r.uv.size(); ++v) {
            const bool kept = same_bits(r.out[v], c.r.uv[v]);
            if (r.status != FollowStatus::ok || c.r.held[v] || !in_face[v])
                CHECK_MSG(kept, at + ": UV " + std::to_string(v) +
                                    (r.status != FollowStatus::ok ? " was written by a refusal"
                                     : c.r.held[v]               ? " is held but moved"
                                                                 : " is in no face but was written"));
            else if (!kept)
                ++moved;
        }
        if (r.status == FollowStatus::ok) {
            ++laid;
            std::string first;
            const int bad = bad_faces(c.r, r.out, &first);
            // the folding cases held whole are kept as they come
            CHECK_MSG(bad == 0, at + ": " + std::to_string(bad) + " faces flip or fold, the first " + first);
            size_t free_uvs = 0;
            for (size_t v = 0; v < c.r.uv.size(); ++v) free_uvs += in_face[v] && !c.r.held[v];
            CHECK_MSG(free_uvs == 0 || moved > 0, at + ": no free UV moved");
            CHECK_MSG(r.how.steps <= arcuv::kFollowBaseSteps + arcuv::kFollowStepsPerRoot * (1 + static_cast<int32_t>(sqrt(static_cast<double>(r.how.unknowns)))),
                      at + ": took " + std::to_string(r.how.steps) + " steps, past the bound");
            // Laid again, every bit stays: the re-flattening is a fixed point of its result.
            std::vector<arcuv_f2> again = r.out;
            CHECK(arcuv::follow_region(static_cast<int32_t>(again.size()), r.out.data(), again.data(), c.r.pos.data(),
                                       c.r.faces(), c.r.start.data(), c.r.corners.data(), c.r.held.data()) ==
                  FollowStatus::ok);
            CHECK_MSG(digest(again) == bits, at + ": laid again, other bits");
        }
        // In place, and on work memory left dirty: the same bits.
        std::vector<arcuv_f2> same = c.r.uv;
        CHECK(arcuv::follow_region(static_cast<int32_t>(same.size()), same.data(), same.data(), c.r.pos.data(),
                                   c.r.faces(), c.r.start.data(), c.r.corners.data(), c.r.held.data()) == r.status);
        CHECK_MSG(digest(same) == bits, at + ": in place, other bits");
        if (c.r.start.back() >= 0) {
            const size_t bytes = arcuv::follow_work_bytes(static_cast<int32_t>(c.r.uv.size()), c.r.faces(), c.r.start.back());
            std::vector<uint64_t> work(bytes / 8 + 1, 0xa5a5a5a5a5a5a5a5ull);
            std::vector<arcuv_f2> dirty = c.r.uv;
            arcuv::FollowResult how;
            CHECK(arcuv::follow_region(static_cast<int32_t>(dirty.size()), c.r.uv.data(), dirty.data(), c.r.pos.data(),
                                       c.r.faces(), c.r.start.data(), c.r.corners.data(), c.r.held.data(), work.data(),
                                       &how) == r.status);
            CHECK_MSG(digest(dirty) == bits && how.steps == r.how.steps, at + ": on dirty work memory, other bits");
            // Every face the check finds bad is marked, the one named among them; none when
            // laid; and marking them changes nothing else.
            std::vector<uint8_t> bad(static_cast<size_t>(c.r.faces()) + 1, 7);
            std::vector<arcuv_f2> marked = c.r.uv;
            CHECK(arcuv::follow_region(static_cast<int32_t>(marked.size()), c.r.uv.data(), marked.data(), c.r.pos.data(),
                                       c.r.faces(), c.r.start.data(), c.r.corners.data(), c.r.held.data(), work.data(),
                                       &how, bad.data()) == r.status);
            CHECK_MSG(digest(marked) == bits && how.face == r.how.face, at + ": marking the bad faces, another outcome");
            int marks = 0;
            for (int32_t f = 0; f < c.r.faces(); ++f) marks += bad[static_cast<size_t>(f)] == 1;
            if (r.status == FollowStatus::flipped || r.status == FollowStatus::folded)
                CHECK_MSG(r.how.face >= 0 && bad[static_cast<size_t>(r.how.face)] == 1, at + ": the face named is not marked bad");
            if (r.status == FollowStatus::ok) CHECK_MSG(marks == 0, at + ": a laid region has faces marked bad");
            CHECK_MSG(bad.back() == 7, at + ": a byte past the faces written");
        }
        if (t::env("ARCUV_FOLLOW_CASES_WRITE")) {
            std::string row = c.name + " " + reached + " " + where + " " + c.held_text + " " + bits;
            for (const std::string& p : c.tail) row += " " + p;
            lines[static_cast<size_t>(c.line - 1)] = row;
        }
    }
    CHECK_MSG(laid > 0 && laid < static_cast<int>(cases.size()), "the cases must hold layouts and refusals");
    t::write_table("ARCUV_FOLLOW_CASES_WRITE", lines);
}

// Refusals the table cannot write: no faces, no positions, and what each names.
TEST(follow_cases, refusals_outside_the_table) {
    Region r;
    r.uv = {{0, 0}, {1, 0}, {0, 1}};
    r.pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    r.held = {1, 1, 0};
    std::vector<arcuv_f2> out = r.uv;
    arcuv::FollowResult how;
    CHECK(arcuv::follow_region(3, r.uv.data(), out.data(), r.pos.data(), 0, r.start.data(), r.corners.data(),
                               r.held.data(), &how) == FollowStatus::no_faces);
    r.face({0, 1, 2});
    CHECK(arcuv::follow_region(3, r.uv.data(), out.data(), nullptr, 1, r.start.data(), r.corners.data(),
                               r.held.data(), &how) == FollowStatus::no_positions);
    CHECK(how.status == FollowStatus::no_positions && how.face == -1 && how.uv == -1);
    // A first start other than 0 names face 0; held null holds nothing.
    const int32_t start[2] = {1, 4};
    const int32_t corners[4] = {9, 0, 1, 2};
    CHECK(arcuv::follow_region(3, r.uv.data(), out.data(), r.pos.data(), 1, start, corners, r.held.data(), &how) ==
          FollowStatus::bad_face);
    CHECK(how.face == 0);
    CHECK(arcuv::follow_region(3, r.uv.data(), out.data(), r.pos.data(), 1, r.start.data(), r.corners.data(), nullptr,
                               &how) == FollowStatus::no_held);
    CHECK(how.uv == 0);
    for (size_t v = 0; v < 3; ++v) CHECK(same_bits(out[v], r.uv[v]));
    for (int s = 1; s <= 10; ++s) CHECK(strlen(arcuv::describe(static_cast<FollowStatus>(s))) > 2);
    CHECK(strcmp(arcuv::describe(static_cast<FollowStatus>(11)), "unknown") == 0);
}

namespace {

// A W x H patch of quads (each split into two triangles when tris) on a 3D surface, its
// border held where border() puts it and its inside started where start() does.
template <class Place, class Border, class Start>
Region patch(int W, int H, bool tris, Place place, Border border, Start start) {
    Region r;
    for (int j = 0; j <= H; ++j)
        for (int i = 0; i <= W; ++i) {
            const bool edge = i == 0 || j == 0 || i == W || j == H;
            r.pos.push_back(place(i, j));
            r.uv.push_back(edge ? border(i, j) : start(i, j));
            r.held.push_back(edge ? 1 : 0);
        }
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            const int32_t a = j * (W + 1) + i, b = a + 1, c = a + W + 2, d = a + W + 1;
            if (tris) {
                r.face({a, b, c});
                r.face({a, c, d});
            } else {
                r.face({a, b, c, d});
            }
        }
    return r;
}

double angle(double ax, double ay, double az, double bx, double by, double bz) {
    const double c = (ax * bx + ay * by + az * bz) / sqrt((ax * ax + ay * ay + az * az) * (bx * bx + by * by + bz * bz));
    return acos(c < -1 ? -1 : c > 1 ? 1 : c);
}

// The mean |UV angle - 3D angle| over every face corner, in degrees.
double mean_angle_distortion(const Region& r, const std::vector<arcuv_f2>& uv) {
    double sum = 0;
    int count = 0;
    for (int32_t f = 0; f < r.faces(); ++f) {
        const int32_t s = r.start[static_cast<size_t>(f)], k = r.start[static_cast<size_t>(f) + 1] - s;
        for (int32_t i = 0; i < k; ++i) {
            const size_t p = static_cast<size_t>(r.corners[static_cast<size_t>(s + (i + k - 1) % k)]);
            const size_t a = static_cast<size_t>(r.corners[static_cast<size_t>(s + i)]);
            const size_t q = static_cast<size_t>(r.corners[static_cast<size_t>(s + (i + 1) % k)]);
            const arcuv_f3 &P = r.pos[p], &A = r.pos[a], &Q = r.pos[q];
            const double a3 = angle(P.x - A.x, P.y - A.y, P.z - A.z, Q.x - A.x, Q.y - A.y, Q.z - A.z);
            const double a2 = angle(uv[p].x - uv[a].x, uv[p].y - uv[a].y, 0, uv[q].x - uv[a].x, uv[q].y - uv[a].y, 0);
            sum += fabs(a2 - a3);
            ++count;
        }
    }
    return sum / count * 180 / kPi;
}

}  // namespace

// A cylinder's arc with uneven rings, held at its border as it unrolls, its inside started
// anywhere: the inside comes out as the cylinder unrolls, with quads and with triangles,
// and with no face flipped.
TEST(follow_cases, a_cylinder_unrolls_as_it_should) {
    constexpr int W = 24, H = 16;
    auto theta = [](int i) { return -1.2 + 2.4 * i / W + 0.02 * sin(3.0 * i); };
    auto height = [](int j) { return 2.0 * j / H + 0.05 * j * j / H; };
    auto place = [&](int i, int j) {
        return arcuv_f3{static_cast<float>(sin(theta(i))), static_cast<float>(height(j)), static_cast<float>(cos(theta(i)))};
    };
    auto unrolled = [&](int i, int j) {
        return arcuv_f2{static_cast<float>(0.1 + 0.25 * theta(i)), static_cast<float>(0.3 + 0.25 * height(j))};
    };
    t::Rng rng(44);
    auto scattered = [&](int, int) { return arcuv_f2{0.1f + 0.3f * rng.unit(), 0.5f + 0.2f * rng.unit()}; };
    for (bool tris : {false, true}) {
        const Region r = patch(W, H, tris, place, unrolled, scattered);
        const Run x = run(r);
        const std::string what = tris ? "triangles" : "quads";
        CHECK_MSG(x.status == FollowStatus::ok, what + ": " + status_name(x.status));
        if (x.status != FollowStatus::ok) continue;
        double worst = 0;
        for (int j = 1; j < H; ++j)
            for (int i = 1; i < W; ++i) {
                const arcuv_f2 want = unrolled(i, j), got = x.out[static_cast<size_t>(j * (W + 1) + i)];
                worst = fmax(worst, fmax(fabs(got.x - want.x), fabs(got.y - want.y)));
            }
        // 0.6 wide: cotangent weights reproduce a flat map up to the chords' lengths and
        // the least weight given to the right triangles' diagonals
        CHECK_MSG(worst < 2e-3, what + ": an inside UV lies " + std::to_string(worst) + " from where it unrolls");
        const double mean = mean_angle_distortion(r, x.out);
        CHECK_MSG(mean < 0.3, what + ": mean angle distortion " + std::to_string(mean) + " degrees");
        std::string first;
        CHECK_MSG(bad_faces(r, x.out, &first) == 0, what + ": " + first + " flips or folds");
    }
}

// A free border: the same cylinder held along its first column alone (the rest of its
// border free, as an island's own border is) still unrolls as it should, the conformal
// energy taking the place of the held border, and a mirrored copy unrolls mirrored.
TEST(follow_cases, a_free_border_unrolls_round_what_is_held) {
    constexpr int W = 24, H = 16;
    auto theta = [](int i) { return -1.2 + 2.4 * i / W + 0.02 * sin(3.0 * i); };
    auto height = [](int j) { return 2.0 * j / H + 0.05 * j * j / H; };
    auto place = [&](int i, int j) {
        return arcuv_f3{static_cast<float>(sin(theta(i))), static_cast<float>(height(j)), static_cast<float>(cos(theta(i)))};
    };
    for (double mirror : {1.0, -1.0}) {
        auto unrolled = [&](int i, int j) {
            return arcuv_f2{static_cast<float>(mirror * (0.1 + 0.25 * theta(i))), static_cast<float>(0.3 + 0.25 * height(j))};
        };
        // Started from the unrolled map squeezed along u: the solve must widen it again.
        auto squeezed = [&](int i, int j) {
            const arcuv_f2 p = unrolled(i, j);
            return arcuv_f2{static_cast<float>(mirror * 0.1 + 0.6 * (p.x - mirror * 0.1)), p.y};
        };
        for (bool tris : {false, true}) {
            Region r = patch(W, H, tris, place, unrolled, unrolled);
            for (int j = 0; j <= H; ++j)
                for (int i = 0; i <= W; ++i) {
                    const size_t v = static_cast<size_t>(j * (W + 1) + i);
                    r.held[v] = i == 0;
                    if (i > 0) r.uv[v] = squeezed(i, j);
                }
            const Run x = run(r);
            const std::string what = std::string(tris ? "triangles" : "quads") + (mirror < 0 ? ", mirrored" : "");
            CHECK_MSG(x.status == FollowStatus::ok, what + ": " + status_name(x.status));
            if (x.status != FollowStatus::ok) continue;
            double worst = 0;
            for (int j = 0; j <= H; ++j)
                for (int i = 1; i <= W; ++i) {
                    const arcuv_f2 want = unrolled(i, j), got = x.out[static_cast<size_t>(j * (W + 1) + i)];
                    worst = fmax(worst, fmax(fabs(got.x - want.x), fabs(got.y - want.y)));
                }
            // The far column lies 0.6 from the held one: a free border bends no more than
            // the chords and the least weight bend the inside.
            CHECK_MSG(worst < 4e-3, what + ": a UV lies " + std::to_string(worst) + " from where it unrolls");
            std::string first;
            CHECK_MSG(bad_faces(r, x.out, &first) == 0, what + ": " + first + " flips or folds");
        }
    }
}

// A sphere cap (45 degrees round its pole), rings unevenly apart, held on a circle: no
// face flips and the angles keep within a few degrees, where uniform weights bend
// the uneven rings' angles by far more.
TEST(follow_cases, a_sphere_cap_keeps_its_angles) {
    constexpr int W = 32, H = 12;  // W round, H rings
    auto polar = [](int j) { return 0.05 + 0.74 * j / H * (0.6 + 0.4 * j / H); };
    auto place = [&](int i, int j) {
        const double a = 2 * kPi * i / W, p = polar(j);
        return arcuv_f3{static_cast<float>(sin(p) * cos(a)), static_cast<float>(sin(p) * sin(a)), static_cast<float>(cos(p))};
    };
    // The cap cut along one meridian is a disc; its seam (i = 0 and i = W) and its small
    // inner ring are borders too, so the patch is a wedge rolled round: hold the outer
    // ring on a circle and the seam and inner ring as the azimuthal map lays them.
    auto azimuthal = [&](int i, int j) {
        const double a = 2 * kPi * i / W * 0.98, p = polar(j);
        return arcuv_f2{static_cast<float>(0.5 + 0.5 * p * cos(a)), static_cast<float>(0.5 + 0.5 * p * sin(a))};
    };
    auto middle = [](int, int) { return arcuv_f2{0.5f, 0.52f}; };
    for (bool tris : {false, true}) {
        const Region r = patch(W, H, tris, place, azimuthal, middle);
        const Run x = run(r);
        const std::string what = tris ? "triangles" : "quads";
        CHECK_MSG(x.status == FollowStatus::ok, what + ": " + status_name(x.status));
        if (x.status != FollowStatus::ok) continue;
        std::string first;
        CHECK_MSG(bad_faces(r, x.out, &first) == 0, what + ": " + first + " flips or folds");
        const double mean = mean_angle_distortion(r, x.out);
        CHECK_MSG(mean < 2.0, what + ": mean angle distortion " + std::to_string(mean) + " degrees");
        printf("  sphere cap, %s: mean angle distortion %.3f degrees, %d steps for %d unknowns\n", what.c_str(), mean,
               x.how.steps, x.how.unknowns);
    }
}

// A large region: the steps stay within the bound, and far fewer from a start near the
// answer (the UVs a host laid before).
TEST(follow_cases, a_large_region_settles_within_its_bound) {
    const int W = 200, H = 150;
    auto place = [](int i, int j) {
        return arcuv_f3{static_cast<float>(i * 0.01), static_cast<float>(j * 0.01),
                        static_cast<float>(0.2 * sin(i * 0.03) * cos(j * 0.02))};
    };
    auto flat = [](int i, int j) { return arcuv_f2{static_cast<float>(i * 0.005), static_cast<float>(j * 0.005)}; };
    const Region cold = patch(W, H, false, place, flat, [](int, int) { return arcuv_f2{0.5f, 0.4f}; });
    const Run a = run(cold);
    CHECK_MSG(a.status == FollowStatus::ok, std::string("cold: ") + status_name(a.status));
    Region warm = cold;
    warm.uv = a.out;
    for (size_t v = 0; v < warm.uv.size(); ++v)
        if (!warm.held[v]) warm.uv[v].x += 1e-4f * static_cast<float>(v % 7);
    const Run b = run(warm);
    CHECK_MSG(b.status == FollowStatus::ok, std::string("warm: ") + status_name(b.status));
    CHECK_MSG(b.how.steps < a.how.steps,
              "from near the answer " + std::to_string(b.how.steps) + " steps, cold " + std::to_string(a.how.steps));
    std::string first;
    CHECK_MSG(bad_faces(cold, a.out, &first) == 0, first + " flips or folds");
    // Laid again from its own result (rounded to float32, so not quite the solution any
    // more): every bit stays.
    Region again = cold;
    again.uv = a.out;
    const Run c = run(again);
    size_t off = 0;
    for (size_t v = 0; v < c.out.size(); ++v) off += !same_bits(c.out[v], a.out[v]);
    CHECK_MSG(c.status == FollowStatus::ok && off == 0, "laid again, " + std::to_string(off) + " UVs moved");
    printf("  %d x %d quads: %d steps cold, %d warm, for %d unknowns (bound %d)\n", W, H, a.how.steps, b.how.steps,
           a.how.unknowns, arcuv::kFollowBaseSteps + arcuv::kFollowStepsPerRoot * (1 + static_cast<int>(sqrt(a.how.unknowns))));
}
