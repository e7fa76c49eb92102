// The grid layout's shared cases (tests/grid_layout_cases.txt, named by ARCUV_GRID_CASES)
// through arcuv_grid_layout.hpp, compiled for the binary under test: each case reaches the
// outcome, the place and the digest of every output bit it is listed with (the layout's
// arithmetic is IEEE's alone, so the same on every binary), and shows what a grid must:
// rows on one v and columns on one u bit for bit (axes), right angles (island), the UV
// area and centroid kept, pins unmoved, nothing else written, the same bits in place and
// whatever the order of the UVs, the quads and their corners, and a mirror image for a
// mirrored island. With ARCUV_GRID_CASES_WRITE the table is written there again with the
// outcome, place and digest columns as the header reaches them.
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "arcuv_grid_layout.hpp"
#include "cases.hpp"
#include "harness.hpp"
#include "random.hpp"

namespace {

using arcuv::GridLayoutStatus;
using arcuv::GridOrientation;

// The words here are the ones the table's outcome column uses, so renaming one means changing the
// table too. Without a default case a compiler can warn when a new status is not handled; a value
// outside the list falls through to "unknown".
const char* status_name(GridLayoutStatus s) {
    switch (s) {
    case GridLayoutStatus::ok: return "ok";
    case GridLayoutStatus::no_quads: return "no_quads";
    case GridLayoutStatus::bad_quad: return "bad_quad";
    case GridLayoutStatus::bad_weight: return "bad_weight";
    case GridLayoutStatus::bad_orientation: return "bad_orientation";
    case GridLayoutStatus::not_finite: return "not_finite";
    case GridLayoutStatus::coincident: return "coincident";
    case GridLayoutStatus::no_area: return "no_area";
    case GridLayoutStatus::pole: return "pole";
    case GridLayoutStatus::not_manifold: return "not_manifold";
    case GridLayoutStatus::closed_round: return "closed_round";
    case GridLayoutStatus::twist: return "twist";
    case GridLayoutStatus::pins_disagree: return "pins_disagree";
    }
    return "unknown";
}

// One row of the table. The text of each column is kept beside its parsed value so that a
// rewritten row repeats it exactly, with no float formatted anew. The line number counts from 1.
struct GridCase {
    int line = 0;
    std::string name, expect, at, weight_text, orient_text, pins_text, digest;
    float weight = 0;
    GridOrientation orient = GridOrientation::axes;
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;  // empty: no 3D positions
    std::vector<uint8_t> pinned;
    std::vector<int32_t> quads;
    std::vector<std::string> tail;  // the points and quads as written
};

// Parses the rows and reports a malformed one through T_FAIL with its place. It checks only the
// form of a row: values the layout itself must refuse, such as an index out of range, are passed
// on.
bool read_cases(const std::string& path, std::vector<GridCase>* out, std::vector<std::string>* lines) {
    return t::read_table(path, "grid layout cases", lines, [out](int number, const std::string& at, std::istringstream& fields) {
        GridCase c;
        c.line = number;
        fields >> c.name >> c.expect >> c.at >> c.weight_text >> c.orient_text >> c.pins_text >> c.digest;
        std::vector<double> wv;
        // The digest is the seventh column, so an empty one means the row ended too early.
        if (c.digest.empty() || !t::parse_numbers(c.weight_text, &wv) || wv.size() != 1) {
            T_FAIL(at + "want name, outcome, at, weight, orientation, pins, digest, points, /, quads");
            return false;
        }
        c.weight = static_cast<float>(wv[0]);
        // A word other than axes or island becomes the value 2, which lets a row hand the layout
        // an orientation that is neither.
        c.orient = c.orient_text == "axes" ? GridOrientation::axes
                   : c.orient_text == "island" ? GridOrientation::island
                                               : static_cast<GridOrientation>(2);
        // Turns true at the "/": words before it are points, words after it are quads.
        bool quads = false;
        for (std::string p; fields >> p;) {
            c.tail.push_back(p);
            if (p == "/") {
                quads = true;
                continue;
            }
            if (quads) {
                std::vector<double> v;
                if (!t::parse_numbers(p, &v) || v.size() != 4) {
                    T_FAIL(at + "'" + p + "' is not a quad a,b,c,d");
                    return false;
                }
                // The indices are not compared with the number of UVs, so that rows can exercise
                // bad quads.
                for (double x : v) c.quads.push_back(static_cast<int32_t>(x));
            } else if (!t::parse_point(p, &c.uv, &c.pos)) {
                T_FAIL(at + "'" + p + "' is not a point u,v or u,v,x,y,z like the case's others");
                return false;
            }
        }
        if (!quads) {
            T_FAIL(at + "no '/' before the quads");
            return false;
        }
        std::string why;
        // Pins can be read only now, since their parser needs the final number of UVs.
        if (!t::parse_pins(c.pins_text, c.uv.size(), &c.pinned, &why)) {
            T_FAIL(at + why);
            return false;
        }
        out->push_back(c);
        return true;
    });
}

using t::digest;

// What one call gave: the overall status, the details for each island, and the UVs after it.
struct Run {
    GridLayoutStatus status = GridLayoutStatus::ok;
    arcuv::GridLayout how;
    std::vector<arcuv_f2> out;
};

Run run(const std::vector<arcuv_f2>& uv, const std::vector<int32_t>& quads, const std::vector<arcuv_f3>& pos,
        const std::vector<uint8_t>& pinned, float weight, GridOrientation orient) {
    Run r;
    // The output starts as a copy of the input, so a UV the layout does not write keeps its old
    // bits. The check for untouched UVs and the digests of refused cases depend on this.
    r.out = uv;
    // Quads are a flat list of four indices each, hence the division by 4. An empty pos is passed
    // as null, meaning no 3D positions.
    r.status = arcuv::layout_on_grid(static_cast<int32_t>(uv.size()), uv.data(), r.out.data(),
                                     static_cast<int32_t>(quads.size() / 4), quads.data(),
                                     pos.empty() ? nullptr : pos.data(), weight, orient, pinned.data(), &r.how);
    return r;
}

// Half the cross product of the two diagonals, without its sign, so the winding does not matter.
// For the unit square the diagonals are (1, 1) and (-1, 1), the cross product is 2 and the area 1.
double quad_area(const std::vector<arcuv_f2>& p, const int32_t* q) {
    const double d1u = p[static_cast<size_t>(q[2])].x - p[static_cast<size_t>(q[0])].x;
    const double d1v = p[static_cast<size_t>(q[2])].y - p[static_cast<size_t>(q[0])].y;
    const double d2u = p[static_cast<size_t>(q[3])].x - p[static_cast<size_t>(q[1])].x;
    const double d2v = p[static_cast<size_t>(q[3])].y - p[static_cast<size_t>(q[1])].y;
    return fabs(d1u * d2v - d1v * d2u) * 0.5;
}

// The island of each UV (its index in how.islands), -1 for a UV in no quad.
std::vector<int> island_of(const GridCase& c, const arcuv::GridLayout& how) {
    std::vector<int> of(c.uv.size(), -1);
    // Islands are listed by lowest UV index; flood from each first UV through the quads.
    for (size_t k = 0; k < how.islands.size(); ++k) {
        // The flood relies on first being a UV of the island. Each UV taken from the stack scans
        // the whole quad list, so the cost grows with UVs times quads; that suits the table's
        // cases, not a large mesh.
        std::vector<int32_t> stack = {how.islands[k].first};
        of[static_cast<size_t>(how.islands[k].first)] = static_cast<int>(k);
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            for (size_t q = 0; q < c.quads.size(); q += 4) {
                const int32_t* qq = &c.quads[q];
                if (qq[0] != v && qq[1] != v && qq[2] != v && qq[3] != v) continue;
                for (int e = 0; e < 4; ++e)
                    if (of[static_cast<size_t>(qq[e])] < 0) {
                        // Marked when pushed rather than when popped, so a UV shared by several
                        // quads goes on the stack only once.
                        of[static_cast<size_t>(qq[e])] = static_cast<int>(k);
                        stack.push_back(qq[e]);
                    }
            }
        }
    }
    return of;
}

// What every laid island must show.
void check_grid(const GridCase& c, const Run& r, const std::string& at) {
    const std::vector<int> of = island_of(c, r.how);
    for (size_t v = 0; v < c.uv.size(); ++v) {
        // A UV counts as laid only when its own island succeeded; one refused island does not
        // excuse changes in it because another was laid.
        const bool laid = of[v] >= 0 && r.how.islands[static_cast<size_t>(of[v])].status == GridLayoutStatus::ok;
        // UVs in no quad, in a refused island or pinned must still have their input bits.
        if (!laid || c.pinned[v])
            CHECK_MSG(t::bits(r.out[v].x) == t::bits(c.uv[v].x) && t::bits(r.out[v].y) == t::bits(c.uv[v].y),
                      at + ": UV " + std::to_string(v) + (c.pinned[v] ? " is pinned but moved" : " was written"));
    }
    for (size_t k = 0; k < r.how.islands.size(); ++k) {
        const arcuv::GridIsland& isl = r.how.islands[k];
        if (isl.status != GridLayoutStatus::ok) continue;
        const std::string where = at + ", island " + std::to_string(k);
        // Sums are kept in double so that adding many floats does not blur the small differences
        // tested below.
        double area_in = 0, area_out = 0, slack = 0, su = 0, sv = 0, ou = 0, ov = 0, extent = 0;
        int count = 0;
        for (size_t v = 0; v < c.uv.size(); ++v)
            if (of[v] == static_cast<int>(k)) {
                su += c.uv[v].x;
                sv += c.uv[v].y;
                ou += r.out[v].x;
                ov += r.out[v].y;
                // The largest |u| + |v| among the island's input UVs sets the scale of the
                // rounding allowance.
                extent = fmax(extent, fabs(static_cast<double>(c.uv[v].x)) + fabs(static_cast<double>(c.uv[v].y)));
                ++count;
            }
        // Float spacing is about 1.2e-7 of a value's size, so an extent of 2 gives 2.4e-7.
        const double ulp = extent * 1.2e-7;
        for (size_t q = 0; q < c.quads.size(); q += 4) {
            const int32_t* qq = &c.quads[q];
            // Testing one corner is enough, because the flood gives the four corners of a quad the
            // same island.
            if (of[static_cast<size_t>(qq[0])] != static_cast<int>(k)) continue;
            area_in += quad_area(c.uv, qq);
            area_out += quad_area(r.out, qq);
            // each placed corner rounds by up to half an ulp of the coordinates' size
            const arcuv_f2 &a0 = r.out[static_cast<size_t>(qq[0])], &a2 = r.out[static_cast<size_t>(qq[2])];
            // A corner that shifts by a rounding step changes the area in proportion to the quad's
            // sides. With extent 1 and a diagonal of (0.5, 0.25) the allowance is 4 * 1.2e-7 *
            // 0.75 = 3.6e-7.
            slack += 4 * ulp * (fabs(static_cast<double>(a2.x) - a0.x) + fabs(static_cast<double>(a2.y) - a0.y));
            bool pinned_corner = false;
            for (int e = 0; e < 4; ++e) pinned_corner = pinned_corner || c.pinned[static_cast<size_t>(qq[e])];
            // A single pin gives no exemption: its quads must still be exact rectangles while the
            // pin keeps its bits, so the grid has to pass through it.
            if (pinned_corner && isl.pins >= 2) continue;  // pins keep their places off the fitted lines
            const arcuv_f2* p[4];
            for (int e = 0; e < 4; ++e) p[e] = &r.out[static_cast<size_t>(qq[e])];
            if (c.orient == GridOrientation::axes) {
                auto su_ = [](const arcuv_f2* a, const arcuv_f2* b) { return t::bits(a->x) == t::bits(b->x); };
                auto sv_ = [](const arcuv_f2* a, const arcuv_f2* b) { return t::bits(a->y) == t::bits(b->y); };
                // The first side may run along a row or along a column, depending on which corner
                // the quad starts from. Here sides 0-1 and 2-3 share v and the other two share u;
                // b is the same shape turned by a quarter.
                const bool a = sv_(p[0], p[1]) && su_(p[1], p[2]) && sv_(p[2], p[3]) && su_(p[3], p[0]);
                const bool b = su_(p[0], p[1]) && sv_(p[1], p[2]) && su_(p[2], p[3]) && sv_(p[3], p[0]);
                CHECK_MSG(a || b, where + ": quad " + std::to_string(q / 4) +
                                      " is not a rectangle on shared row v and column u bits");
            } else {
                // Measures the angle at each corner between the sides to the next and the previous
                // corner. A cosine below 1e-4 is within about 0.006 degrees of square. A side of
                // zero length gives NaN, which fails the comparison and so the check.
                for (int e = 0; e < 4; ++e) {
                    const arcuv_f2 *a = p[e], *b = p[(e + 1) % 4], *d = p[(e + 3) % 4];
                    const double x1 = b->x - a->x, y1 = b->y - a->y, x2 = d->x - a->x, y2 = d->y - a->y;
                    const double cosine = (x1 * x2 + y1 * y2) / sqrt((x1 * x1 + y1 * y1) * (x2 * x2 + y2 * y2));
                    CHECK_MSG(fabs(cosine) < 1e-4, where + ": quad " + std::to_string(q / 4) + " has no right angle");
                }
            }
        }
        // The area is held only with at most one pin. The tolerance is relative plus the summed
        // slack: for an area of 0.5 it is 5e-6 and the slack.
        if (isl.pins <= 1 && isl.pins < count)
            CHECK_MSG(fabs(area_out - area_in) <= 1e-5 * area_in + slack,
                      where + ": area " + std::to_string(area_out) + ", was " + std::to_string(area_in));
        // The centroid is the plain mean of the island's UVs, not weighted by area, and is held
        // only without pins. Its shift in u and in v may each reach 8 rounding steps.
        if (isl.pins == 0)
            CHECK_MSG(fabs(ou - su) / count <= 8 * ulp && fabs(ov - sv) / count <= 8 * ulp,
                      where + ": the centroid moved");
    }
}

// The same case with its UVs renumbered, its quads reordered, each quad's corners turned
// (and, with reverse, read the other way round): the same outcome, and for a laid case
// the same bits on each UV.
void check_order(const GridCase& c, const Run& r, const std::string& at, bool reverse, uint32_t seed) {
    // A fixed seed makes the shuffle repeatable, so a failure comes back on the next run.
    t::Rng rng(seed);
    const size_t n = c.uv.size(), m = c.quads.size() / 4;
    std::vector<int32_t> perm(n), qperm(m);  // new index of old UV v: perm[v]
    for (size_t k = 0; k < n; ++k) perm[k] = static_cast<int32_t>(k);
    for (size_t k = 0; k < m; ++k) qperm[k] = static_cast<int32_t>(k);
    // Fisher-Yates shuffle from the end: each step swaps the last open place with one drawn from
    // the places up to it, leaving perm a permutation.
    for (size_t k = n; k > 1; --k) std::swap(perm[k - 1], perm[static_cast<size_t>(rng.range(0, static_cast<int>(k) - 1))]);
    for (size_t k = m; k > 1; --k) std::swap(qperm[k - 1], qperm[static_cast<size_t>(rng.range(0, static_cast<int>(k) - 1))]);
    std::vector<arcuv_f2> uv(n);
    std::vector<arcuv_f3> pos(c.pos.size());
    std::vector<uint8_t> pinned(n);
    for (size_t v = 0; v < n; ++v) {
        // UVs, positions and pins must move by the same permutation; otherwise the new case would
        // be a different problem, not a renumbered one.
        uv[static_cast<size_t>(perm[v])] = c.uv[v];
        if (!pos.empty()) pos[static_cast<size_t>(perm[v])] = c.pos[v];
        pinned[static_cast<size_t>(perm[v])] = c.pinned[v];
    }
    std::vector<int32_t> quads(c.quads.size());
    for (size_t q = 0; q < m; ++q) {
        const uint32_t turn = static_cast<uint32_t>(rng.range(0, 3));
        for (uint32_t e = 0; e < 4; ++e) {
            // With turn 1 the corners are taken as 1, 2, 3, 0, or with reverse as 1, 0, 3, 2. Both
            // keep neighbouring corners neighbours, so the quad stays the same shape.
            const uint32_t from = reverse ? (turn + 4 - e) % 4 : (turn + e) % 4;
            const int32_t old = c.quads[4 * q + from];
            // An index out of range has no entry in perm and is copied unchanged, which keeps a
            // bad quad bad in the shuffled case.
            quads[4 * static_cast<size_t>(qperm[q]) + e] = old >= 0 && static_cast<size_t>(old) < n ? perm[static_cast<size_t>(old)] : old;
        }
    }
    const Run s = run(uv, quads, pos, pinned, c.weight, c.orient);
    const std::string how = at + (reverse ? ", reordered and reversed" : ", reordered");
    // Only the status is compared, not the UV or quad it names, since those numbers change with
    // the shuffle.
    CHECK_MSG(s.status == r.status, how + ": reaches " + status_name(s.status));
    if (r.status != GridLayoutStatus::ok) return;
    for (size_t v = 0; v < n; ++v) {
        const arcuv_f2& a = r.out[v];
        // Old UV v now lives at perm[v], so the shuffled result is read through the permutation.
        const arcuv_f2& b = s.out[static_cast<size_t>(perm[v])];
        CHECK_MSG(t::bits(a.x) == t::bits(b.x) && t::bits(a.y) == t::bits(b.y),
                  how + ": UV " + std::to_string(v) + " differs");
    }
}

// The island mirrored in u: the mirror image of the grid, to rounding.
void check_mirror(const GridCase& c, const Run& r, const std::string& at) {
    std::vector<arcuv_f2> uv = c.uv;
    // Negating u also reverses the winding of each quad, so the layout has to cope with both.
    // Pinned UVs are mirrored along with the rest.
    for (arcuv_f2& p : uv) p.x = -p.x;
    const Run s = run(uv, c.quads, c.pos, c.pinned, c.weight, c.orient);
    CHECK_MSG(s.status == r.status, at + ", mirrored: reaches " + status_name(s.status));
    if (r.status != GridLayoutStatus::ok) return;
    double extent = 0;
    for (const arcuv_f2& p : c.uv) extent = fmax(extent, fabs(static_cast<double>(p.x)) + fabs(static_cast<double>(p.y)));
    // For an exact mirror image the two u values add up to 0 and the two v values are equal. The
    // comparison allows a millionth of the extent rather than asking for equal bits.
    for (size_t v = 0; v < uv.size(); ++v)
        CHECK_MSG(fabs(s.out[v].x + r.out[v].x) <= extent * 1e-6 && fabs(s.out[v].y - r.out[v].y) <= extent * 1e-6,
                  at + ", mirrored: UV " + std::to_string(v) + " is not the mirror image");
}

}  // namespace

TEST(grid_cases, each_case_reaches_what_it_is_listed_with) {
    const char* path = t::env("ARCUV_GRID_CASES");
    if (!path) {
        T_FAIL("ARCUV_GRID_CASES does not name the grid layout cases (tests/grid_layout_cases.txt)");
        return;
    }
    std::vector<GridCase> cases;
    std::vector<std::string> lines;
    if (!read_cases(path, &cases, &lines)) return;
    CHECK_MSG(cases.size() >= 39, "fewer cases than the table had: " + std::to_string(cases.size()));
    int laid = 0;
    uint32_t seed = 35;
    for (const GridCase& c : cases) {
        const std::string at = std::string(path) + ":" + std::to_string(c.line) + " " + c.name;
        const Run r = run(c.uv, c.quads, c.pos, c.pinned, c.weight, c.orient);
        const std::string reached = status_name(r.status);
        std::string where = "-";
        if (r.status == GridLayoutStatus::bad_quad && r.how.bad_quad >= 0) {  // the call's, not an island's
            where = "quad" + std::to_string(r.how.bad_quad);
        } else {
            for (const arcuv::GridIsland& isl : r.how.islands)
                if (isl.status != GridLayoutStatus::ok) {
                    if (isl.at >= 0) where = std::to_string(isl.at);
                    break;
                }
        }
        const std::string bits = digest(r.out);
        CHECK_MSG(c.expect == reached, at + ": reaches " + reached + ", listed " + c.expect);
        CHECK_MSG(c.at == where, at + ": refused at " + where + ", listed " + c.at);
        CHECK_MSG(c.digest == bits, at + ": digest " + bits + ", listed " + c.digest);
        if (r.how.laid > 0) ++laid;
        check_grid(c, r, at);
        // In place, the same bits.
        std::vector<arcuv_f2> same = c.uv;
        CHECK(arcuv::layout_on_grid(static_cast<int32_t>(same.size()), same.data(), same.data(),
                                    static_cast<int32_t>(c.quads.size() / 4), c.quads.data(),
                                    c.pos.empty() ? nullptr : c.pos.data(), c.weight, c.orient,
                                    c.pinned.data()) == r.status);
        CHECK_MSG(digest(same) == bits, at + ": in place, other bits");
        // Laid again, every bit stays: the layout is a fixed point of its own result. Not
        // along the island with two or more pins: its frame is read again from the rows'
        // edges, and those to the pins, which stay off the fitted grid, turn it a little.
        size_t pins = 0;
        for (uint8_t p : c.pinned) pins += p ? 1 : 0;
        if (r.how.laid > 0 && !(c.orient == GridOrientation::island && pins >= 2)) {
            const Run again = run(r.out, c.quads, c.pos, c.pinned, c.weight, c.orient);
            CHECK_MSG(digest(again.out) == bits, at + ": laid again, other bits");
        }
        check_order(c, r, at, false, ++seed);
        check_order(c, r, at, true, ++seed);
        check_mirror(c, r, at);
        if (t::env("ARCUV_GRID_CASES_WRITE")) {
            std::string row = c.name + " " + reached + " " + where + " " + c.weight_text + " " + c.orient_text + " " +
                              c.pins_text + " " + bits;
            for (const std::string& p : c.tail) row += " " + p;
            lines[static_cast<size_t>(c.line - 1)] = row;
        }
    }
    CHECK_MSG(laid > 0 && laid < static_cast<int>(cases.size()), "the cases must hold layouts and refusals");
    t::write_table("ARCUV_GRID_CASES_WRITE", lines);
}

namespace {

// A W x H patch of quads, its UVs jittered, its 3D columns x_i and rows y_j apart.
struct Patch {
    // UVs and positions are parallel arrays; quads holds four indices into them per quad.
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;
    std::vector<int32_t> quads;
};

// Needs W + 1 entries in xs and H + 1 in ys. Points are numbered row by row, so column i of row j
// is at j * (W + 1) + i; the tests below index their output by this rule.
Patch patch(int W, int H, const std::vector<double>& xs, const std::vector<double>& ys, uint32_t seed) {
    t::Rng rng(seed);
    Patch p;
    for (int j = 0; j <= H; ++j)
        for (int i = 0; i <= W; ++i) {
            // The jitter is 0.2 of a cell's share while the columns are 0.8 and the rows 0.5
            // apart, so for draws from 0 to 1 neighbours keep their order and no quad folds over.
            p.uv.push_back({static_cast<float>(0.1 + 0.8 * i / W + 0.2 * rng.unit() / W),
                            static_cast<float>(0.1 + 0.5 * j / H + 0.2 * rng.unit() / H)});
            p.pos.push_back({static_cast<float>(xs[static_cast<size_t>(i)]), static_cast<float>(ys[static_cast<size_t>(j)]), 0});
        }
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            // Goes round the cell in one direction: with W = 3 the second quad is 1, 2, 6, 5.
            const int32_t a = j * (W + 1) + i;
            p.quads.insert(p.quads.end(), {a, a + 1, a + W + 2, a + W + 1});
        }
    return p;
}

}  // namespace

// The spacing follows the weight: columns 1, 3 and 5 apart in 3D and rows 2, the widths
// and heights blend even (weight 0) with the 3D lengths (weight 1), the area kept.
TEST(grid_cases, spacing_blends_even_with_3d_lengths) {
    const Patch p = patch(3, 1, {0, 1, 4, 9}, {0, 2}, 7);
    for (float w : {0.0f, 0.25f, 0.5f, 1.0f}) {
        std::vector<arcuv_f2> out(p.uv.size());
        CHECK(arcuv::layout_on_grid(static_cast<int32_t>(p.uv.size()), p.uv.data(), out.data(), 3, p.quads.data(),
                                    p.pos.data(), w) == GridLayoutStatus::ok);
        // ratio = (I + J) / (1 + 3 + 5 + 2); width = 1 + (m * ratio - 1) * w
        const double ratio = 4.0 / 11.0, mw[3] = {1, 3, 5};
        // The area rule fixes the overall scale, so widths are compared as multiples of the first
        // column's, where that scale cancels out.
        const double unit = static_cast<double>(out[1].x) - out[0].x;
        const double want0 = 1 + (mw[0] * ratio - 1) * w;
        for (int i = 0; i < 3; ++i) {
            const double width = static_cast<double>(out[static_cast<size_t>(i + 1)].x) - out[static_cast<size_t>(i)].x;
            // At weight 1 the widths are 4/11, 12/11 and 20/11, in the ratio 1 : 3 : 5. At 0.5
            // they are about 0.682, 1.045 and 1.409, so the second is 1.533 of the first. At 0
            // each is 1.
            const double want = 1 + (mw[i] * ratio - 1) * w;
            CHECK_MSG(fabs(width / unit - want / want0) < 1e-5,
                      "weight " + std::to_string(w) + ", column " + std::to_string(i) + ": width " +
                          std::to_string(width / unit) + " of the first, want " + std::to_string(want / want0));
        }
        // With four UVs in a row, index 4 is the first UV of the second row. At weight 1 the
        // height should be 2 of the first column's width, at 0.5 about 1.267.
        const double height = static_cast<double>(out[4].y) - out[0].y;
        const double want_h = 1 + (2 * ratio - 1) * w;
        CHECK_MSG(fabs(height / unit - want_h / want0) < 1e-5, "weight " + std::to_string(w) + ": the row's height");
    }
}

// Large islands: laid in one call, rows and columns on shared bits, the same bits from
// another order of the quads.
TEST(grid_cases, a_large_patch_is_a_grid_in_any_order) {
    const int W = 300, H = 200;
    std::vector<double> xs, ys;
    for (int i = 0; i <= W; ++i) xs.push_back(i + 0.5 * sin(0.1 * i) * i / W);
    for (int j = 0; j <= H; ++j) ys.push_back(j * (1 + 0.002 * j));
    const Patch p = patch(W, H, xs, ys, 11);
    const int32_t n = static_cast<int32_t>(p.uv.size()), m = W * H;
    std::vector<arcuv_f2> out(p.uv.size());
    arcuv::GridLayout how;
    CHECK(arcuv::layout_on_grid(n, p.uv.data(), out.data(), m, p.quads.data(), p.pos.data(), 0.75f,
                                GridOrientation::axes, nullptr, &how) == GridLayoutStatus::ok);
    CHECK(how.islands.size() == 1 && how.islands[0].columns == W && how.islands[0].rows == H);
    int off = 0;
    for (int j = 0; j <= H; ++j)
        for (int i = 0; i <= W; ++i) {
            const arcuv_f2& q = out[static_cast<size_t>(j * (W + 1) + i)];
            if (t::bits(q.y) != t::bits(out[static_cast<size_t>(j * (W + 1))].y) ||
                t::bits(q.x) != t::bits(out[static_cast<size_t>(i)].x) ||
                (i > 0 && !(q.x > out[static_cast<size_t>(j * (W + 1) + i - 1)].x)))
                ++off;
        }
    CHECK_MSG(off == 0, std::to_string(off) + " UVs off their row's v, their column's u, or out of order");
    std::vector<int32_t> reversed(p.quads.size());
    for (int32_t q = 0; q < m; ++q)
        for (int e = 0; e < 4; ++e)
            reversed[4 * static_cast<size_t>(m - 1 - q) + static_cast<size_t>(e)] =
                p.quads[4 * static_cast<size_t>(q) + static_cast<size_t>((e + 1) % 4)];
    std::vector<arcuv_f2> again(p.uv.size());
    CHECK(arcuv::layout_on_grid(n, p.uv.data(), again.data(), m, reversed.data(), p.pos.data(), 0.75f) ==
          GridLayoutStatus::ok);
    CHECK_MSG(digest(again) == digest(out), "quads in another order give other bits");
    // Laid again, each orientation keeps every bit, however many times.
    for (GridOrientation orient : {GridOrientation::axes, GridOrientation::island}) {
        std::vector<arcuv_f2> laid(p.uv.size()), next(p.uv.size());
        CHECK(arcuv::layout_on_grid(n, p.uv.data(), laid.data(), m, p.quads.data(), p.pos.data(), 0.75f, orient) ==
              GridLayoutStatus::ok);
        for (int pass = 0; pass < 3; ++pass) {
            CHECK(arcuv::layout_on_grid(n, laid.data(), next.data(), m, p.quads.data(), p.pos.data(), 0.75f, orient) ==
                  GridLayoutStatus::ok);
            CHECK_MSG(digest(next) == digest(laid), "pass " + std::to_string(pass + 2) + " moved a laid grid");
        }
    }
    // A grid of other widths (laid evenly) is laid again to these: the lines are straight
    // but where no one scale puts them.
    std::vector<arcuv_f2> even(p.uv.size()), respaced(p.uv.size());
    CHECK(arcuv::layout_on_grid(n, p.uv.data(), even.data(), m, p.quads.data(), p.pos.data(), 0.0f) ==
          GridLayoutStatus::ok);
    CHECK(arcuv::layout_on_grid(n, even.data(), respaced.data(), m, p.quads.data(), p.pos.data(), 0.75f) ==
          GridLayoutStatus::ok);
    CHECK_MSG(digest(respaced) != digest(even), "an even grid is kept where its columns should follow the 3D widths");
    // A laid grid with one UV a float step off its row is no grid: it is laid, that UV back
    // on its row's v, not kept.
    std::vector<arcuv_f2> nudged = out, relaid(out.size());
    const size_t mid = static_cast<size_t>((H / 2) * (W + 1) + W / 2);
    nudged[mid].y = nextafterf(nudged[mid].y, 2.0f);
    CHECK(arcuv::layout_on_grid(n, nudged.data(), relaid.data(), m, p.quads.data(), p.pos.data(), 0.75f) ==
          GridLayoutStatus::ok);
    CHECK_MSG(t::bits(relaid[mid].y) == t::bits(relaid[mid - 1].y) && t::bits(relaid[mid].y) != t::bits(nudged[mid].y),
              "a UV a step off its row is put back on it");
}

// 3D lengths from each face's own corners, as an OBJ gives them: one vt may be used by
// corners at other positions. Two quads share their middle vt pair but not their
// vertices; 1 and 3 wide in 3D, they are laid 1 : 3, whatever position a vt's first
// corner has. Per-corner positions that agree with per-UV ones give the same bits.
TEST(grid_cases, lengths_come_from_each_faces_own_corners) {
    const std::vector<arcuv_f2> uv = {{0.1f, 0.1f}, {0.3f, 0.1f}, {0.5f, 0.1f}, {0.1f, 0.3f}, {0.3f, 0.3f}, {0.5f, 0.3f}};
    const std::vector<int32_t> quads = {0, 1, 4, 3, 1, 2, 5, 4};
    // The first quad from x = 0 to 1, the second from x = 10 to 13: its middle corners
    // are elsewhere in 3D than the first quad's.
    const std::vector<arcuv_f3> corners = {{0, 0, 0},  {1, 0, 0},  {1, 1, 0},  {0, 1, 0},
                                           {10, 0, 0}, {13, 0, 0}, {13, 1, 0}, {10, 1, 0}};
    std::vector<arcuv_f2> out(uv.size());
    std::vector<uint8_t> work(arcuv::grid_work_bytes(6, 2) + 8);
    void* aligned = work.data() + (8 - reinterpret_cast<uintptr_t>(work.data()) % 8) % 8;
    arcuv::GridCounts counts;
    CHECK(arcuv::layout_on_grid(6, uv.data(), out.data(), 2, quads.data(), nullptr, 1.0f, GridOrientation::axes,
                                nullptr, aligned, nullptr, 0, &counts, nullptr, corners.data()) == GridLayoutStatus::ok);
    const double left = static_cast<double>(out[1].x) - out[0].x, right = static_cast<double>(out[2].x) - out[1].x;
    CHECK_MSG(fabs(right / left - 3) < 1e-5, "widths " + std::to_string(left) + " and " + std::to_string(right) +
                                                 ", not 1 : 3");
    // The same mesh with one position per UV, and its corners' positions read from it.
    const Patch p = patch(4, 3, {0, 1, 3, 6, 10}, {0, 2, 5, 6}, 17);
    std::vector<arcuv_f3> from_uvs;
    for (int32_t c : p.quads) from_uvs.push_back(p.pos[static_cast<size_t>(c)]);
    std::vector<arcuv_f2> a(p.uv.size()), b(p.uv.size());
    const int32_t n = static_cast<int32_t>(p.uv.size()), m = static_cast<int32_t>(p.quads.size() / 4);
    std::vector<uint64_t> big(arcuv::grid_work_bytes(n, m) / 8 + 1);
    CHECK(arcuv::layout_on_grid(n, p.uv.data(), a.data(), m, p.quads.data(), p.pos.data(), 0.75f) == GridLayoutStatus::ok);
    CHECK(arcuv::layout_on_grid(n, p.uv.data(), b.data(), m, p.quads.data(), nullptr, 0.75f, GridOrientation::axes,
                                nullptr, big.data(), nullptr, 0, &counts, nullptr, from_uvs.data()) == GridLayoutStatus::ok);
    CHECK_MSG(digest(a) == digest(b), "the corners' positions, read from the UVs', give other bits");
    // A corner position that is not finite refuses its island at that corner's UV.
    from_uvs[4 * 5 + 2].y = NAN;
    arcuv::GridIsland isl;
    CHECK(arcuv::layout_on_grid(n, p.uv.data(), b.data(), m, p.quads.data(), nullptr, 0.75f, GridOrientation::axes,
                                nullptr, big.data(), &isl, 1, &counts, nullptr, from_uvs.data()) == GridLayoutStatus::not_finite);
    CHECK(isl.at == p.quads[4 * 5 + 2]);
}

// Stacked faces (mirrored halves, a cube's faces on one square) are one cell: laid once,
// never a pole, their 3D lengths the mean over the faces on each edge, the same bits in
// any order of the faces. A stacked cell beside its neighbour counts both cells' faces.
TEST(grid_cases, stacked_faces_are_one_cell_with_their_mean_lengths) {
    const std::vector<arcuv_f2> uv = {{0.1f, 0.1f}, {0.3f, 0.1f}, {0.5f, 0.1f}, {0.1f, 0.3f}, {0.3f, 0.3f}, {0.5f, 0.3f}};
    // The first cell three times over (once each way round, once turned), 2, 4 and 6 wide
    // in 3D (mean 4); the second cell once, 4 wide: the columns come out equal.
    auto face = [](float x0, float x1) {
        return std::vector<arcuv_f3>{{x0, 0, 0}, {x1, 0, 0}, {x1, 1, 0}, {x0, 1, 0}};
    };
    struct Face {
        std::vector<int32_t> c;
        std::vector<arcuv_f3> p;
    };
    std::vector<Face> faces = {{{0, 1, 4, 3}, face(0, 2)},
                               {{1, 0, 3, 4}, face(4, 0)},  // the other way round: its 3D edge 0-1 is 4 long
                               {{4, 3, 0, 1}, face(0, 6)},
                               {{1, 2, 5, 4}, face(6, 10)}};
    // The third face turned: corners (4, 3, 0, 1) take the positions of (2, 3, 0, 1) of a
    // 0..6 face, so that its edge between UVs 0 and 1 is 6 long.
    faces[2].p = {{6, 1, 0}, {0, 1, 0}, {0, 0, 0}, {6, 0, 0}};
    std::string first;
    std::vector<size_t> order = {0, 1, 2, 3};
    int orders = 0;
    do {
        std::vector<int32_t> quads;
        std::vector<arcuv_f3> corners;
        for (size_t k : order) {
            quads.insert(quads.end(), faces[k].c.begin(), faces[k].c.end());
            corners.insert(corners.end(), faces[k].p.begin(), faces[k].p.end());
        }
        std::vector<arcuv_f2> out(uv.size());
        std::vector<uint64_t> work(arcuv::grid_work_bytes(6, 4) / 8 + 1);
        arcuv::GridIsland isl;
        arcuv::GridCounts counts;
        CHECK(arcuv::layout_on_grid(6, uv.data(), out.data(), 4, quads.data(), nullptr, 1.0f, GridOrientation::axes,
                                    nullptr, work.data(), &isl, 1, &counts, nullptr, corners.data()) ==
              GridLayoutStatus::ok);
        CHECK(counts.islands == 1 && isl.columns == 2 && isl.rows == 1 && isl.quads == 4);
        const double left = static_cast<double>(out[1].x) - out[0].x, right = static_cast<double>(out[2].x) - out[1].x;
        CHECK_MSG(fabs(right / left - 1) < 1e-6, "widths " + std::to_string(left) + " and " + std::to_string(right));
        if (first.empty()) first = digest(out);
        CHECK_MSG(digest(out) == first, "another order of the faces gives other bits");
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    CHECK(orders == 24);
}

// The words of an outcome, with its place, and cut to the room given.
TEST(grid_cases, outcomes_in_words) {
    arcuv::GridIsland pole;
    pole.status = GridLayoutStatus::pole;
    pole.at = 57;
    pole.around = 5;
    CHECK(arcuv::explain(pole) == "a pole at UV 57 (5 quads round it)");
    char small[8];
    // The return value is the length of the whole text, as with snprintf, so a caller can tell
    // that it was cut. Eight bytes hold seven characters and the terminating NUL.
    CHECK(arcuv::explain_into(pole, small, sizeof small) == strlen("a pole at UV 57 (5 quads round it)"));
    CHECK(strcmp(small, "a pole ") == 0);
    // Only the columns and rows are set, so this also needs a new GridIsland to start with the
    // status ok.
    arcuv::GridIsland laid;
    laid.columns = 12;
    laid.rows = 3;
    CHECK(arcuv::explain(laid) == "laid on a 12 x 3 grid");
    arcuv::GridIsland twist;
    twist.status = GridLayoutStatus::twist;
    // A negative place means none, and the words then stand alone.
    twist.at = -1;
    CHECK(arcuv::explain(twist) == arcuv::describe(GridLayoutStatus::twist));
    // UV 0 is a real place and must be named, so the test for "no place" has to be below zero, not
    // zero.
    twist.at = 0;
    CHECK(arcuv::explain(twist) == std::string(arcuv::describe(GridLayoutStatus::twist)) + " (at UV 0)");
}
