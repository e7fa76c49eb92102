// arcuv_grid_layout.hpp: lay islands of quads on rectangular grids, every row of edges
// one straight line and every column another, spaced by 3D lengths (header-only, for C++
// hosts; needs arcuv.h). Compile it as the library is compiled: -ffp-contract=off, no
// -ffast-math, SSE2 arithmetic on i386.
//
//     arcuv::GridLayout how;
//     arcuv::layout_on_grid(n, uvs, out, m, quads, positions, weight,
//                           arcuv::GridOrientation::axes, pinned, &how);
//     for (const arcuv::GridIsland& island : how.islands) ... explain(island) ...
//
// The input is n UVs, optionally pinned flags, and m quads, each four indices into the
// UVs in order around the face, with the 3D positions that space the grid: one per UV
// (positions), or one per quad corner (corner_positions, 4m of them, read before
// positions). A host whose UV is one 3D vertex (Blender's UV editor) gives the first; a
// host whose UVs are shared by corners elsewhere in 3D (an OBJ's vt, used by mirrored or
// stacked faces) gives the second, so that each face's lengths are its own; where they
// agree both give the same bits. Quads sharing a UV are one island; each island is laid
// out on its own or refused on its own, and nothing of a refused island is written.
// Quads on the same four UVs in the same cycle, either way round (a cube's faces stacked
// on one square, the mirrored halves of a mesh), are one cell, laid once. The arithmetic uses only +, -, *, / and sqrt in double, each rounded
// as IEEE 754 fixes, and rounds to float32 once per coordinate: every binary and every
// host that compiles this header gets the same bits, which tests/grid_layout_cases.txt
// holds them to. (The exports' angles would not do: their arc cosine and sine differ in
// the last place between builds.) This arithmetic is written down here once; the hosts
// (the command line, the Python binding's helper, the wasm module) compile this header.
//
// The order of the quads, of their corners and of the UVs changes no bit: the walk below
// starts from a UV chosen by its coordinates, every sum is taken in an order fixed by
// the lattice, and ties between UVs are broken by index only where two coincide exactly.
//
// 1. The call is refused, writing nothing, for an orientation other than axes or island
//    (bad_orientation), a weight outside [0, 1] or nan (bad_weight), m < 1 (no_quads),
//    or a quad with an index outside [0, n) (bad_quad, how->bad_quad naming the first
//    such quad). Stacks: quads on the same four UVs in one cycle, either way round, are
//    found by bucketing the quads by their lowest UV index and sorting each bucket by
//    the other three (in the cycle's order towards the lower neighbour); each stack is
//    walked as one of its quads, the first facing anticlockwise in UV if any (with no
//    area, the first whose corner after its first UV is the lower neighbour), and the
//    others are laid with it. Then each island (in the order of its lowest UV index)
//    goes through steps 2 to 9; the first refusal met ends that island.
// 2. Checks: no quad naming one UV twice (bad_quad, at the first UV repeated; its island
//    alone is refused); every UV and 3D position of the island, per UV or per corner,
//    finite (not_finite, at the lowest such UV index); no two corners of a quad on the
//    same UV point (coincident); at every
//    UV, the quads around it form one fan with no edge in more than two quads
//    (not_manifold otherwise), holding 4 quads when the fan closes round the UV and at
//    most 3 when it does not (pole otherwise, with the number of quads around it). A UV
//    "first" means the least by u, then v, then index; a check refusing at several UVs
//    names the first.
// 3. The walk: the first UV of the island, in its quad whose next corner (in the quad's
//    own order) is first, is labelled (0,0), that next corner (1,0), the one after (1,1)
//    and the last (0,1). Quads are visited breadth first; each visited quad's edges are
//    taken in its own order starting from its first corner, and an unvisited quad across
//    edge (a, b) gets, for its corner d beside a and c beside b, the labels
//    2*L(a) - L(a') and 2*L(b) - L(b'), a' and b' being a's and b's other neighbours in
//    the visited quad. A corner that already holds another label refuses the island
//    there: closed_round when the labels differ by one shift (a region closed round on
//    itself, such as a cylinder with no seam), twist otherwise. Quads the walk cannot
//    reach through edges: not_manifold, at a UV where reached and unreached quads meet.
// 4. The directions, summed in double in the walk's order over each edge once, each
//    edge oriented towards the growing label: du, dv (float32 differences widened),
//    len = sqrt(du*du + dv*dv); for each of the two lattice directions, c += |du| / len,
//    su += du / len, sv += dv / len, count += 1. Rows are the direction with the larger
//    mean c = c / count (the first direction of the walk on a tie): their UV edges lie,
//    on average, closer to the u axis. Columns are the other. The labels become (i, j):
//    i along the rows, negated when the rows' su < 0, j along the columns, negated when
//    the columns' sv < 0, so that i grows with u and j with v, and the island is never
//    mirrored; then both shifted to start at 0. Two UVs with one (i, j) refuse the island
//    (closed_round: the region overlaps itself), at the later in (j, i) order.
// 5. From here every sum runs over the island's UVs in (j, i) order (a counting sort),
//    and over the cells (quads, at the (i, j) of their lower-left corner) in the same
//    order. Island: cu = (sum of u) / k, cv = (sum of v) / k for its k UVs; its area
//    A = sum over cells of |d1u*d2v - d1v*d2u| * 0.5, d1 and d2 the quad's diagonals
//    (corner 2 - corner 0, corner 3 - corner 1, widened); and the rows' direction
//    (ru, rv), the sum of du / len and dv / len over the row edges from i to i+1, each
//    once (the cell's bottom edge, and its top edge where no cell lies above), du, dv and
//    len as in step 4. Refused (no_area) unless A > 0.
// 6. The spacing: a face's 3D length of an edge is sqrt((dx*dx + dy*dy) + dz*dz) in
//    double, from its own corners' positions (or its UVs'); an edge's, one face's when
//    every face on it (the stacks of the cells on its two sides) agrees, else their mean,
//    summed in ascending order so that no order of the faces changes a bit. Column i
//    (from line i to i+1, i < I) gets m_i, the mean 3D length of the row edges
//    that cross it, each counted once as in step 5, summed in step 5's order; row j
//    likewise from the column edges (the cell's left edge, and its right edge where no
//    cell lies to the right). Without positions, or when
//    T = (sum of m_i, i ascending) + (sum of m_j, j ascending) is 0, every width and
//    height is 1; otherwise, as smoothing blends spacing, with ratio = (I + J) / T and the
//    weight w widened from float32: width_i = 1 + (m_i * ratio - 1) * w, and height_j
//    likewise. X_0 = 0, X_{i+1} = X_i + width_i; Y likewise. The grid's area
//    G = sum over cells of width_i * height_j; refused (no_area) unless G > 0.
// 7. The frame: axes, (c, s) = (1, 0); island, the rows' mean direction: (ru, rv) of
//    step 5 divided by its length sqrt(ru*ru + rv*rv), axes when that is 0. The anchor (au, av) and the lattice point (lx, ly) it holds, and the scale:
//    - no pin: (cu, cv), (gx, gy) = ((sum of X_i) / k, (sum of Y_j) / k), scale
//      sqrt(A / G), so the grid keeps the island's UV area and its centroid;
//    - one pin: the pin's UV and its (X_i, Y_j), scale sqrt(A / G): the grid turns about
//      the pin, which stays where it is;
//    - two or more: the least-squares fit of the grid's scale and place to the pins,
//      its orientation kept: (au, av) and (lx, ly) the pins' mean UV and mean (X, Y); per
//      pin, dX = X - lx, dY = Y - ly, pu = u - au, pv = v - av;
//      num = sum of (c*dX - s*dY) * pu + (s*dX + c*dY) * pv, den = sum of dX*dX + dY*dY;
//      scale = num / den, refused (pins_disagree, at the first pin) unless finite and > 0;
//    - every UV pinned: nothing moves.
// 8. The placement, dX = X_i - lx, dY = Y_j - ly: axes, the column line i at
//    float(au + scale * dX) and the row line j at float(av + scale * dY), each computed
//    once and given to every UV on it, so a row's UVs share one v and a column's one u bit
//    for bit; island, u = float(au + scale * (c*dX - s*dY)), v = float(av + scale *
//    (s*dX + c*dY)). Pinned UVs are copied unchanged: they never move, and with two or
//    more they need not lie on the fitted grid's lines. A placed coordinate that is not
//    finite refuses the island (not_finite).
// 9. A grid laid again keeps its bits. With axes, the island's input is written back as
//    it was when it already is a grid of these widths and heights: every UV of a column
//    on one u and of a row on one v, bit for bit, and the lines where one scale puts
//    them (column i at U + s * (X_i - X), row j at V + s * (Y_j - Y), X, Y, U and V the
//    means over the lines, s fitted by least squares over both directions), each within
//    2 float32 steps of the largest coordinate magnitude of its direction. Along the
//    island, it is written back when every placed UV lies within 4 float32 steps of the
//    island's largest input coordinate magnitude of where it was. Laying a laid grid again
//    would otherwise move it by a step or so each time (its area comes back from
//    coordinates rounded to float32), and more across a thin island; with this, the
//    layout is a fixed point of its own result. With two or more pins it is one already
//    with axes (the grid is placed from the pins and the 3D lengths alone); along the
//    island it is not quite, as step 7's frame is read again from the rows' edges, and
//    those to the pins, which stay off the fitted grid, turn it a little on each call.
//    Otherwise, before anything is written, every cell must face the way the island as a
//    whole faced (the sign of the sum over its cells of their diagonals' cross products,
//    each unchanged by the corner it starts from): one facing the other way refuses the
//    island (pins_disagree when pinned UVs, off the fitted grid, hold it over; else twist;
//    at the cell's lower-left UV, the first in (j, i) order), so that no face is ever
//    mirrored against its island; one with no area
//    left (a column or row of no 3D length) refuses it likewise (no_area). A cell folded
//    over in the input is laid facing the island's way: the fold is undone. An island
//    folded exactly in half (that sum 0) has no way: each cell must face as it faced.
// Cost: linear in n + m (counting sorts, a breadth-first walk, no search), but for the
// stacks: a heap sort within each bucket of quads sharing a lowest UV, and of the 3D
// lengths on an edge of a stacked cell.
#ifndef ARCUV_GRID_LAYOUT_HPP
#define ARCUV_GRID_LAYOUT_HPP

#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <type_traits>
#include <vector>

#include "arcuv.h"

namespace arcuv {

// The values are fixed: the helper returns them to the Python binding as numbers, and
// the binding's tests hold its enum to these.
enum class GridLayoutStatus : int32_t {
    ok = 0,
    no_quads = 1,         // fewer than one quad
    bad_quad = 2,         // a quad's index outside the UVs, or one index twice in a quad
    bad_weight = 3,       // the weight is outside [0, 1] or nan
    bad_orientation = 4,  // neither axes nor island
    not_finite = 5,       // a UV or 3D position (or a placed UV) is nan or infinite
    coincident = 6,       // two corners of a quad on the same UV point
    no_area = 7,          // the island, or the grid its 3D lengths give, has no area
    pole = 8,             // a UV with other than 4 quads round it (at most 3 on a border)
    not_manifold = 9,     // an edge in more than two quads, or quads meeting only at a UV
    closed_round = 10,    // the lattice closes round on itself (a cylinder with no seam)
    twist = 11,           // the lattice contradicts itself otherwise (a twist, a fold)
    pins_disagree = 12,   // two or more pins fit no grid of positive scale, or hold a cell over
};

enum class GridOrientation : int32_t {
    axes = 0,    // rows along u, columns along v
    island = 1,  // rows along the island's mean row direction
};

inline const char* describe(GridLayoutStatus s) {
    switch (s) {
    case GridLayoutStatus::ok: return "ok";
    case GridLayoutStatus::no_quads: return "a grid layout needs at least one quad";
    case GridLayoutStatus::bad_quad:
        return "a quad's corner is not the index of a UV, or a quad names one UV twice";
    case GridLayoutStatus::bad_weight:
        return "the weight must be from 0 (even spacing) to 1 (spacing follows the 3D edge lengths)";
    case GridLayoutStatus::bad_orientation: return "the orientation must be axes or island";
    case GridLayoutStatus::not_finite: return "the island has a UV or a 3D position that is not finite (nan or inf)";
    case GridLayoutStatus::coincident: return "two corners of one quad lie on the same UV point";
    case GridLayoutStatus::no_area: return "the island's quads have no UV area to keep";
    case GridLayoutStatus::pole: return "a pole: a UV with other than 4 quads round it, or more than 3 on a border";
    case GridLayoutStatus::not_manifold:
        return "quads meet where no grid can hold them: an edge in more than two quads, or quads touching only at a UV";
    case GridLayoutStatus::closed_round:
        return "the quads close round on themselves (a cylinder with no seam) or overlap: cut a seam";
    case GridLayoutStatus::twist: return "the quads' rows and columns contradict themselves (a twist or a fold)";
    case GridLayoutStatus::pins_disagree:
        return "the pinned UVs fit no grid of positive size in their order, or would hold a quad folded over";
    }
    return "unknown";
}

// What happened to one island.
struct GridIsland {
    GridLayoutStatus status = GridLayoutStatus::ok;
    int32_t at = -1;      // the UV index where the island was refused, or -1
    int32_t around = 0;   // for a pole, the quads round it
    int32_t first = 0;    // the island's lowest UV index
    int32_t uvs = 0;      // its UVs
    int32_t quads = 0;    // its quads
    int32_t columns = 0;  // when laid: its columns (I) and rows (J)
    int32_t rows = 0;
    int32_t pins = 0;     // its pinned UVs, which did not move
};

namespace grid_detail {

// An array of fixed capacity in the caller's work memory (grid_work_bytes): the layout
// allocates nothing and calls no C library, so that a host with none (arcuvbatch.wasm)
// compiles it as it stands. Every capacity is set for the largest island a call can have.
template <class T>
struct Buf {
    using value_type = T;
    T* p = nullptr;
    size_t n = 0, cap = 0;
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    T* data() { return p; }
    const T* data() const { return p; }
    T& operator[](size_t k) { return p[k]; }
    const T& operator[](size_t k) const { return p[k]; }
    T* begin() { return p; }
    T* end() { return p + n; }
    const T* begin() const { return p; }
    const T* end() const { return p + n; }
    void clear() { n = 0; }
    void resize(size_t k) {  // new elements are zero
        for (size_t i = n; i < k; ++i) p[i] = T();
        n = k;
    }
    void assign(size_t k, const T& value) {
        for (size_t i = 0; i < k; ++i) p[i] = value;
        n = k;
    }
    void push_back(const T& value) { p[n++] = value; }
};

}  // namespace grid_detail

// What a call did, beside each island's GridIsland: the islands found, laid and refused,
// and for bad_quad the first quad refused (else -1).
struct GridCounts {
    int32_t islands = 0;
    int32_t laid = 0;
    int32_t refused = 0;
    int32_t bad_quad = -1;
};

// The outcome of the convenience call, which finds the work memory itself.
struct GridLayout {
    int32_t bad_quad = -1;  // for bad_quad, the first quad refused
    int32_t laid = 0;       // islands laid out
    int32_t refused = 0;    // islands refused
    std::vector<GridIsland> islands;
};

namespace grid_detail {

// Text into text[0 .. size-1], NUL-terminated and cut short at the end, counting every
// byte it would need.
struct Words {
    char* text;
    size_t size, len = 0;
    void put(char c) {
        if (len + 1 < size) text[len] = c;
        ++len;
    }
    void put(const char* s) {
        while (*s) put(*s++);
    }
    void put(int32_t v) {
        char digits[12];
        int k = 0;
        int64_t x = v;
        if (x < 0) put('-'), x = -x;
        do digits[k++] = static_cast<char>('0' + x % 10), x /= 10;
        while (x);
        while (k) put(digits[--k]);
    }
    size_t end() {
        if (size) text[len < size ? len : size - 1] = '\0';
        return len;
    }
};

}  // namespace grid_detail

// The island's outcome in words, with the place: "a pole at UV 57 (5 quads round it)",
// into text[0 .. size-1], NUL-terminated (cut short if need be); returns its full length.
inline size_t explain_into(const GridIsland& island, char* text, size_t size) {
    grid_detail::Words w{text, size};
    switch (island.status) {
    case GridLayoutStatus::ok:
        w.put("laid on a "), w.put(island.columns), w.put(" x "), w.put(island.rows), w.put(" grid");
        return w.end();
    case GridLayoutStatus::pole:
        w.put("a pole at UV "), w.put(island.at), w.put(" ("), w.put(island.around), w.put(" quads round it)");
        return w.end();
    default: break;
    }
    w.put(describe(island.status));
    if (island.at >= 0) w.put(" (at UV "), w.put(island.at), w.put(")");
    return w.end();
}

inline std::string explain(const GridIsland& island) {
    std::string text(explain_into(island, nullptr, 0), '\0');
    explain_into(island, &text[0], text.size() + 1);
    return text;
}

namespace grid_detail {

// The UVs' own order: u, then v, then index.
inline bool before(const arcuv_f2* in, int32_t a, int32_t b) {
    if (in[a].x != in[b].x) return in[a].x < in[b].x;
    if (in[a].y != in[b].y) return in[a].y < in[b].y;
    return a < b;
}

inline double length3(const arcuv_f3& a, const arcuv_f3& b) {
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    const double dz = static_cast<double>(b.z) - static_cast<double>(a.z);
    return sqrt((dx * dx + dy * dy) + dz * dz);
}

inline bool finite3(const arcuv_f3& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

// Twice the signed area of the quad (p0, p1, p2, p3), from its diagonals: the same bits
// whichever corner it starts from, and negated exactly when its order is reversed.
inline double quad_cross(const arcuv_f2& p0, const arcuv_f2& p1, const arcuv_f2& p2, const arcuv_f2& p3) {
    const double d1u = static_cast<double>(p2.x) - static_cast<double>(p0.x);
    const double d1v = static_cast<double>(p2.y) - static_cast<double>(p0.y);
    const double d2u = static_cast<double>(p3.x) - static_cast<double>(p1.x);
    const double d2v = static_cast<double>(p3.y) - static_cast<double>(p1.y);
    return d1u * d2v - d1v * d2u;
}

// Sorts p[0 .. k-1] by less (a heap sort: no C library, and no quadratic worst case on
// a cell stacked many times over).
template <class T, class Less>
inline void heap_sort(T* p, size_t k, Less less) {
    auto sift = [&](size_t root, size_t end) {
        for (size_t child; (child = 2 * root + 1) < end; root = child) {
            if (child + 1 < end && less(p[child], p[child + 1])) ++child;
            if (!less(p[root], p[child])) return;
            const T t = p[root];
            p[root] = p[child];
            p[child] = t;
        }
    };
    for (size_t i = k / 2; i-- > 0;) sift(i, k);
    for (size_t end = k; end-- > 1;) {
        const T t = p[0];
        p[0] = p[end];
        p[end] = t;
        sift(0, end);
    }
}

// Adds the unit vector from UV a to UV b to (*su, *sv).
inline void add_direction(const arcuv_f2* in, int32_t a, int32_t b, double* su, double* sv) {
    const double du = static_cast<double>(in[b].x) - static_cast<double>(in[a].x);
    const double dv = static_cast<double>(in[b].y) - static_cast<double>(in[a].y);
    const double len = sqrt(du * du + dv * dv);
    *su += du / len;
    *sv += dv / len;
}

inline bool finite2(const arcuv_f2& p) { return isfinite(p.x) && isfinite(p.y); }

// Work arrays for one call, indexed by UV or quad and shared by its islands.
struct Work {
    int32_t n = 0, m = 0;
    const arcuv_f2* in = nullptr;
    const int32_t* quads = nullptr;
    const arcuv_f3* pos = nullptr;   // per UV, or null
    const arcuv_f3* cpos = nullptr;  // per quad corner (4m), or null; used before pos
    const uint8_t* pinned = nullptr;
    double weight = 0;
    GridOrientation orient = GridOrientation::axes;
    Buf<int32_t> start, corners;  // the corners (quad * 4 + k) at each UV
    Buf<int32_t> li, lj;          // labels
    Buf<uint8_t> labelled;
    Buf<int32_t> order;           // a quad's place in the walk, -1 unvisited
    Buf<int32_t> cell;            // the quad whose lower-left corner a UV is, or -1
    Buf<int32_t> sorted, scratch, walk;
    Buf<double> cols, rows, col_sum, row_sum, xs, ys;
    Buf<int32_t> col_count, row_count, counts;
    Buf<arcuv_f2> placed;         // by UV
    Buf<int32_t> stack_next;      // the next quad on the same cell, -1 after the last
    Buf<uint8_t> stacked;         // 1 for a quad laid as another quad's cell
    Buf<double> lens;             // one edge's 3D lengths, one per face on it

    Buf<int32_t> next_to;         // the quad across edge k -> k+1 of quad q, or -1
    Buf<uint8_t> seen, quad_seen;  // the islands' search
    Buf<int32_t> uvs, qs;          // the island's UVs and quads

    int32_t corner(int32_t q, int32_t k) const { return quads[4 * static_cast<int64_t>(q) + (k & 3)]; }
};

// A refusal of island r at UV at.
inline GridLayoutStatus refuse(GridIsland* r, GridLayoutStatus s, int32_t at, int32_t around = 0) {
    r->status = s;
    r->at = at;
    r->around = around;
    return s;
}

// Whether quad q names one UV twice.
inline bool repeats(const Work& w, int32_t q) {
    const int32_t a = w.corner(q, 0), b = w.corner(q, 1), c = w.corner(q, 2), d = w.corner(q, 3);
    return a == b || a == c || a == d || b == c || b == d || c == d;
}

// Step 1's stacks: quads on the same four UVs in the same cycle, either way round (a
// cube's faces on one square, the mirrored halves of a mesh), are one cell. The quads
// are bucketed by their lowest UV index and sorted within a bucket by the other three,
// in the cycle's order from it towards the lower of its two neighbours; each run of
// equal keys is a stack. Its cell is a quad of the stack facing the way its UVs turn
// anticlockwise when there is one, else any (they all face the other way), so that no
// order of the quads changes which way the cell is walked. Uses w.start and w.sorted as
// scratch, and w.walk for the buckets.
inline void find_stacks(Work& w) {
    const size_t un = static_cast<size_t>(w.n), um = static_cast<size_t>(w.m);
    auto low = [&w](int32_t q) {
        int32_t k0 = 0;
        for (int32_t k = 1; k < 4; ++k)
            if (w.corner(q, k) < w.corner(q, k0)) k0 = k;
        return k0;
    };
    // The key: the three UVs after the lowest, towards its lower neighbour.
    auto key = [&w, &low](int32_t q, int32_t t[3]) {
        const int32_t k0 = low(q), step = w.corner(q, k0 + 1) < w.corner(q, k0 + 3) ? 1 : 3;
        for (int32_t e = 0; e < 3; ++e) t[e] = w.corner(q, k0 + step * (e + 1));
    };
    w.stack_next.assign(um, -1);
    w.stacked.assign(um, 0);
    w.start.assign(un + 1, 0);
    for (size_t q = 0; q < um; ++q)
        if (!repeats(w, static_cast<int32_t>(q)))
            ++w.start[static_cast<size_t>(w.corner(static_cast<int32_t>(q), low(static_cast<int32_t>(q)))) + 1];
    for (size_t v = 0; v < un; ++v) w.start[v + 1] += w.start[v];
    w.sorted.resize(un);
    for (size_t v = 0; v < un; ++v) w.sorted[v] = w.start[v];
    w.walk.resize(static_cast<size_t>(w.start[un]));
    for (size_t q = 0; q < um; ++q) {
        const int32_t x = static_cast<int32_t>(q);
        if (!repeats(w, x)) w.walk[static_cast<size_t>(w.sorted[static_cast<size_t>(w.corner(x, low(x)))]++)] = x;
    }
    auto less = [&key](int32_t a, int32_t b) {
        int32_t ta[3], tb[3];
        key(a, ta);
        key(b, tb);
        for (int32_t e = 0; e < 3; ++e)
            if (ta[e] != tb[e]) return ta[e] < tb[e];
        return a < b;
    };
    auto same = [&key](int32_t a, int32_t b) {
        int32_t ta[3], tb[3];
        key(a, ta);
        key(b, tb);
        return ta[0] == tb[0] && ta[1] == tb[1] && ta[2] == tb[2];
    };
    for (size_t v = 0; v < un; ++v) {
        int32_t* b = w.walk.data() + w.start[v];
        const size_t k = static_cast<size_t>(w.start[v + 1] - w.start[v]);
        if (k < 2) continue;
        heap_sort(b, k, less);
        for (size_t lo = 0, hi; lo < k; lo = hi) {
            for (hi = lo + 1; hi < k && same(b[lo], b[hi]);) ++hi;
            if (hi - lo < 2) continue;
            // The cell: the first quad facing anticlockwise; with no area, the first whose
            // next corner after its first UV (u, then v) is the lower of its neighbours.
            const arcuv_f2* in = w.in;
            auto facing = [&](int32_t q) {
                const double a = quad_cross(in[w.corner(q, 0)], in[w.corner(q, 1)], in[w.corner(q, 2)], in[w.corner(q, 3)]);
                if (a != 0) return a > 0;
                int32_t f = 0;
                for (int32_t e = 1; e < 4; ++e)
                    if (before(in, w.corner(q, e), w.corner(q, f))) f = e;
                return before(in, w.corner(q, f + 1), w.corner(q, f + 3));
            };
            size_t cell = lo;
            for (size_t e = lo; e < hi; ++e)
                if (facing(b[e])) {
                    cell = e;
                    break;
                }
            int32_t* link = &w.stack_next[static_cast<size_t>(b[cell])];
            for (size_t e = lo; e < hi; ++e) {
                if (e == cell) continue;
                w.stacked[static_cast<size_t>(b[e])] = 1;
                *link = b[e];
                link = &w.stack_next[static_cast<size_t>(b[e])];
            }
        }
    }
}

// The 3D length of face f's own edge between UVs a and b: from its corners' positions
// when the host gives them, else from the UVs'.
inline double face_length(const Work& w, int32_t f, int32_t a, int32_t b) {
    if (!w.cpos) return length3(w.pos[a], w.pos[b]);
    const int32_t* c = w.quads + 4 * static_cast<int64_t>(f);
    const arcuv_f3* p = w.cpos + 4 * static_cast<int64_t>(f);
    int32_t ka = 0, kb = 0;
    for (int32_t k = 0; k < 4; ++k) {
        if (c[k] == a) ka = k;
        if (c[k] == b) kb = k;
    }
    return length3(p[ka], p[kb]);
}

// Step 6's length of the UV edge (a, b) of cell q: the mean over every face on the edge
// (q's stack and the stack of the cell across it), summed in ascending order, so that no
// order of the faces changes a bit; one length when they agree.
inline double edge_length(Work& w, int32_t q, int32_t a, int32_t b) {
    int32_t across = -1;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t x = w.corner(q, k), y = w.corner(q, k + 1);
        if ((x == a && y == b) || (x == b && y == a)) across = w.next_to[4 * static_cast<size_t>(q) + static_cast<size_t>(k)];
    }
    w.lens.clear();
    for (int32_t cell : {q, across})
        for (int32_t f = cell; f >= 0; f = w.stack_next[static_cast<size_t>(f)]) w.lens.push_back(face_length(w, f, a, b));
    bool agree = true;
    for (double x : w.lens) agree = agree && x == w.lens[0];
    if (agree) return w.lens[0];
    heap_sort(w.lens.data(), w.lens.size(), [](double x, double y) { return x < y; });
    double sum = 0;
    for (double x : w.lens) sum += x;
    return sum / static_cast<double>(w.lens.size());
}

// Steps 2 and 3: checks and the walk. uvs and qs are the island's UVs and quads.
inline GridLayoutStatus label(Work& w, const Buf<int32_t>& uvs, const Buf<int32_t>& qs,
                              GridIsland* r, double sums[8]) {
    const arcuv_f2* in = w.in;
    int32_t bad = -1;
    for (int32_t q : qs)
        if (repeats(w, q))
            for (int32_t a = 0; a < 4; ++a)
                for (int32_t b = a + 1; b < 4; ++b)
                    if (w.corner(q, a) == w.corner(q, b) && (bad < 0 || before(in, w.corner(q, a), bad)))
                        bad = w.corner(q, a);
    if (bad >= 0) return refuse(r, GridLayoutStatus::bad_quad, bad);
    for (int32_t v : uvs)
        if (!finite2(in[v]) || (w.pos && !finite3(w.pos[v])))
            if (bad < 0 || v < bad) bad = v;
    if (w.cpos)
        for (int32_t q : qs)
            for (int32_t f = q; f >= 0; f = w.stack_next[static_cast<size_t>(f)])
                for (int32_t k = 0; k < 4; ++k)
                    if (!finite3(w.cpos[4 * static_cast<int64_t>(f) + k])) {
                        const int32_t v = w.quads[4 * static_cast<int64_t>(f) + k];
                        if (bad < 0 || v < bad) bad = v;
                    }
    if (bad >= 0) return refuse(r, GridLayoutStatus::not_finite, bad);
    for (int32_t q : qs)
        for (int32_t a = 0; a < 4; ++a)
            for (int32_t b = a + 1; b < 4; ++b) {
                const int32_t p = w.corner(q, a), s = w.corner(q, b);
                if (in[p].x == in[s].x && in[p].y == in[s].y) {
                    const int32_t v = before(in, p, s) ? p : s;
                    if (bad < 0 || before(in, v, bad)) bad = v;
                }
            }
    if (bad >= 0) return refuse(r, GridLayoutStatus::coincident, bad);
    GridLayoutStatus worst = GridLayoutStatus::ok;
    int32_t around = 0;
    for (int32_t v : uvs) {
        const int32_t k = w.start[static_cast<size_t>(v) + 1] - w.start[static_cast<size_t>(v)];
        GridLayoutStatus s = GridLayoutStatus::ok;
        if (k > 4) {
            s = GridLayoutStatus::pole;
        } else {
            int32_t nb[8] = {};
            for (int32_t c = 0; c < k; ++c) {
                const int32_t id = w.corners[static_cast<size_t>(w.start[static_cast<size_t>(v)] + c)];
                nb[2 * c] = w.corner(id >> 2, (id & 3) + 1);
                nb[2 * c + 1] = w.corner(id >> 2, (id & 3) + 3);
            }
            // Each corner's edge to its next corner: the other quad at v holding it, found
            // here once, where the corners round v are at hand.
            for (int32_t c = 0; c < k; ++c) {
                int32_t other = -1;
                for (int32_t e = 0; e < k; ++e)
                    if (e != c && (nb[2 * e] == nb[2 * c] || nb[2 * e + 1] == nb[2 * c]))
                        other = w.corners[static_cast<size_t>(w.start[static_cast<size_t>(v)] + e)] >> 2;
                w.next_to[static_cast<size_t>(w.corners[static_cast<size_t>(w.start[static_cast<size_t>(v)] + c)])] = other;
            }
            int32_t twice = 0;
            for (int32_t a = 0; a < 2 * k && s == GridLayoutStatus::ok; ++a) {
                int32_t seen = 0, earlier = 0;
                for (int32_t b = 0; b < 2 * k; ++b)
                    if (nb[b] == nb[a]) {
                        ++seen;
                        if (b < a) ++earlier;
                    }
                if (seen > 2) s = GridLayoutStatus::not_manifold;
                if (seen == 2 && earlier == 0) ++twice;
            }
            const int32_t open = (2 * k - twice) - k;  // 0: the fan closes round v
            if (s == GridLayoutStatus::ok) {
                if (open > 1) s = GridLayoutStatus::not_manifold;
                else if ((open == 0 && k != 4) || (open == 1 && k == 4)) s = GridLayoutStatus::pole;
            }
        }
        if (s != GridLayoutStatus::ok && (bad < 0 || before(in, v, bad))) {
            bad = v;
            worst = s;
            around = k;
        }
    }
    if (bad >= 0) return refuse(r, worst, bad, worst == GridLayoutStatus::pole ? around : 0);

    // The walk, from the first UV and its quad whose next corner is first.
    int32_t v0 = uvs[0];
    for (int32_t v : uvs)
        if (before(in, v, v0)) v0 = v;
    int32_t seed = -1, seed_k = 0;
    for (int32_t c = w.start[static_cast<size_t>(v0)]; c < w.start[static_cast<size_t>(v0) + 1]; ++c) {
        const int32_t id = w.corners[static_cast<size_t>(c)];
        if (seed < 0 || before(in, w.corner(id >> 2, (id & 3) + 1), w.corner(seed, seed_k + 1))) {
            seed = id >> 2;
            seed_k = id & 3;
        }
    }
    for (int32_t k = 0; k < 4; ++k) {  // (0,0), (1,0), (1,1), (0,1), computed: no table in memory
        const size_t v = static_cast<size_t>(w.corner(seed, seed_k + k));
        w.li[v] = k == 1 || k == 2 ? 1 : 0;
        w.lj[v] = k >= 2 ? 1 : 0;
        w.labelled[v] = 1;
    }
    w.walk.clear();
    w.walk.push_back(seed);
    w.order[static_cast<size_t>(seed)] = 0;
    for (double* s = sums; s < sums + 8; ++s) *s = 0;
    for (size_t head = 0; head < w.walk.size(); ++head) {
        const int32_t q = w.walk[head];
        int32_t k0 = 0;
        for (int32_t k = 1; k < 4; ++k)
            if (before(in, w.corner(q, k), w.corner(q, k0))) k0 = k;
        for (int32_t e = 0; e < 4; ++e) {
            const int32_t k = k0 + e;
            const int32_t a = w.corner(q, k), b = w.corner(q, k + 1);
            const int32_t ap = w.corner(q, k + 3), bp = w.corner(q, k + 2);
            const int32_t nq = w.next_to[4 * static_cast<size_t>(q) + static_cast<size_t>(k & 3)];
            if (nq >= 0 && w.order[static_cast<size_t>(nq)] < 0) {
                int32_t ka = 0;
                while (w.corner(nq, ka) != a) ++ka;
                const int32_t d = w.corner(nq, w.corner(nq, ka + 1) == b ? ka + 3 : ka + 1);
                const int32_t c = w.corner(nq, ka + 2);
                const size_t sa = static_cast<size_t>(a), sb = static_cast<size_t>(b);
                const int32_t want[2][3] = {
                    {d, 2 * w.li[sa] - w.li[static_cast<size_t>(ap)], 2 * w.lj[sa] - w.lj[static_cast<size_t>(ap)]},
                    {c, 2 * w.li[sb] - w.li[static_cast<size_t>(bp)], 2 * w.lj[sb] - w.lj[static_cast<size_t>(bp)]}};
                int32_t clash = -1, shifts = 0, di = 0, dj = 0, same_shift = 1;
                for (const auto& x : want) {
                    const size_t sx = static_cast<size_t>(x[0]);
                    if (!w.labelled[sx]) continue;
                    const int32_t ei = w.li[sx] - x[1], ej = w.lj[sx] - x[2];
                    if (shifts == 0) {
                        di = ei;
                        dj = ej;
                    } else if (ei != di || ej != dj) {
                        same_shift = 0;
                    }
                    ++shifts;
                    if ((ei != 0 || ej != 0) && clash < 0) clash = x[0];
                }
                if (clash >= 0)
                    return refuse(r, same_shift ? GridLayoutStatus::closed_round : GridLayoutStatus::twist, clash);
                for (const auto& x : want) {
                    const size_t sx = static_cast<size_t>(x[0]);
                    w.li[sx] = x[1];
                    w.lj[sx] = x[2];
                    w.labelled[sx] = 1;
                }
                w.order[static_cast<size_t>(nq)] = static_cast<int32_t>(w.walk.size());
                w.walk.push_back(nq);
            }
            if (nq >= 0 && w.order[static_cast<size_t>(nq)] < static_cast<int32_t>(head)) continue;  // counted there
            // Step 4's sums, each edge once, oriented towards the growing label.
            const size_t sa = static_cast<size_t>(a), sb = static_cast<size_t>(b);
            const int32_t gi = w.li[sb] - w.li[sa], gj = w.lj[sb] - w.lj[sa];
            const double sign = (gi + gj) > 0 ? 1.0 : -1.0;
            const double du = sign * (static_cast<double>(in[b].x) - static_cast<double>(in[a].x));
            const double dv = sign * (static_cast<double>(in[b].y) - static_cast<double>(in[a].y));
            const double len = sqrt(du * du + dv * dv);
            double* s = sums + (gi != 0 ? 0 : 4);
            s[0] += fabs(du) / len;
            s[1] += du / len;
            s[2] += dv / len;
            s[3] += 1;
        }
    }
    if (w.walk.size() < qs.size()) {
        bad = -1;
        for (int32_t q : qs)
            if (w.order[static_cast<size_t>(q)] < 0)
                for (int32_t k = 0; k < 4; ++k) {
                    const int32_t v = w.corner(q, k);
                    if (w.labelled[static_cast<size_t>(v)] && (bad < 0 || before(in, v, bad))) bad = v;
                }
        return refuse(r, GridLayoutStatus::not_manifold, bad);
    }
    return GridLayoutStatus::ok;
}

// Sorts the island's UVs into (j, i) order in w.sorted: by i, then stably by j.
inline void sort_by_lattice(Work& w, const Buf<int32_t>& uvs, int32_t columns, int32_t rows) {
    auto pass = [&w](const Buf<int32_t>& from, Buf<int32_t>& to, const Buf<int32_t>& key,
                     int32_t top) {
        w.counts.assign(static_cast<size_t>(top) + 2, 0);
        for (int32_t v : from) ++w.counts[static_cast<size_t>(key[static_cast<size_t>(v)]) + 1];
        for (size_t k = 1; k < w.counts.size(); ++k) w.counts[k] += w.counts[k - 1];
        to.resize(from.size());
        for (int32_t v : from) to[static_cast<size_t>(w.counts[static_cast<size_t>(key[static_cast<size_t>(v)])]++)] = v;
    };
    pass(uvs, w.scratch, w.li, columns);
    pass(w.scratch, w.sorted, w.lj, rows);
}

// Step 9: a grid laid again is kept as it is (see the opening comment).
inline bool already_laid(Work& w, const Buf<int32_t>& uvs, const arcuv_f2* in, int32_t pins) {
    if (pins >= 2) return false;  // placed from the pins and the 3D lengths alone: the same bits again
    if (w.orient == GridOrientation::island) {
        double largest = 0;
        for (size_t k = 0; k < uvs.size(); ++k) {
            const double u = fabs(static_cast<double>(in[uvs[k]].x)), t = fabs(static_cast<double>(in[uvs[k]].y));
            if (u > largest) largest = u;
            if (t > largest) largest = t;
        }
        const double within = 4 * static_cast<double>(FLT_EPSILON) * largest;
        for (int32_t v : uvs) {
            const double u = static_cast<double>(in[v].x), t = static_cast<double>(in[v].y);
            if (!(fabs(static_cast<double>(w.placed[static_cast<size_t>(v)].x) - u) <= within &&
                  fabs(static_cast<double>(w.placed[static_cast<size_t>(v)].y) - t) <= within))
                return false;
        }
        return true;
    }
    // Axes: every UV of a column on one u and of a row on one v, bit for bit...
    const size_t I = w.xs.size(), J = w.ys.size();
    w.col_count.assign(I, 0);
    w.row_count.assign(J, 0);
    w.col_sum.assign(I, 0);
    w.row_sum.assign(J, 0);
    for (int32_t v : uvs) {  // a single pin among them: the grid holds it on its lines
        const size_t i = static_cast<size_t>(w.li[static_cast<size_t>(v)]), j = static_cast<size_t>(w.lj[static_cast<size_t>(v)]);
        const double u = static_cast<double>(in[v].x), t = static_cast<double>(in[v].y);
        if (w.col_count[i] && !(w.col_sum[i] == u && signbit(w.col_sum[i]) == signbit(u))) return false;
        if (w.row_count[j] && !(w.row_sum[j] == t && signbit(w.row_sum[j]) == signbit(t))) return false;
        w.col_count[i] = w.row_count[j] = 1;
        w.col_sum[i] = u;
        w.row_sum[j] = t;
    }
    // ... and the lines where one scale s puts them: column i at U + s * (X_i - X), row j
    // at V + s * (Y_j - Y) (the means over the lines), fitted by least squares, each line
    // within 2 float32 steps of the largest coordinate magnitude of its direction.
    struct Lines {
        const Buf<int32_t>& held;  // the lines that hold a UV
        const Buf<double>& at;     // their coordinate
        const Buf<double>& grid;   // their place on the grid, X or Y
        double grid_mean = 0, at_mean = 0, largest = 0;
        void means() {
            double count = 0;
            for (size_t i = 0; i < held.size(); ++i)
                if (held[i]) {
                    grid_mean += grid[i];
                    at_mean += at[i];
                    count += 1;
                    const double a = at[i] < 0 ? -at[i] : at[i];
                    if (a > largest) largest = a;
                }
            grid_mean /= count;
            at_mean /= count;
        }
        void fit(double* num, double* den) const {
            for (size_t i = 0; i < held.size(); ++i)
                if (held[i]) {
                    *num += (at[i] - at_mean) * (grid[i] - grid_mean);
                    *den += (grid[i] - grid_mean) * (grid[i] - grid_mean);
                }
        }
        bool on(double scale) const {
            const double within = 2 * static_cast<double>(FLT_EPSILON) * largest;
            for (size_t i = 0; i < held.size(); ++i)
                if (held[i] && !(fabs(at[i] - (at_mean + scale * (grid[i] - grid_mean))) <= within)) return false;
            return true;
        }
    };
    Lines cols{w.col_count, w.col_sum, w.xs}, rows{w.row_count, w.row_sum, w.ys};
    cols.means();
    rows.means();
    double num = 0, den = 0;
    cols.fit(&num, &den);
    rows.fit(&num, &den);
    const double scale = num / den;
    return scale > 0 && cols.on(scale) && rows.on(scale);
}

// Steps 4 to 8 for one island.
inline GridLayoutStatus lay_island(Work& w, const Buf<int32_t>& uvs, const Buf<int32_t>& qs,
                                   GridIsland* r, arcuv_f2* out) {
    double sums[8];
    const GridLayoutStatus labelled = label(w, uvs, qs, r, sums);
    if (labelled != GridLayoutStatus::ok) return labelled;
    const arcuv_f2* in = w.in;

    // Step 4: which walk direction is the rows, and which way each runs.
    const bool rows_first = !(sums[4] / sums[7] > sums[0] / sums[3]);
    const double* row_sums = rows_first ? sums : sums + 4;
    const double* col_sums = rows_first ? sums + 4 : sums;
    const int32_t si = row_sums[1] < 0 ? -1 : 1, sj = col_sums[2] < 0 ? -1 : 1;
    int32_t min_i = INT32_MAX, min_j = INT32_MAX, max_i = INT32_MIN, max_j = INT32_MIN;
    for (int32_t v : uvs) {
        const size_t sv = static_cast<size_t>(v);
        const int32_t i = si * (rows_first ? w.li[sv] : w.lj[sv]), j = sj * (rows_first ? w.lj[sv] : w.li[sv]);
        w.li[sv] = i;
        w.lj[sv] = j;
        if (i < min_i) min_i = i;
        if (j < min_j) min_j = j;
        if (i > max_i) max_i = i;
        if (j > max_j) max_j = j;
    }
    for (int32_t v : uvs) {
        w.li[static_cast<size_t>(v)] -= min_i;
        w.lj[static_cast<size_t>(v)] -= min_j;
    }
    const int32_t I = max_i - min_i, J = max_j - min_j;
    sort_by_lattice(w, uvs, I, J);
    const Buf<int32_t>& sorted = w.sorted;
    for (size_t k = 1; k < sorted.size(); ++k) {
        const size_t a = static_cast<size_t>(sorted[k - 1]), b = static_cast<size_t>(sorted[k]);
        if (w.li[a] == w.li[b] && w.lj[a] == w.lj[b]) return refuse(r, GridLayoutStatus::closed_round, sorted[k]);
    }

    // Step 5: each quad is the cell at its lower-left corner.
    for (int32_t q : qs) {
        int32_t low = w.corner(q, 0);
        for (int32_t k = 1; k < 4; ++k) {
            const int32_t v = w.corner(q, k);
            if (w.li[static_cast<size_t>(v)] + w.lj[static_cast<size_t>(v)] <
                w.li[static_cast<size_t>(low)] + w.lj[static_cast<size_t>(low)])
                low = v;
        }
        w.cell[static_cast<size_t>(low)] = q;
    }
    const double count = static_cast<double>(uvs.size());
    double su = 0, sv = 0;
    for (int32_t v : sorted) {
        su += static_cast<double>(in[v].x);
        sv += static_cast<double>(in[v].y);
    }
    const double cu = su / count, cv = sv / count;

    // Steps 5 and 6: area and the 3D lengths that cross each column and row.
    w.col_sum.assign(static_cast<size_t>(I), 0);
    w.row_sum.assign(static_cast<size_t>(J), 0);
    w.col_count.assign(static_cast<size_t>(I), 0);
    w.row_count.assign(static_cast<size_t>(J), 0);
    double area = 0, ru = 0, rv = 0;
    for (int32_t v : sorted) {
        const int32_t q = w.cell[static_cast<size_t>(v)];
        if (q < 0) continue;
        const arcuv_f2 &p0 = in[w.corner(q, 0)], &p1 = in[w.corner(q, 1)], &p2 = in[w.corner(q, 2)],
                       &p3 = in[w.corner(q, 3)];
        const double d1u = static_cast<double>(p2.x) - static_cast<double>(p0.x);
        const double d1v = static_cast<double>(p2.y) - static_cast<double>(p0.y);
        const double d2u = static_cast<double>(p3.x) - static_cast<double>(p1.x);
        const double d2v = static_cast<double>(p3.y) - static_cast<double>(p1.y);
        area += fabs(d1u * d2v - d1v * d2u) * 0.5;
        // The cell's corners by place: lower-left v, lower-right, upper-right, upper-left.
        int32_t at[4] = {v, v, v, v};
        const size_t sv0 = static_cast<size_t>(v);
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t x = w.corner(q, k);
            const int32_t di = w.li[static_cast<size_t>(x)] - w.li[sv0], dj = w.lj[static_cast<size_t>(x)] - w.lj[sv0];
            at[di + dj == 2 ? 2 : di == 1 ? 1 : dj == 1 ? 3 : 0] = x;
        }
        const bool top = w.cell[static_cast<size_t>(at[3])] < 0, right = w.cell[static_cast<size_t>(at[1])] < 0;
        add_direction(in, at[0], at[1], &ru, &rv);
        if (top) add_direction(in, at[3], at[2], &ru, &rv);
        if (!w.pos && !w.cpos) continue;
        const size_t i = static_cast<size_t>(w.li[sv0]), j = static_cast<size_t>(w.lj[sv0]);
        w.col_sum[i] += edge_length(w, q, at[0], at[1]);
        ++w.col_count[i];
        if (top) {
            w.col_sum[i] += edge_length(w, q, at[3], at[2]);
            ++w.col_count[i];
        }
        w.row_sum[j] += edge_length(w, q, at[0], at[3]);
        ++w.row_count[j];
        if (right) {
            w.row_sum[j] += edge_length(w, q, at[1], at[2]);
            ++w.row_count[j];
        }
    }
    if (!(area > 0)) return refuse(r, GridLayoutStatus::no_area, -1);
    w.cols.assign(static_cast<size_t>(I), 1.0);
    w.rows.assign(static_cast<size_t>(J), 1.0);
    if (w.pos || w.cpos) {
        double total = 0;
        for (size_t i = 0; i < w.cols.size(); ++i) {
            w.cols[i] = w.col_sum[i] / static_cast<double>(w.col_count[i]);
            total += w.cols[i];
        }
        for (size_t j = 0; j < w.rows.size(); ++j) {
            w.rows[j] = w.row_sum[j] / static_cast<double>(w.row_count[j]);
            total += w.rows[j];
        }
        if (total > 0) {
            const double ratio = static_cast<double>(I + J) / total;
            for (double& x : w.cols) x = 1 + (x * ratio - 1) * w.weight;
            for (double& y : w.rows) y = 1 + (y * ratio - 1) * w.weight;
        } else {
            w.cols.assign(w.cols.size(), 1.0);
            w.rows.assign(w.rows.size(), 1.0);
        }
    }
    w.xs.assign(static_cast<size_t>(I) + 1, 0);
    w.ys.assign(static_cast<size_t>(J) + 1, 0);
    for (size_t i = 0; i < w.cols.size(); ++i) w.xs[i + 1] = w.xs[i] + w.cols[i];
    for (size_t j = 0; j < w.rows.size(); ++j) w.ys[j + 1] = w.ys[j] + w.rows[j];
    double grid = 0;
    for (int32_t v : sorted)
        if (w.cell[static_cast<size_t>(v)] >= 0)
            grid += w.cols[static_cast<size_t>(w.li[static_cast<size_t>(v)])] *
                    w.rows[static_cast<size_t>(w.lj[static_cast<size_t>(v)])];
    if (!(grid > 0)) return refuse(r, GridLayoutStatus::no_area, -1);
    auto X = [&w](int32_t v) { return w.xs[static_cast<size_t>(w.li[static_cast<size_t>(v)])]; };
    auto Y = [&w](int32_t v) { return w.ys[static_cast<size_t>(w.lj[static_cast<size_t>(v)])]; };

    // Step 7: the frame, the anchor and the scale.
    double c = 1, s = 0;
    if (w.orient == GridOrientation::island) {
        const double len = sqrt(ru * ru + rv * rv);
        if (len > 0) {
            c = ru / len;
            s = rv / len;
        }
    }
    int32_t pins = 0, pin = -1;
    double pu = 0, pv = 0, px = 0, py = 0;
    for (int32_t v : sorted)
        if (w.pinned && w.pinned[v]) {
            if (pin < 0) pin = v;
            ++pins;
            pu += static_cast<double>(in[v].x);
            pv += static_cast<double>(in[v].y);
            px += X(v);
            py += Y(v);
        }
    r->pins = pins;
    r->columns = I;
    r->rows = J;
    if (pins == static_cast<int32_t>(uvs.size())) {
        for (int32_t v : uvs) out[v] = in[v];
        return GridLayoutStatus::ok;
    }
    double au, av, lx, ly, scale;
    if (pins == 0) {
        double gx = 0, gy = 0;
        for (int32_t v : sorted) {
            gx += X(v);
            gy += Y(v);
        }
        au = cu;
        av = cv;
        lx = gx / count;
        ly = gy / count;
        scale = sqrt(area / grid);
    } else if (pins == 1) {
        au = static_cast<double>(in[pin].x);
        av = static_cast<double>(in[pin].y);
        lx = X(pin);
        ly = Y(pin);
        scale = sqrt(area / grid);
    } else {
        const double k = static_cast<double>(pins);
        au = pu / k;
        av = pv / k;
        lx = px / k;
        ly = py / k;
        double num = 0, den = 0;
        for (int32_t v : sorted)
            if (w.pinned[v]) {
                const double dX = X(v) - lx, dY = Y(v) - ly;
                const double du = static_cast<double>(in[v].x) - au, dv = static_cast<double>(in[v].y) - av;
                num += (c * dX - s * dY) * du + (s * dX + c * dY) * dv;
                den += dX * dX + dY * dY;
            }
        scale = num / den;
        if (!(scale > 0 && isfinite(scale))) return refuse(r, GridLayoutStatus::pins_disagree, pin);
    }

    // Step 8: the placement, into placed[] first so that a refusal writes nothing.
    if (w.orient == GridOrientation::axes) {
        w.cols.resize(w.xs.size());
        w.rows.resize(w.ys.size());
        for (size_t i = 0; i < w.xs.size(); ++i)
            w.cols[i] = static_cast<double>(static_cast<float>(au + scale * (w.xs[i] - lx)));
        for (size_t j = 0; j < w.ys.size(); ++j)
            w.rows[j] = static_cast<double>(static_cast<float>(av + scale * (w.ys[j] - ly)));
    }
    for (int32_t v : uvs) {
        arcuv_f2& p = w.placed[static_cast<size_t>(v)];
        if (w.pinned && w.pinned[v]) {
            p = in[v];
            continue;
        }
        if (w.orient == GridOrientation::axes) {
            p.x = static_cast<float>(w.cols[static_cast<size_t>(w.li[static_cast<size_t>(v)])]);
            p.y = static_cast<float>(w.rows[static_cast<size_t>(w.lj[static_cast<size_t>(v)])]);
        } else {
            const double dX = X(v) - lx, dY = Y(v) - ly;
            p.x = static_cast<float>(au + scale * (c * dX - s * dY));
            p.y = static_cast<float>(av + scale * (s * dX + c * dY));
        }
        if (!finite2(p)) return refuse(r, GridLayoutStatus::not_finite, v);
    }
    if (already_laid(w, uvs, in, pins)) {
        for (int32_t v : uvs) out[v] = in[v];
        return GridLayoutStatus::ok;
    }
    // Step 9's check: every cell faces the way the island as a whole faced, and keeps an
    // area. A cell facing the other way would be a face mirrored (the grid bent over by
    // pins, or laid against the island's own turn); one of no area lies on a column or row
    // of no 3D length. A cell folded over in the input is laid facing the island's way.
    double turn = 0;
    for (int32_t v : sorted) {
        const int32_t q = w.cell[static_cast<size_t>(v)];
        if (q >= 0) turn += quad_cross(in[w.corner(q, 0)], in[w.corner(q, 1)], in[w.corner(q, 2)], in[w.corner(q, 3)]);
    }
    for (int32_t v : sorted) {
        const int32_t q = w.cell[static_cast<size_t>(v)];
        if (q < 0) continue;
        const int32_t c0 = w.corner(q, 0), c1 = w.corner(q, 1), c2 = w.corner(q, 2), c3 = w.corner(q, 3);
        const double now = quad_cross(w.placed[static_cast<size_t>(c0)], w.placed[static_cast<size_t>(c1)],
                                      w.placed[static_cast<size_t>(c2)], w.placed[static_cast<size_t>(c3)]);
        if (now == 0) return refuse(r, GridLayoutStatus::no_area, v);
        // An island folded exactly in half has no way of its own: each cell keeps its own.
        const double way = turn != 0 ? turn : quad_cross(in[c0], in[c1], in[c2], in[c3]);
        if (way != 0 && (now > 0) != (way > 0))  // pinned UVs holding it over, or the lattice itself
            return refuse(r, pins ? GridLayoutStatus::pins_disagree : GridLayoutStatus::twist, v);
    }
    for (int32_t v : uvs) out[v] = w.placed[static_cast<size_t>(v)];
    return GridLayoutStatus::ok;
}

}  // namespace grid_detail

namespace grid_detail {

// Lays the work arrays out from base (measuring only, when base is null): returns the
// bytes they take, or 0 when they would not fit a size_t.
inline size_t carve(Work& w, char* base, size_t n, size_t m) {
    uint64_t at = 0;
    bool fits = true;
    auto take = [&](auto& buf, uint64_t count) {
        using T = typename std::remove_reference_t<decltype(buf)>::value_type;
        at = (at + 7) & ~uint64_t(7);
        if (count > (UINT64_MAX - at) / sizeof(T)) fits = false;
        if (base && fits) buf.p = reinterpret_cast<T*>(base + at);
        buf.n = 0;
        buf.cap = static_cast<size_t>(count);
        if (fits) at += count * sizeof(T);
    };
    const uint64_t un = n, um = m;
    take(w.start, un + 1);
    take(w.corners, 4 * um);
    take(w.next_to, 4 * um);
    take(w.li, un);
    take(w.lj, un);
    take(w.labelled, un);
    take(w.order, um);
    take(w.cell, un);
    take(w.sorted, un);
    take(w.scratch, un);
    take(w.walk, um);
    take(w.counts, un + 2);
    take(w.cols, un + 1);
    take(w.rows, un + 1);
    take(w.col_sum, un + 1);
    take(w.row_sum, un + 1);
    take(w.xs, un + 1);
    take(w.ys, un + 1);
    take(w.col_count, un + 1);
    take(w.row_count, un + 1);
    take(w.placed, un);
    take(w.stack_next, um);
    take(w.stacked, um);
    take(w.lens, um);
    take(w.seen, un);
    take(w.quad_seen, um);
    take(w.uvs, un);
    take(w.qs, um);
    if (!fits || at > SIZE_MAX) return 0;
    return static_cast<size_t>(at);
}

}  // namespace grid_detail

// The bytes of work memory layout_on_grid needs for n UVs and m quads (to be 8-byte
// aligned); 0 when that would not fit a size_t.
inline size_t grid_work_bytes(int32_t n, int32_t m) {
    grid_detail::Work w;
    return grid_detail::carve(w, nullptr, n > 0 ? static_cast<size_t>(n) : 0, m > 0 ? static_cast<size_t>(m) : 0);
}

// Lays each island of quads[0 .. 4m-1] (four UV indices a quad, in order around it) on a
// grid: writes out[v] for every UV v of every island laid; leaves every other element of
// out as it was. in and out may be the same array (otherwise they must not overlap).
// positions: n 3D points or null (even spacing); weight in [0, 1]; pinned: n bytes,
// non-zero for a pinned UV, or null. work: grid_work_bytes(n, m) bytes, 8-byte aligned,
// which the call uses as it likes. islands[0 .. capacity-1], unless null, receive the
// outcomes of the first islands (in the order of their lowest UV index), and counts,
// unless null, the numbers of all. island_of[0 .. n-1], unless null, receives per UV the
// index of its island in that order, or -1 for a UV in no quad (left as it was when the
// call itself is refused), so that a host finds each island's UVs without a search of
// its own. corner_positions, unless null, are the 3D positions of quads' corners (4m, in
// the order of quads), used in place of positions. Returns ok when every island was
// laid; otherwise the call's refusal (nothing written), or the first refused island's
// status (the others laid). It allocates nothing and calls no C library.
inline GridLayoutStatus layout_on_grid(int32_t n, const arcuv_f2* in, arcuv_f2* out, int32_t m, const int32_t* quads,
                                       const arcuv_f3* positions, float weight, GridOrientation orient,
                                       const uint8_t* pinned, void* work, GridIsland* islands, int32_t capacity,
                                       GridCounts* counts, int32_t* island_of = nullptr,
                                       const arcuv_f3* corner_positions = nullptr) {
    using namespace grid_detail;
    GridCounts local;
    GridCounts& result = counts ? *counts : local;
    result = GridCounts();
    if (orient != GridOrientation::axes && orient != GridOrientation::island) return GridLayoutStatus::bad_orientation;
    if (!(weight >= 0 && weight <= 1)) return GridLayoutStatus::bad_weight;
    if (m < 1) return GridLayoutStatus::no_quads;
    for (int32_t q = 0; q < m; ++q) {
        const int32_t* c = quads + 4 * static_cast<int64_t>(q);
        bool fine = true;
        for (int32_t k = 0; k < 4; ++k)
            if (c[k] < 0 || c[k] >= n) fine = false;
        if (!fine) {
            result.bad_quad = q;
            return GridLayoutStatus::bad_quad;
        }
    }
    Work w;
    const size_t un = static_cast<size_t>(n), corners = 4 * static_cast<size_t>(m);
    carve(w, static_cast<char*>(work), un, static_cast<size_t>(m));
    w.n = n;
    w.m = m;
    w.in = in;
    w.quads = quads;
    w.pos = positions;
    w.cpos = corner_positions;
    w.pinned = pinned;
    w.weight = static_cast<double>(weight);
    w.orient = orient;
    w.placed.n = w.placed.cap;  // by UV; each island writes its own before reading them
    find_stacks(w);
    // The corners at each UV, of the cells alone: a quad stacked on another's cell is
    // laid with it.
    w.start.assign(un + 1, 0);
    for (size_t c = 0; c < corners; ++c)
        if (!w.stacked[c >> 2]) ++w.start[static_cast<size_t>(quads[c]) + 1];
    for (size_t v = 0; v < un; ++v) w.start[v + 1] += w.start[v];
    w.corners.resize(static_cast<size_t>(w.start[un]));
    {
        Buf<int32_t>& fill = w.sorted;  // free until the first island
        fill.resize(un);
        for (size_t v = 0; v < un; ++v) fill[v] = w.start[v];
        for (size_t c = 0; c < corners; ++c)
            if (!w.stacked[c >> 2])
                w.corners[static_cast<size_t>(fill[static_cast<size_t>(quads[c])]++)] = static_cast<int32_t>(c);
    }
    w.li.assign(un, 0);
    w.lj.assign(un, 0);
    w.labelled.assign(un, 0);
    w.order.assign(static_cast<size_t>(m), -1);
    w.cell.assign(un, -1);
    w.next_to.assign(corners, -1);

    // The islands, in the order of their lowest UV index: quads joined through shared UVs.
    Buf<uint8_t>& seen = w.seen;
    Buf<uint8_t>& quad_seen = w.quad_seen;
    seen.assign(un, 0);
    quad_seen.assign(static_cast<size_t>(m), 0);
    Buf<int32_t>& uvs = w.uvs;
    Buf<int32_t>& qs = w.qs;
    if (island_of)
        for (size_t v = 0; v < un; ++v) island_of[v] = -1;
    GridLayoutStatus first_refusal = GridLayoutStatus::ok;
    for (int32_t v0 = 0; v0 < n; ++v0) {
        if (seen[static_cast<size_t>(v0)] || w.start[static_cast<size_t>(v0)] == w.start[static_cast<size_t>(v0) + 1])
            continue;
        uvs.clear();
        qs.clear();
        uvs.push_back(v0);
        seen[static_cast<size_t>(v0)] = 1;
        for (size_t head = 0; head < uvs.size(); ++head) {
            const size_t v = static_cast<size_t>(uvs[head]);
            for (int32_t c = w.start[v]; c < w.start[v + 1]; ++c) {
                const int32_t q = w.corners[static_cast<size_t>(c)] >> 2;
                if (quad_seen[static_cast<size_t>(q)]) continue;
                quad_seen[static_cast<size_t>(q)] = 1;
                qs.push_back(q);
                for (int32_t k = 0; k < 4; ++k) {
                    const int32_t x = w.corner(q, k);
                    if (!seen[static_cast<size_t>(x)]) {
                        seen[static_cast<size_t>(x)] = 1;
                        uvs.push_back(x);
                    }
                }
            }
        }
        if (island_of)
            for (int32_t v : uvs) island_of[static_cast<size_t>(v)] = result.islands;
        GridIsland island;
        island.first = v0;
        island.uvs = static_cast<int32_t>(uvs.size());
        for (int32_t q : qs)
            for (int32_t f = q; f >= 0; f = w.stack_next[static_cast<size_t>(f)]) ++island.quads;
        const GridLayoutStatus s = lay_island(w, uvs, qs, &island, out);
        if (s == GridLayoutStatus::ok) {
            ++result.laid;
        } else {
            ++result.refused;
            if (first_refusal == GridLayoutStatus::ok) first_refusal = s;
        }
        if (islands && result.islands < capacity) islands[result.islands] = island;
        ++result.islands;
    }
    return first_refusal;
}

// The same, finding the work memory itself (std::vector; a host without the C++ runtime
// calls the form above): how, unless null, receives every island's outcome.
inline GridLayoutStatus layout_on_grid(int32_t n, const arcuv_f2* in, arcuv_f2* out, int32_t m, const int32_t* quads,
                                       const arcuv_f3* positions = nullptr, float weight = 0,
                                       GridOrientation orient = GridOrientation::axes,
                                       const uint8_t* pinned = nullptr, GridLayout* how = nullptr) {
    const size_t bytes = grid_work_bytes(n, m);
    std::vector<uint64_t> work(bytes / 8 + 1);
    std::vector<GridIsland> islands(how && m > 0 ? static_cast<size_t>(m) : 0);
    GridCounts counts;
    const GridLayoutStatus s = layout_on_grid(n, in, out, m, quads, positions, weight, orient, pinned, work.data(),
                                              islands.data(), static_cast<int32_t>(islands.size()), &counts);
    if (how) {
        how->bad_quad = counts.bad_quad;
        how->laid = counts.laid;
        how->refused = counts.refused;
        islands.resize(static_cast<size_t>(counts.islands));
        how->islands = std::move(islands);
    }
    return s;
}

}  // namespace arcuv

#endif  // ARCUV_GRID_LAYOUT_HPP
