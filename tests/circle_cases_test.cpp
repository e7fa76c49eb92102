// The circle layout's shared cases (tests/circle_layout_cases.txt, named by
// ARCUV_CIRCLE_CASES) through arcuv_circle_layout.hpp on the binary under test: each case
// reaches the outcome, the travel and the fitted circle's bits it is listed with, and its
// points lie on that circle, spaced and turned as asked, pins unmoved. With
// ARCUV_CIRCLE_CASES_OUT set, the header's bits are written there for the other hosts'
// layouts to be held to; with ARCUV_CIRCLE_CASES_WRITE, the table itself is written there
// again with the outcome, travel and circle columns as the header reaches them.
#include <math.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "arcuv_circle_layout.hpp"
#include "cases.hpp"
#include "harness.hpp"

namespace {

using arcuv::CircleLayoutStatus;

const double kPi = 3.141592653589793;

struct CircleCase {
    int line = 0;
    std::string name, expect, travel, weight_text, radius_text, pins_text, circle;
    float weight = 0, radius = 0;
    std::vector<uint8_t> pinned;
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;  // empty: no 3D positions
    std::vector<std::string> point_texts;
};

const char* status_name(CircleLayoutStatus s) {
    switch (s) {
    case CircleLayoutStatus::ok: return "ok";
    case CircleLayoutStatus::too_few_points: return "too_few_points";
    case CircleLayoutStatus::no_circle: return "no_circle";
    case CircleLayoutStatus::not_finite: return "not_finite";
    case CircleLayoutStatus::bad_radius: return "bad_radius";
    case CircleLayoutStatus::bad_weight: return "bad_weight";
    case CircleLayoutStatus::point_at_centre: return "point_at_centre";
    case CircleLayoutStatus::pins_out_of_order: return "pins_out_of_order";
    case CircleLayoutStatus::missing_export: return "missing_export";
    }
    return "unknown";
}

bool read_cases(const std::string& path, std::vector<CircleCase>* out, std::vector<std::string>* lines) {
    return t::read_table(path, "circle layout cases", lines, [out](int number, const std::string& at, std::istringstream& fields) {
        CircleCase c;
        c.line = number;
        fields >> c.name >> c.expect >> c.travel >> c.weight_text >> c.radius_text >> c.pins_text >> c.circle;
        std::vector<double> wr;
        if (c.circle.empty() || !t::parse_numbers(c.weight_text, &wr) || !t::parse_numbers(c.radius_text, &wr) ||
            wr.size() != 2) {
            T_FAIL(at + "want name, outcome, travel, weight, radius, pins, circle, then points");
            return false;
        }
        c.weight = static_cast<float>(wr[0]);
        c.radius = static_cast<float>(wr[1]);
        for (std::string p; fields >> p;) {
            if (!t::parse_point(p, &c.uv, &c.pos)) {
                T_FAIL(at + "'" + p + "' is not a point u,v or u,v,x,y,z like the case's others");
                return false;
            }
            c.point_texts.push_back(p);
        }
        std::string why;
        if (!t::parse_pins(c.pins_text, c.uv.size(), &c.pinned, &why)) {
            T_FAIL(at + why);
            return false;
        }
        out->push_back(c);
        return true;
    });
}

std::string circle_bits(const arcuv_f3& c) {
    char hex[40];
    snprintf(hex, sizeof hex, "0x%08x,0x%08x,0x%08x", t::bits(c.x), t::bits(c.y), t::bits(c.z));
    return hex;
}

double wrap(double a) {  // into [-pi, pi)
    const double turn = 2 * kPi;
    a = fmod(a + kPi, turn);
    return (a < 0 ? a + turn : a) - kPi;
}

// What a laid-out case must show, measured in double with atan2 (not the library's angle):
// every point on the circle; pins unmoved; each free point at the polar angle its piece
// and its share of the spacing give it, turning the listed way.
void check_geometry(const CircleCase& c, const std::vector<arcuv_f2>& out, const arcuv::CircleLayout& how,
                    const std::string& at) {
    const size_t n = c.uv.size();
    const double cu = how.circle.x, cv = how.circle.y, r = how.circle.z;
    const double scale = (fabs(cu) + fabs(cv) + r) * 1.2e-7;  // a float32 rounding at the points' size
    const double radial = 8 * scale, angular = 2e-5 + 8 * scale / r;
    auto angle = [&](const arcuv_f2& p) { return atan2(static_cast<double>(p.y) - cv, static_cast<double>(p.x) - cu); };
    const double s = how.positive ? 1 : -1;
    std::vector<size_t> pins;
    for (size_t i = 0; i < n; ++i)
        if (c.pinned[i]) pins.push_back(i);
    for (size_t i = 0; i < n; ++i) {
        const std::string where = at + ", point " + std::to_string(i);
        if (c.pinned[i]) {
            CHECK_MSG(t::bits(out[i].x) == t::bits(c.uv[i].x) && t::bits(out[i].y) == t::bits(c.uv[i].y),
                      where + ": a pinned point moved");
            continue;
        }
        const double du = static_cast<double>(out[i].x) - cu, dv = static_cast<double>(out[i].y) - cv;
        CHECK_MSG(fabs(sqrt(du * du + dv * dv) - r) <= radial, where + ": off the circle");
    }
    // The pieces: from each pin (or the first point) to the next, cyclically.
    std::vector<size_t> starts = pins.empty() ? std::vector<size_t>{0} : pins;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t a = starts[k];
        const size_t steps = starts.size() == 1 ? n : (starts[(k + 1) % starts.size()] + n - a - 1) % n + 1;
        double span = 2 * kPi;
        if (starts.size() > 1) {
            span = s * wrap(angle(c.uv[(a + steps) % n]) - angle(c.uv[a]));
            if (span < 0) span += 2 * kPi;
        }
        std::vector<double> run(steps + 1, 0.0);
        for (size_t j = 1; j <= steps && !c.pos.empty(); ++j) {
            const arcuv_f3 &p = c.pos[(a + j) % n], &q = c.pos[(a + j - 1) % n];
            const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            run[j] = run[j - 1] + sqrt(dx * dx + dy * dy + dz * dz);
        }
        const double t0 = angle(c.uv[a]);
        for (size_t j = pins.empty() ? 0 : 1; j < steps; ++j) {
            const double e = static_cast<double>(j) / static_cast<double>(steps);
            const double p = run[steps] > 0 ? run[j] / run[steps] : e;
            const double want = t0 + s * (e + (p - e) * static_cast<double>(c.weight)) * span;
            const double got = angle(out[(a + j) % n]);
            CHECK_MSG(fabs(wrap(got - want)) <= angular,
                      at + ", point " + std::to_string((a + j) % n) + ": at polar angle " + std::to_string(got) +
                          ", want " + std::to_string(wrap(want)));
        }
    }
}

}  // namespace

TEST(circle_cases, each_case_reaches_what_it_is_listed_with) {
    const arcuv::Library& lib = t::target().lib;
    const char* path = t::env("ARCUV_CIRCLE_CASES");
    if (!path) {
        T_FAIL("ARCUV_CIRCLE_CASES does not name the circle layout cases (tests/circle_layout_cases.txt)");
        return;
    }
    std::vector<CircleCase> cases;
    std::vector<std::string> lines;
    if (!read_cases(path, &cases, &lines)) return;
    CHECK_MSG(cases.size() >= 25, "fewer cases than the table had: " + std::to_string(cases.size()));
    std::ostringstream bits;
    int laid = 0;
    for (const CircleCase& c : cases) {
        const std::string at = std::string(path) + ":" + std::to_string(c.line) + " " + c.name;
        const int32_t n = static_cast<int32_t>(c.uv.size());
        const arcuv_f2 sentinel = {-7.25f, 3.5f};
        std::vector<arcuv_f2> out(c.uv.size(), sentinel);
        arcuv::CircleLayout how;
        const CircleLayoutStatus st =
            arcuv::layout_on_circle(lib, n, c.uv.data(), out.data(), c.pos.empty() ? nullptr : c.pos.data(),
                                    c.weight, c.radius, c.pinned.data(), &how);
        const std::string reached = status_name(st);
        CHECK_MSG(c.expect == reached, at + ": reaches " + reached + ", listed " + c.expect);
        std::string travel = "-", circle = "-";
        bits << c.name << ' ' << reached;
        if (st != CircleLayoutStatus::ok) {
            for (const arcuv_f2& p : out) CHECK_MSG(t::same(p.x, sentinel.x) && t::same(p.y, sentinel.y), at + ": out was written");
        } else {
            ++laid;
            travel = how.positive ? "rising" : "falling";
            circle = circle_bits(how.circle);
            check_geometry(c, out, how, at);
            // In place, the same bits.
            std::vector<arcuv_f2> same = c.uv;
            CHECK(arcuv::layout_on_circle(lib, n, same.data(), same.data(), c.pos.empty() ? nullptr : c.pos.data(),
                                          c.weight, c.radius, c.pinned.data()) == st);
            for (size_t i = 0; i < out.size(); ++i)
                CHECK_MSG(t::bits(same[i].x) == t::bits(out[i].x) && t::bits(same[i].y) == t::bits(out[i].y),
                          at + ": in place, point " + std::to_string(i) + " differs");
            char hex[24];
            for (const arcuv_f2& p : out) {
                snprintf(hex, sizeof hex, " 0x%08x,0x%08x", t::bits(p.x), t::bits(p.y));
                bits << hex;
            }
        }
        bits << '\n';
        CHECK_MSG(c.travel == travel, at + ": travels " + travel + ", listed " + c.travel);
        CHECK_MSG(c.circle == circle, at + ": fits the circle " + circle + ", listed " + c.circle);
        if (t::env("ARCUV_CIRCLE_CASES_WRITE")) {
            std::string row = c.name + " " + reached + " " + travel + " " + c.weight_text + " " + c.radius_text + " " +
                              c.pins_text + " " + circle;
            for (const std::string& p : c.point_texts) row += " " + p;
            lines[static_cast<size_t>(c.line - 1)] = row;
        }
    }
    CHECK_MSG(laid > 0 && laid < static_cast<int>(cases.size()), "the cases must hold layouts and refusals");
    if (const char* dump = t::env("ARCUV_CIRCLE_CASES_OUT")) {
        std::ofstream o(dump, std::ios::binary);
        o << bits.str();
        CHECK_MSG(o.good(), std::string("cannot write ") + dump);
    }
    t::write_table("ARCUV_CIRCLE_CASES_WRITE", lines);
}

namespace {

// n points round a circle starting at polar angle start, each nudged radially.
std::vector<arcuv_f2> loop(int n, double start, double sense, double noise) {
    std::vector<arcuv_f2> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = start + sense * 2 * kPi * i / n, r = 0.4 * (1 + noise * sin(7.0 * i));
        pts[static_cast<size_t>(i)] = {static_cast<float>(0.5 + r * cos(a)), static_cast<float>(0.5 + r * sin(a))};
    }
    return pts;
}

}  // namespace

// Long loops: every step the same angle, in order, also across the polar angle's wrap,
// where the arc-stepping export folds by 6.2831 rather than a full turn (stepped through
// naively, the points past it would jump by 8.5e-5 radians, more than a whole step here).
TEST(circle_cases, long_loops_stay_even_across_the_fold) {
    const arcuv::Library& lib = t::target().lib;
    const int n = 200000;
    const double step = 2 * kPi / n;
    for (double sense : {1.0, -1.0})
        for (double start : {-2e-5, 0.0, 3.0, 6.1}) {
            const std::string at = "n = " + std::to_string(n) + ", start " + std::to_string(start) +
                                   (sense > 0 ? ", rising" : ", falling");
            std::vector<arcuv_f2> pts = loop(n, start, sense, 0.01);
            arcuv::CircleLayout how;
            CHECK_MSG(arcuv::layout_on_circle(lib, n, pts.data(), pts.data(), nullptr, 0, 0, nullptr, &how) ==
                          CircleLayoutStatus::ok,
                      at);
            CHECK_MSG(how.positive == (sense > 0), at + ": the travel");
            const double cu = how.circle.x, cv = how.circle.y;
            double worst = 0;
            int bad = 0;
            for (int i = 0; i < n; ++i) {
                const arcuv_f2 &p = pts[static_cast<size_t>(i)], &q = pts[static_cast<size_t>((i + 1) % n)];
                double d = sense * (atan2(q.y - cv, q.x - cu) - atan2(p.y - cv, p.x - cu));
                d = wrap(d);
                worst = fmax(worst, fabs(d - step));
                if (fabs(d - step) > 0.3 * step) ++bad;
            }
            CHECK_MSG(bad == 0, at + ": " + std::to_string(bad) + " steps off by more than 30%, worst " +
                                    std::to_string(worst / step) + " of a step");
        }
}

// Refusals the table cannot spell: a missing export, and the pins' arrays left alone.
TEST(circle_cases, a_missing_export_is_refused) {
    const arcuv::Library& full = t::target().lib;
    const std::vector<arcuv_f2> pts = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int missing = 0; missing < 3; ++missing) {
        arcuv::Library lib;
        lib.clockwise = missing == 0 ? nullptr : full.clockwise;
        lib.add_arc = missing == 1 ? nullptr : full.add_arc;
        lib.point_on_arc = missing == 2 ? nullptr : full.point_on_arc;
        std::vector<arcuv_f2> out(4, arcuv_f2{9, 9});
        CHECK(arcuv::layout_on_circle(lib, 4, pts.data(), out.data()) == CircleLayoutStatus::missing_export);
        for (const arcuv_f2& p : out) CHECK(p.x == 9 && p.y == 9);
    }
}
