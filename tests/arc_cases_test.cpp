// The arc layout's shared cases (tests/arc_layout_cases.txt, named by ARCUV_ARC_CASES)
// through arcuv_arc_layout.hpp on the binary under test: each case reaches the outcome,
// the way round and the travel it is listed with. With ARCUV_ARC_CASES_OUT set, the
// header's bits are written there too, for the other hosts' layouts to be held to.
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "arcuv_arc_layout.hpp"
#include "harness.hpp"

namespace {

struct ArcCase {
    int line = 0;
    std::string name, expect, way, travel;
    std::vector<arcuv_f2> points;
};

const char* status_name(arcuv::ArcLayoutStatus s) {
    switch (s) {
    case arcuv::ArcLayoutStatus::ok: return "ok";
    case arcuv::ArcLayoutStatus::too_few_points: return "too_few_points";
    case arcuv::ArcLayoutStatus::no_circle: return "no_circle";
    case arcuv::ArcLayoutStatus::missing_export: return "missing_export";
    }
    return "unknown";
}

// Coordinates go decimal -> double -> float32, as Python and JavaScript read them.
bool parse_point(const std::string& text, arcuv_f2* p) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double u = strtod(s, &end);
    if (end == s || *end != ',') return false;
    const char* t = end + 1;
    const double v = strtod(t, &end);
    if (end == t || *end != '\0') return false;
    *p = {static_cast<float>(u), static_cast<float>(v)};
    return true;
}

bool read_cases(const std::string& path, std::vector<ArcCase>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        T_FAIL("cannot read the arc layout cases " + path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ArcCase c;
        c.line = number;
        fields >> c.name >> c.expect >> c.way >> c.travel;
        for (std::string p; fields >> p;) {
            arcuv_f2 pt;
            if (!parse_point(p, &pt)) {
                T_FAIL(path + ":" + std::to_string(number) + ": '" + p + "' is not a point u,v");
                return false;
            }
            c.points.push_back(pt);
        }
        if (c.travel.empty()) {
            T_FAIL(path + ":" + std::to_string(number) + ": want name, outcome, way, travel, then points");
            return false;
        }
        out->push_back(c);
    }
    return true;
}

}  // namespace

TEST(arc_cases, each_case_reaches_what_it_is_listed_with) {
    const arcuv::Library& lib = t::target().lib;
    if (!lib.circle || !lib.clockwise || !lib.vertex_angle || !lib.add_arc || !lib.point_on_arc) {
        T_FAIL("the library lacks one of the five arc exports");
        return;
    }
    const char* path = t::env("ARCUV_ARC_CASES");
    if (!path) {
        T_FAIL("ARCUV_ARC_CASES does not name the arc layout cases (tests/arc_layout_cases.txt)");
        return;
    }
    std::vector<ArcCase> cases;
    if (!read_cases(path, &cases)) return;
    CHECK_MSG(cases.size() >= 10, "fewer cases than the table had: " + std::to_string(cases.size()));
    std::ostringstream bits;
    int laid = 0;
    for (const ArcCase& c : cases) {
        const std::string at = std::string(path) + ":" + std::to_string(c.line) + " " + c.name;
        const int32_t n = static_cast<int32_t>(c.points.size());
        std::vector<arcuv_f2> out(c.points.size(), arcuv_f2{-7.25f, 3.5f});
        arcuv::ArcLayout how;
        const arcuv::ArcLayoutStatus st = arcuv::layout_on_arc(lib, n, c.points.data(), out.data(), &how);
        CHECK_MSG(c.expect == status_name(st), at + ": reaches " + status_name(st) + ", listed " + c.expect);
        bits << c.name << ' ' << status_name(st);
        if (st != arcuv::ArcLayoutStatus::ok) {
            CHECK_MSG(c.way == "-" && c.travel == "-", at + ": a refused case lists no way or travel");
        } else {
            ++laid;
            const char* way = how.sweep <= arcuv::kArcLayoutPi ? "short" : "long";
            const char* travel = how.positive ? "rising" : "falling";
            CHECK_MSG(c.way == way, at + ": goes the " + way + " way round, listed " + c.way);
            CHECK_MSG(c.travel == travel, at + ": travels with " + travel + " angles, listed " + c.travel);
            char hex[24];
            for (const arcuv_f2& p : out) {
                snprintf(hex, sizeof hex, " 0x%08x,0x%08x", t::bits(p.x), t::bits(p.y));
                bits << hex;
            }
        }
        bits << '\n';
    }
    CHECK_MSG(laid > 0 && laid < static_cast<int>(cases.size()), "the cases must hold layouts and refusals");
    if (const char* dump = t::env("ARCUV_ARC_CASES_OUT")) {
        std::ofstream o(dump, std::ios::binary);
        o << bits.str();
        CHECK_MSG(o.good(), std::string("cannot write ") + dump);
    }
}

// A long arc across the polar angle's wrap, either way round: every step the same angle,
// the two next to the kept ends too. Stepped through the arc-stepping export, the points
// past its fold by 6.2831 (short of a turn by 8.5e-5 radians) would jump by that much, two
// steps here, and those next to the ends would be off by as much as the library's polar
// angle of the first point (5.3e-6 short below the u axis, coarser within 3.5e-4 of it).
TEST(arc_cases, long_arcs_stay_even_across_the_fold) {
    const arcuv::Library& lib = t::target().lib;
    const int n = 20001;
    const double pi = 3.141592653589793;
    for (double sense : {1.0, -1.0})
        for (double start : {5.9, 6.2831, 0.1}) {
            const double sweep = 0.8 * sense;
            std::vector<arcuv_f2> pts(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const double a = start + sweep * i / (n - 1);
                pts[static_cast<size_t>(i)] = {static_cast<float>(0.5 + 0.4 * cos(a)), static_cast<float>(0.5 + 0.4 * sin(a))};
            }
            const std::string at = "start " + std::to_string(start) + (sense > 0 ? ", rising" : ", falling");
            arcuv::ArcLayout how;
            CHECK_MSG(arcuv::layout_on_arc(lib, n, pts.data(), pts.data(), &how) == arcuv::ArcLayoutStatus::ok, at);
            const double cu = how.circle.x, cv = how.circle.y, step = 0.8 / (n - 1);
            int bad = 0;
            double worst = 0;
            for (int i = 0; i + 1 < n; ++i) {
                const arcuv_f2 &p = pts[static_cast<size_t>(i)], &q = pts[static_cast<size_t>(i + 1)];
                double d = sense * (atan2(q.y - cv, q.x - cu) - atan2(p.y - cv, p.x - cu));
                d -= 2 * pi * floor((d + pi) / (2 * pi));
                worst = fmax(worst, fabs(d - step) / step);
                if (fabs(d - step) > 0.05 * step) ++bad;
            }
            CHECK_MSG(bad == 0, at + ": " + std::to_string(bad) + " steps off by more than 5%, worst " +
                                    std::to_string(worst) + " of a step");
        }
}
