// arcuv_follow.hpp: lay a region's free UVs out again to follow its 3D shape, round the
// UVs it holds (header-only, for C++ hosts; needs arcuv.h). Compile it as the library is
// compiled: -ffp-contract=off, no -ffast-math, SSE2 arithmetic on i386.
//
//     arcuv::FollowResult how;
//     if (arcuv::follow_region(n, uvs, out, positions, faces, face_start, corners, held, &how)
//         != arcuv::FollowStatus::ok) ... describe(how.status), how.face, how.uv ...
//
// The input is n UVs with their n 3D positions, the faces as lists of corners (face f is
// corners[face_start[f] .. face_start[f+1]-1], UV indices in order round it, any polygon
// of 3 or more), and a byte per UV, non-zero for a held UV. The held UVs are what the
// host keeps: a laid chain or grid, the artist's pins, the region's border. Every other
// UV of a face (a free UV) is laid out again; held UVs keep their bits, and a UV in no
// face is not written.
//
// The method, and why. The free UVs are the map of least conformal (angle) distortion
// the held UVs allow, over the region's 3D triangulation: the minimum of the conformal
// energy, the Dirichlet energy with the cotangent weights of the 3D triangles less the
// map's signed UV area. Where the held UVs are the whole border the area is fixed, and
// the map is the discrete harmonic one (each free UV the weighted mean of its
// neighbours); where the border is free (an island's own border, reached by the region)
// the area term keeps it from shrinking onto what is held, as a least-squares conformal
// map does. A region that unrolls flat (a cylinder, a cone, a bent strip) comes out as it
// unrolls, held at its border or at two UVs of it, and a curved one (a sphere cap) bends
// its angles least. Unlike an as-rigid-as-possible solve it is one linear system, solved
// once, with no local rotations to fit and iterate, and no angle to take (an angle would
// need the C library's trigonometry, which differs in the last place between binaries). A cotangent weight can be negative (an edge opposite two angles
// summing past 180 degrees), and a negative weight can fold the map, so each weight is
// held at kFollowMinWeight at least. With every weight positive each free UV is a convex
// combination of its neighbours (kFollowMinWeight is small enough not to pull a free border
// in: each clamped edge adds that weight times its length squared to the energy), and
// Tutte's theorem as Floater extended it applies:
// when the held UVs are exactly the border of a region that is a topological disc and
// run round a convex polygon in order, no triangle of the map flips. Nothing is
// guaranteed otherwise (a held chain inside, a concave held border, a hole, held UVs out
// of order), so the result is checked, and refused where a face flips or folds (step 6).
//
// The arithmetic uses only +, -, *, / and sqrt in double, each rounded as IEEE 754 fixes,
// every sum in an order fixed by the input's numbering, and rounds to float32 once per
// coordinate: every binary and every host that compiles this header gets the same bits,
// which tests/follow_cases.txt holds them to. The order of the UVs, the faces and their
// corners is the order of the sums, so renumbering may change the last bits.
//
// 1. The call is refused, writing nothing, for no faces or no UVs (no_faces); for
//    positions null (no_positions); for a face whose start runs backwards, with fewer than
//    3 corners, a corner outside [0, n) or one UV twice (bad_face, at the first such
//    face); for more UVs and faces than 2^31 - 1 or more corners than (2^31 - 1) / 6
//    (too_large); for a UV of a face, or its 3D position, not finite (not_finite, at the
//    lowest such UV).
// 2. The triangles, from each face's 3D positions (widened to double): a triangle is
//    itself; a quad is split along its shorter 3D diagonal (|p2 - p0|^2 against
//    |p3 - p1|^2, each (dx*dx + dy*dy) + dz*dz; 0-2 on a tie) into (0,1,2),(0,2,3) or
//    (1,2,3),(1,3,0); a face of k >= 5 corners is fanned round an added centre point
//    whose 3D position is the mean of its corners' (summed in corner order, / k) into
//    (c_i, c_i+1, centre), i = 0 .. k-1. The centre is free; it is solved for with the
//    UVs and never written. (A fan from a corner would make slivers of a cylinder's cap,
//    whose cotangents are what fold a map.)
// 3. The weights. For a triangle (a, b, c), with e_ab = p_b - p_a and so on, in double:
//    L = |e_ab x e_ac| = sqrt((x*x + y*y) + z*z) of the cross product; refused
//    (flat_face, at the face) unless L > 0 and finite. cot_a = (e_ab . e_ac) / L,
//    cot_b = (e_ba . e_bc) / L, cot_c = (e_ca . e_cb) / L, each dot ((x*x' + y*y') + z*z'),
//    each times 0.5: edge bc gets cot_a, edge ca cot_b, edge ab cot_c, summed per edge
//    over its triangles in the order of the faces (and of a face's triangles as listed
//    above), then w = max(w, kFollowMinWeight). Beside each weight, the edge's share of
//    the signed area: k_ab = 1/2 for each triangle edge a -> b in the triangle's order and
//    -1/2 for b -> a, summed alike (so 0 inside a region whose faces agree in order, and
//    +-1/2 on its border). (The weights are finite: a dot of float32
//    differences is below 2^260, and a non-zero L above 2^-300.)
// 4. The system. The centre (cu, cv) is the mean of the held UVs (in UV order, widened
//    to double); every coordinate below is taken from it, so that a region far from the
//    origin loses no bits. The unknowns are the free UVs in index order, then the face
//    centres in face order. Each part of the region (joined by shared edges) must hold
//    two UVs or more, refused (no_held, at the lowest UV of the first part that does not)
//    otherwise: one held UV leaves the map free to turn and scale about it. s = -1 for a
//    part whose faces' summed signed UV area (as given) is negative, a mirrored part,
//    else 1. For unknown i, with e its edges to j in the order they were first met in
//    step 3: D_i = the sum of w_e; b_i = the sum over held j of
//    (w_e * Ju + s k_e * Jv, w_e * Jv - s k_e * Ju), J = held UV - centre; and A x = b
//    with (A x)_i = D_i * x_i - the sum over free j of
//    (w_e * x_j.u + s k_e * x_j.v, w_e * x_j.v - s k_e * x_j.u): the gradient of the
//    conformal energy, symmetric, and positive definite with two UVs held in each part.
// 5. The solve: conjugate gradients preconditioned by D, over u and v together (the area
//    couples them), from the free UVs as given (a centre from the mean of its corners'
//    UVs), all in double:
//      r = b - A x; z = r / D; p = z; rz = r . z; bb = b . b
//      until r . r <= (kFollowTolerance^2 * bb), or at once with x = 0 when bb = 0:
//        q = A p; alpha = rz / (p . q); x += alpha p; r -= alpha q; z = r / D;
//        rz' = r . z; p = z + (rz' / rz) p; rz = rz'
//    every dot product a sum over the unknowns in order of u * u' + v * v'. The stopping
//    test is on values computed alike everywhere, so every binary takes the same steps. The steps are bounded: at most
//    kFollowBaseSteps + kFollowStepsPerRoot * ceil(sqrt(unknowns)), refused
//    (not_converged) beyond, or when r . r is no longer finite. Each step is linear in the
//    faces' corners. The steps taken grow with the region's width in edges from its held
//    UVs: about the square root of the unknowns for a compact region held at its border,
//    a few dozen for a ring a few faces wide round a laid grid, whatever its length. So a
//    call costs its size times that width, and with a good start (the UVs a host laid
//    before) fewer steps. A free UV is then float(cu + x), each coordinate rounded once;
//    refused (not_finite) if that overflows.
// 6. The check, on the float32 UVs that would be written (held and placed), in double:
//    each part of the region joined by shared edges has the orientation of the sign of
//    its faces' summed signed area (a face's twice signed area the sum over its corners
//    k = 1 .. K-2 of (u_k - u_0) * (v_k+1 - v_0) - (u_k+1 - u_0) * (v_k - v_0)). A face
//    flips (flipped) when its signed area is zero or of the other sign; it folds (folded)
//    when two of its edges that share no corner touch or cross (decided exactly: the turn
//    of three float32 points is exact in double), or when it is a quad with a corner
//    reflex in UV (its turn against the orientation) that is not reflex in 3D (that
//    corner's turn (p_k - p_k-1) x (p_k+1 - p_k) against the quad's normal, the sum over
//    its corners of (p_k - p_0) x (p_k+1 - p_0)). The lowest face that flips or folds
//    refuses the call, naming it (flipped before folded for one face). Overlap between
//    faces that share no edge, and with UVs outside the region, is not looked for here.
// 5b. A region laid again keeps its bits: when every free UV would land within
//    kFollowKeepSteps float32 steps of the largest coordinate magnitude of the region's
//    UVs of where it is, the UVs as given are what is checked and written.
// Refusals are checked in the order of the steps, so every host gives the same one, and
// nothing is written unless the call is done: then out[v] for every UV of a face (its
// UV as given, for a held one).
#ifndef ARCUV_FOLLOW_HPP
#define ARCUV_FOLLOW_HPP

#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <type_traits>
#include <vector>

#include "arcuv.h"

namespace arcuv {

// The values are fixed: a host's binding returns them as numbers and holds its own copy
// of the list to these.
enum class FollowStatus : int32_t {
    ok = 0,
    no_faces = 1,       // fewer than one face, or no UVs
    no_positions = 2,   // no 3D positions to follow
    bad_face = 3,       // a face with fewer than 3 corners, a corner outside the UVs, or one UV twice
    not_finite = 4,     // a UV or 3D position of a face (or a placed UV) is nan or infinite
    flat_face = 5,      // a face (or a triangle of it) has no area in 3D
    no_held = 6,        // a part of the region holds fewer than two UVs: nothing fixes where it goes
    not_converged = 7,  // the solve did not settle within its bound of steps
    flipped = 8,        // a face would come out with its signed UV area against the region's
    folded = 9,         // a face would come out folded: its edges cross, or a quad turns a corner in
    too_large = 10,     // more UVs and faces, or corners, than 32-bit indices of the work arrays hold
};

// The least weight an edge is given: positive weights make each free UV a convex
// combination of its neighbours. Cotangent weights have no unit, so one bound serves any
// scale.
constexpr double kFollowMinWeight = 1e-6;
// The solve stops when the residual is this small beside the held UVs' pull (step 5).
constexpr double kFollowTolerance = 1e-10;
// A result this many float32 steps (of the region's largest coordinate) from the input, or
// nearer, is the input: the layout is a fixed point of its own result.
constexpr double kFollowKeepSteps = 4;
// The bound of steps: kFollowBaseSteps + kFollowStepsPerRoot * ceil(sqrt(unknowns)).
constexpr int32_t kFollowBaseSteps = 200;
constexpr int32_t kFollowStepsPerRoot = 40;

inline const char* describe(FollowStatus s) {
    switch (s) {
    case FollowStatus::ok: return "ok";
    case FollowStatus::no_faces: return "following the 3D shape needs at least one face";
    case FollowStatus::no_positions: return "following the 3D shape needs the UVs' 3D positions";
    case FollowStatus::bad_face:
        return "a face has fewer than 3 corners, a corner that is not the index of a UV, or one UV twice";
    case FollowStatus::not_finite: return "the region has a UV or a 3D position that is not finite (nan or inf)";
    case FollowStatus::flat_face: return "a face has no area in 3D, so it gives no shape to follow";
    case FollowStatus::no_held:
        return "a part of the region holds fewer than two UVs, so nothing fixes where it goes: hold two";
    case FollowStatus::not_converged: return "the re-flattening did not settle within its bound of steps";
    case FollowStatus::flipped: return "re-flattening would flip a face: hold more UVs or grow the region";
    case FollowStatus::folded: return "re-flattening would fold a face: hold more UVs or grow the region";
    case FollowStatus::too_large: return "the region is too large for one call";
    }
    return "unknown";
}

// What a call did: the status, the face or UV it was refused at (-1 when none), the
// unknowns solved for and the steps taken (the more of u's and v's).
struct FollowResult {
    FollowStatus status = FollowStatus::ok;
    int32_t face = -1;
    int32_t uv = -1;
    int32_t unknowns = 0;
    int32_t steps = 0;
};

namespace follow_detail {

// An array in the caller's work memory (follow_work_bytes): the solve allocates nothing
// and calls no C library, so a host with neither (arcuvbatch.wasm) compiles it as it
// stands.
template <class T>
struct Buf {
    using value_type = T;
    T* p = nullptr;
    T& operator[](size_t k) { return p[k]; }
    const T& operator[](size_t k) const { return p[k]; }
};

struct D2 {
    double u, v;
};
struct D3 {
    double x, y, z;
};

// Vertices are the UVs 0 .. n-1, then the face centres n ...
struct Work {
    Buf<int32_t> tris;       // 3 vertices a triangle
    Buf<int32_t> tri_face;   // the face of each triangle
    Buf<D3> centre_pos;      // a centre's 3D position
    Buf<int32_t> row_start;  // per vertex, its entries
    Buf<int32_t> col;        // an entry's neighbour
    Buf<double> w;           // an entry's weight
    Buf<double> k;           // an entry's share of the signed area, k[v][j] = -k[j][v]
    Buf<int32_t> fill;       // a cursor per vertex, then the merge's entry per neighbour
    Buf<int32_t> stamp;      // the face, then the row, that last saw a vertex
    Buf<int32_t> unknown;    // a vertex's unknown, or -1
    Buf<int32_t> vertex_of;  // an unknown's vertex
    Buf<int32_t> queue;      // the search for the region's parts
    Buf<int32_t> part;       // a vertex's part of the region, or -1
    Buf<double> diag, part_area;
    Buf<D2> b, x, r, z, p, q;
    Buf<arcuv_f2> placed;    // per UV, what would be written
};

// Lays the work arrays out from base (measuring only, when base is null): returns the
// bytes they take, or 0 when they would not fit a size_t.
inline size_t carve(Work& w, char* base, size_t n, size_t faces, size_t corners) {
    uint64_t at = 0;
    bool fits = true;
    auto take = [&](auto& buf, uint64_t count) {
        using T = typename std::remove_reference_t<decltype(buf)>::value_type;
        at = (at + 7) & ~uint64_t(7);
        if (count > (UINT64_MAX / 2 - at) / sizeof(T)) fits = false;
        if (base && fits) buf.p = reinterpret_cast<T*>(base + at);
        if (fits) at += count * sizeof(T);
    };
    // A face of k corners makes at most k triangles and one centre; a triangle gives six
    // entries, two at each corner.
    const uint64_t v = uint64_t(n) + faces, t = corners;
    take(w.tris, 3 * t);
    take(w.tri_face, t);
    take(w.centre_pos, faces);
    take(w.row_start, v + 1);
    take(w.col, 6 * t);
    take(w.w, 6 * t);
    take(w.k, 6 * t);
    take(w.fill, v);
    take(w.stamp, v);
    take(w.unknown, v);
    take(w.vertex_of, v);
    take(w.queue, v);
    take(w.part, v);
    take(w.diag, v);
    take(w.part_area, v);
    take(w.b, v);
    take(w.x, v);
    take(w.r, v);
    take(w.z, v);
    take(w.p, v);
    take(w.q, v);
    take(w.placed, n);
    if (!fits || at > SIZE_MAX) return 0;
    return static_cast<size_t>(at);
}

inline bool finite3(const arcuv_f3& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }
inline D3 widen(const arcuv_f3& p) { return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)}; }
inline D3 sub(const D3& a, const D3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(const D3& a, const D3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline D3 cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The sign of the turn a -> b -> c in UV: exact for float32 points, whose differences and
// their products are exact in double, and one rounding keeps a sign.
inline int turn(const arcuv_f2& a, const arcuv_f2& b, const arcuv_f2& c) {
    const double x1 = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double y1 = static_cast<double>(b.y) - static_cast<double>(a.y);
    const double x2 = static_cast<double>(c.x) - static_cast<double>(a.x);
    const double y2 = static_cast<double>(c.y) - static_cast<double>(a.y);
    const double d = x1 * y2 - y1 * x2;
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

inline bool within(float a, float b, float c) { return (a <= c && c <= b) || (b <= c && c <= a); }

// Whether segments ab and cd touch or cross.
inline bool touch(const arcuv_f2& a, const arcuv_f2& b, const arcuv_f2& c, const arcuv_f2& d) {
    const int o1 = turn(a, b, c), o2 = turn(a, b, d), o3 = turn(c, d, a), o4 = turn(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    auto on = [](const arcuv_f2& p, const arcuv_f2& q, const arcuv_f2& s) {
        return within(p.x, q.x, s.x) && within(p.y, q.y, s.y);
    };
    return (o1 == 0 && on(a, b, c)) || (o2 == 0 && on(a, b, d)) || (o3 == 0 && on(c, d, a)) ||
           (o4 == 0 && on(c, d, b));
}

// ceil(sqrt(k)) for k >= 0, in integers.
inline int64_t root_up(int64_t k) {
    int64_t s = 0;
    while (s * s < k) ++s;
    return s;
}

inline FollowStatus refuse(FollowResult* r, FollowStatus s, int32_t face, int32_t uv) {
    r->status = s;
    r->face = face;
    r->uv = uv;
    return s;
}

}  // namespace follow_detail

// The bytes of work memory follow_region needs for n UVs and faces faces of corners
// corners in all (to be 8-byte aligned); 0 when that would not fit a size_t.
inline size_t follow_work_bytes(int32_t n, int32_t faces, int32_t corners) {
    follow_detail::Work w;
    return follow_detail::carve(w, nullptr, n > 0 ? static_cast<size_t>(n) : 0,
                                faces > 0 ? static_cast<size_t>(faces) : 0,
                                corners > 0 ? static_cast<size_t>(corners) : 0);
}

// Lays the free UVs of the faces out again to follow positions, the held ones kept (the
// steps above). in: n UVs; out: n UVs, of which every UV of a face is written when the
// call is done and none otherwise; in and out may be the same array (otherwise they must
// not overlap). positions: n 3D points. face_start: faces + 1 offsets into corners, the
// first 0; corners: UV indices. held: n bytes, non-zero for a held UV, or null (none
// held). work: follow_work_bytes(n, faces, face_start[faces]) bytes, 8-byte aligned,
// which the call uses as it likes. result, unless null, receives the outcome and its
// place. bad, unless null, receives a byte per face when the check of step 6 was reached:
// 1 for every face that flips or folds, 0 for the others, so that a host can hold them
// all before it tries again. It allocates nothing and calls no C library.
inline FollowStatus follow_region(int32_t n, const arcuv_f2* in, arcuv_f2* out, const arcuv_f3* positions,
                                  int32_t faces, const int32_t* face_start, const int32_t* corners,
                                  const uint8_t* held, void* work, FollowResult* result, uint8_t* bad = nullptr) {
    using namespace follow_detail;
    FollowResult local;
    FollowResult& res = result ? *result : local;
    res = FollowResult();
    if (faces < 1 || n < 1) return refuse(&res, FollowStatus::no_faces, -1, -1);
    if (!positions) return refuse(&res, FollowStatus::no_positions, -1, -1);

    // Step 1: the faces, then the UVs and positions they use.
    if (face_start[0] != 0) return refuse(&res, FollowStatus::bad_face, 0, -1);
    for (int32_t f = 0; f < faces; ++f)
        if (static_cast<int64_t>(face_start[f + 1]) - face_start[f] < 3) return refuse(&res, FollowStatus::bad_face, f, -1);
    if (static_cast<int64_t>(n) + faces > INT32_MAX || face_start[faces] > INT32_MAX / 6)
        return refuse(&res, FollowStatus::too_large, -1, -1);
    const size_t un = static_cast<size_t>(n), uf = static_cast<size_t>(faces);
    Work w;
    carve(w, static_cast<char*>(work), un, uf, static_cast<size_t>(face_start[faces]));
    for (size_t v = 0; v < un; ++v) w.stamp[v] = -1;  // the last face naming v: a UV twice in one pass
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = face_start[f]; c < face_start[f + 1]; ++c) {
            const int32_t v = corners[c];
            if (v < 0 || v >= n || w.stamp[static_cast<size_t>(v)] == f) return refuse(&res, FollowStatus::bad_face, f, -1);
            w.stamp[static_cast<size_t>(v)] = f;
        }
    for (int32_t v = 0; v < n; ++v)
        if (w.stamp[static_cast<size_t>(v)] >= 0 && !(isfinite(in[v].x) && isfinite(in[v].y) && finite3(positions[v])))
            return refuse(&res, FollowStatus::not_finite, -1, v);

    // Step 2: triangles, and the centres of faces of 5 or more corners.
    size_t tris = 0, centres = 0;
    auto add = [&w, &tris](int32_t a, int32_t b, int32_t c, int32_t f) {
        w.tris[3 * tris] = a;
        w.tris[3 * tris + 1] = b;
        w.tris[3 * tris + 2] = c;
        w.tri_face[tris++] = f;
    };
    for (int32_t f = 0; f < faces; ++f) {
        const int32_t* c = corners + face_start[f];
        const int32_t k = face_start[f + 1] - face_start[f];
        if (k == 3) {
            add(c[0], c[1], c[2], f);
        } else if (k == 4) {
            const D3 d02 = sub(widen(positions[c[2]]), widen(positions[c[0]]));
            const D3 d13 = sub(widen(positions[c[3]]), widen(positions[c[1]]));
            if (dot(d13, d13) < dot(d02, d02)) {
                add(c[1], c[2], c[3], f);
                add(c[1], c[3], c[0], f);
            } else {
                add(c[0], c[1], c[2], f);
                add(c[0], c[2], c[3], f);
            }
        } else {
            D3 s = {0, 0, 0};
            for (int32_t i = 0; i < k; ++i) {
                const D3 p = widen(positions[c[i]]);
                s.x += p.x;
                s.y += p.y;
                s.z += p.z;
            }
            const double dk = static_cast<double>(k);
            w.centre_pos[centres] = {s.x / dk, s.y / dk, s.z / dk};
            const int32_t centre = n + static_cast<int32_t>(centres++);
            for (int32_t i = 0; i < k; ++i) add(c[i], c[(i + 1) % k], centre, f);
        }
    }
    const size_t nv = un + centres;
    auto pos3 = [&](int32_t v) { return v < n ? widen(positions[v]) : w.centre_pos[static_cast<size_t>(v - n)]; };

    // Step 3: the weights, two entries at each triangle corner, merged per edge.
    for (size_t v = 0; v <= nv; ++v) w.row_start[v] = 0;
    for (size_t e = 0; e < 3 * tris; ++e) w.row_start[static_cast<size_t>(w.tris[e]) + 1] += 2;
    for (size_t v = 0; v < nv; ++v) w.row_start[v + 1] += w.row_start[v];
    for (size_t v = 0; v < nv; ++v) w.fill[v] = w.row_start[v];
    for (size_t t = 0; t < tris; ++t) {
        const int32_t a = w.tris[3 * t], b = w.tris[3 * t + 1], c = w.tris[3 * t + 2];
        const D3 pa = pos3(a), pb = pos3(b), pc = pos3(c);
        const D3 ab = sub(pb, pa), ac = sub(pc, pa), bc = sub(pc, pb);
        const D3 x = cross(ab, ac);
        const double L = sqrt(dot(x, x));
        if (!(L > 0 && isfinite(L))) return refuse(&res, FollowStatus::flat_face, w.tri_face[t], -1);
        const D3 ba = sub(pa, pb), ca = sub(pa, pc), cb = sub(pb, pc);
        const double ha = dot(ab, ac) / L * 0.5, hb = dot(ba, bc) / L * 0.5, hc = dot(ca, cb) / L * 0.5;
        auto put = [&w](int32_t from, int32_t to, double h, double k) {
            const size_t at = static_cast<size_t>(w.fill[static_cast<size_t>(from)]++);
            w.col[at] = to;
            w.w[at] = h;
            w.k[at] = k;
        };
        // The signed area's terms: (u_a v_b - u_b v_a) / 2 for each edge a -> b in the
        // triangle's order.
        put(a, b, hc, 0.5);
        put(a, c, hb, -0.5);
        put(b, a, hc, -0.5);
        put(b, c, ha, 0.5);
        put(c, a, hb, 0.5);
        put(c, b, ha, -0.5);
    }
    // Each row's entries for one neighbour summed into the first, in the order they came:
    // rows v and j meet edge vj's triangles in the same order, so the weights are symmetric
    // bit for bit.
    for (size_t v = 0; v < nv; ++v) w.stamp[v] = -1;
    int32_t kept = 0;
    for (size_t v = 0; v < nv; ++v) {
        const int32_t from = w.row_start[v], to = w.row_start[v + 1];
        w.row_start[v] = kept;
        for (int32_t e = from; e < to; ++e) {
            const size_t j = static_cast<size_t>(w.col[static_cast<size_t>(e)]);
            if (w.stamp[j] == static_cast<int32_t>(v)) {
                w.w[static_cast<size_t>(w.fill[j])] += w.w[static_cast<size_t>(e)];
                w.k[static_cast<size_t>(w.fill[j])] += w.k[static_cast<size_t>(e)];
            } else {
                w.stamp[j] = static_cast<int32_t>(v);
                w.fill[j] = kept;
                w.col[static_cast<size_t>(kept)] = static_cast<int32_t>(j);
                w.k[static_cast<size_t>(kept)] = w.k[static_cast<size_t>(e)];
                w.w[static_cast<size_t>(kept++)] = w.w[static_cast<size_t>(e)];
            }
        }
    }
    w.row_start[nv] = kept;
    for (size_t e = 0; e < static_cast<size_t>(kept); ++e)
        if (!(w.w[e] > kFollowMinWeight)) w.w[e] = kFollowMinWeight;

    // Step 4: the centre, the unknowns, every part reaching a held UV, and the system.
    auto used = [&w](size_t v) { return w.row_start[v + 1] > w.row_start[v]; };
    auto fixed = [held, un](size_t v) { return v < un && held && held[v]; };
    size_t held_count = 0;
    double hu = 0, hv = 0;
    for (size_t v = 0; v < un; ++v)
        if (used(v) && fixed(v)) {
            hu += static_cast<double>(in[v].x);
            hv += static_cast<double>(in[v].y);
            ++held_count;
        }
    const double cu = held_count ? hu / static_cast<double>(held_count) : 0;
    const double cv = held_count ? hv / static_cast<double>(held_count) : 0;
    size_t unknowns = 0;
    for (size_t v = 0; v < nv; ++v) {
        const bool free = used(v) && !fixed(v);
        w.unknown[v] = free ? static_cast<int32_t>(unknowns) : -1;
        if (free) w.vertex_of[unknowns++] = static_cast<int32_t>(v);
    }
    res.unknowns = static_cast<int32_t>(unknowns);
    // The parts, by shared edges, each found from its lowest UV.
    for (size_t v = 0; v < nv; ++v) w.part[v] = -1;
    int32_t parts = 0;
    for (size_t v0 = 0; v0 < un; ++v0) {
        if (w.part[v0] >= 0 || !used(v0)) continue;
        size_t head = 0, tail = 0;
        w.queue[tail++] = static_cast<int32_t>(v0);
        w.part[v0] = parts;
        int32_t holds = 0;
        bool frees = false;
        while (head < tail) {
            const size_t v = static_cast<size_t>(w.queue[head++]);
            if (w.unknown[v] >= 0) frees = true;
            else ++holds;
            for (int32_t e = w.row_start[v]; e < w.row_start[v + 1]; ++e) {
                const size_t j = static_cast<size_t>(w.col[static_cast<size_t>(e)]);
                if (w.part[j] < 0) {
                    w.part[j] = parts;
                    w.queue[tail++] = static_cast<int32_t>(j);
                }
            }
        }
        if (frees && holds < 2) return refuse(&res, FollowStatus::no_held, -1, static_cast<int32_t>(v0));
        ++parts;
    }
    // Each part's way round in the input (the sign of its faces' summed signed UV area):
    // the conformal energy is the Dirichlet energy less the area for an anticlockwise
    // part, plus it for a clockwise (mirrored) one.
    auto area2_of = [corners, face_start](const arcuv_f2* uv, int32_t f) {
        const int32_t* c = corners + face_start[f];
        const int32_t k = face_start[f + 1] - face_start[f];
        const double u0 = static_cast<double>(uv[c[0]].x), v0 = static_cast<double>(uv[c[0]].y);
        double s = 0;
        for (int32_t i = 1; i + 1 < k; ++i) {
            const double x1 = static_cast<double>(uv[c[i]].x) - u0, y1 = static_cast<double>(uv[c[i]].y) - v0;
            const double x2 = static_cast<double>(uv[c[i + 1]].x) - u0, y2 = static_cast<double>(uv[c[i + 1]].y) - v0;
            s += x1 * y2 - x2 * y1;
        }
        return s;
    };
    auto part_of = [&w, corners, face_start](int32_t f) {
        return static_cast<size_t>(w.part[static_cast<size_t>(corners[face_start[f]])]);
    };
    for (size_t k = 0; k < static_cast<size_t>(parts); ++k) w.part_area[k] = 0;
    for (int32_t f = 0; f < faces; ++f) w.part_area[part_of(f)] += area2_of(in, f);
    auto turn_of = [&w](size_t v) { return w.part_area[static_cast<size_t>(w.part[v])] < 0 ? -1.0 : 1.0; };
    for (size_t i = 0; i < unknowns; ++i) {
        const size_t v = static_cast<size_t>(w.vertex_of[i]);
        const double s = turn_of(v);
        double d = 0, bu = 0, bv = 0;
        for (int32_t e = w.row_start[v]; e < w.row_start[v + 1]; ++e) {
            const double we = w.w[static_cast<size_t>(e)], ke = s * w.k[static_cast<size_t>(e)];
            d += we;
            const int32_t j = w.col[static_cast<size_t>(e)];
            if (w.unknown[static_cast<size_t>(j)] < 0) {
                const double ju = static_cast<double>(in[j].x) - cu, jv = static_cast<double>(in[j].y) - cv;
                bu += we * ju + ke * jv;
                bv += we * jv - ke * ju;
            }
        }
        w.diag[i] = d;
        w.b[i] = {bu, bv};
        if (v < un) w.x[i] = {static_cast<double>(in[v].x) - cu, static_cast<double>(in[v].y) - cv};
    }
    for (int32_t f = 0, centre = 0; f < faces; ++f) {  // a centre starts at its corners' mean
        const int32_t k = face_start[f + 1] - face_start[f];
        if (k < 5) continue;
        double su = 0, sv = 0;
        for (int32_t c = face_start[f]; c < face_start[f + 1]; ++c) {
            su += static_cast<double>(in[corners[c]].x) - cu;
            sv += static_cast<double>(in[corners[c]].y) - cv;
        }
        const size_t i = static_cast<size_t>(w.unknown[un + static_cast<size_t>(centre++)]);
        w.x[i] = {su / static_cast<double>(k), sv / static_cast<double>(k)};
    }

    // Step 5: conjugate gradients over u and v together (the area couples them).
    auto apply = [&w, unknowns, &turn_of](const Buf<D2>& from, Buf<D2>& to) {
        for (size_t i = 0; i < unknowns; ++i) {
            const size_t v = static_cast<size_t>(w.vertex_of[i]);
            const double s = turn_of(v);
            double su = 0, sv = 0;
            for (int32_t e = w.row_start[v]; e < w.row_start[v + 1]; ++e) {
                const int32_t j = w.unknown[static_cast<size_t>(w.col[static_cast<size_t>(e)])];
                if (j < 0) continue;
                const double we = w.w[static_cast<size_t>(e)], ke = s * w.k[static_cast<size_t>(e)];
                const D2& x = from[static_cast<size_t>(j)];
                su += we * x.u + ke * x.v;
                sv += we * x.v - ke * x.u;
            }
            to[i] = {w.diag[i] * from[i].u - su, w.diag[i] * from[i].v - sv};
        }
    };
    auto dot2 = [unknowns](const Buf<D2>& a, const Buf<D2>& b) {
        double sum = 0;
        for (size_t i = 0; i < unknowns; ++i) sum += a[i].u * b[i].u + a[i].v * b[i].v;
        return sum;
    };
    const int64_t bound = kFollowBaseSteps + kFollowStepsPerRoot * root_up(static_cast<int64_t>(unknowns));
    const double bb = dot2(w.b, w.b);
    if (bb == 0)
        for (size_t i = 0; i < unknowns; ++i) w.x[i] = {0, 0};
    apply(w.x, w.q);
    for (size_t i = 0; i < unknowns; ++i) {
        w.r[i] = {w.b[i].u - w.q[i].u, w.b[i].v - w.q[i].v};
        w.z[i] = {w.r[i].u / w.diag[i], w.r[i].v / w.diag[i]};
        w.p[i] = w.z[i];
    }
    double rz = dot2(w.r, w.z), rr = dot2(w.r, w.r);
    const double tol2 = kFollowTolerance * kFollowTolerance;
    int64_t steps = 0;
    while (bb > 0 && !(rr <= tol2 * bb)) {
        if (steps == bound) return refuse(&res, FollowStatus::not_converged, -1, -1);
        ++steps;
        apply(w.p, w.q);
        const double alpha = rz / dot2(w.p, w.q);
        for (size_t i = 0; i < unknowns; ++i) {
            w.x[i] = {w.x[i].u + alpha * w.p[i].u, w.x[i].v + alpha * w.p[i].v};
            w.r[i] = {w.r[i].u - alpha * w.q[i].u, w.r[i].v - alpha * w.q[i].v};
            w.z[i] = {w.r[i].u / w.diag[i], w.r[i].v / w.diag[i]};
        }
        const double nz = dot2(w.r, w.z);
        rr = dot2(w.r, w.r);
        if (!isfinite(rr)) return refuse(&res, FollowStatus::not_converged, -1, -1);
        const double beta = nz / rz;
        for (size_t i = 0; i < unknowns; ++i) w.p[i] = {w.z[i].u + beta * w.p[i].u, w.z[i].v + beta * w.p[i].v};
        rz = nz;
    }
    res.steps = static_cast<int32_t>(steps);
    for (size_t v = 0; v < un; ++v) {
        if (!used(v)) continue;
        const int32_t i = w.unknown[v];
        if (i < 0) {
            w.placed[v] = in[v];
            continue;
        }
        w.placed[v] = {static_cast<float>(cu + w.x[static_cast<size_t>(i)].u),
                       static_cast<float>(cv + w.x[static_cast<size_t>(i)].v)};
        if (!(isfinite(w.placed[v].x) && isfinite(w.placed[v].y)))
            return refuse(&res, FollowStatus::not_finite, -1, static_cast<int32_t>(v));
    }

    // A region laid again keeps its bits: where every free UV lands within
    // kFollowKeepSteps float32 steps of the largest coordinate magnitude of where it was,
    // what was given is written back (the solve, started from a result rounded to float32,
    // would otherwise move it by a step or so on each call).
    {
        double largest = 0;
        for (size_t v = 0; v < un; ++v)
            if (used(v)) {
                const double u = fabs(static_cast<double>(in[v].x)), t = fabs(static_cast<double>(in[v].y));
                if (u > largest) largest = u;
                if (t > largest) largest = t;
            }
        const double within = kFollowKeepSteps * static_cast<double>(FLT_EPSILON) * largest;
        bool same = true;
        for (size_t v = 0; v < un && same; ++v)
            if (used(v) && !(fabs(static_cast<double>(w.placed[v].x) - static_cast<double>(in[v].x)) <= within &&
                             fabs(static_cast<double>(w.placed[v].y) - static_cast<double>(in[v].y)) <= within))
                same = false;
        if (same)
            for (size_t v = 0; v < un; ++v)
                if (used(v)) w.placed[v] = in[v];
    }

    // Step 6: each part's orientation, then every face against it.
    const arcuv_f2* uv = w.placed.p;
    auto area2 = [uv, &area2_of](int32_t f) { return area2_of(uv, f); };
    for (size_t k = 0; k < static_cast<size_t>(parts); ++k) w.part_area[k] = 0;
    for (int32_t f = 0; f < faces; ++f) w.part_area[part_of(f)] += area2(f);
    // Each face's fault, 0 for none: flipped before folded for one face.
    auto fault = [&](int32_t f) {
        const double whole = w.part_area[part_of(f)];
        const int sign = whole > 0 ? 1 : whole < 0 ? -1 : 0;
        if (!(area2(f) * sign > 0)) return FollowStatus::flipped;
        const int32_t* c = corners + face_start[f];
        const int32_t k = face_start[f + 1] - face_start[f];
        for (int32_t i = 0; i + 2 < k; ++i)
            for (int32_t j = i + 2; j < k; ++j)
                if (!(i == 0 && j == k - 1) && touch(uv[c[i]], uv[c[i + 1]], uv[c[j]], uv[c[(j + 1) % k]]))
                    return FollowStatus::folded;
        if (k != 4) return FollowStatus::ok;
        const D3 p0 = widen(positions[c[0]]);
        D3 normal = {0, 0, 0};
        for (int32_t i = 1; i < 3; ++i) {  // the terms of corners 0 and 3 are zero
            const D3 x = cross(sub(widen(positions[c[i]]), p0), sub(widen(positions[c[i + 1]]), p0));
            normal.x += x.x;
            normal.y += x.y;
            normal.z += x.z;
        }
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t prev = c[(i + 3) & 3], at = c[i], next = c[(i + 1) & 3];
            if (turn(uv[prev], uv[at], uv[next]) * sign >= 0) continue;
            const D3 pp = widen(positions[prev]), pa = widen(positions[at]), pn = widen(positions[next]);
            if (!(dot(cross(sub(pa, pp), sub(pn, pa)), normal) < 0)) return FollowStatus::folded;
        }
        return FollowStatus::ok;
    };
    FollowStatus first = FollowStatus::ok;
    int32_t first_face = -1;
    for (int32_t f = 0; f < faces && (bad || first == FollowStatus::ok); ++f) {
        const FollowStatus s = fault(f);
        if (bad) bad[f] = s != FollowStatus::ok;
        if (s != FollowStatus::ok && first == FollowStatus::ok) {
            first = s;
            first_face = f;
        }
    }
    if (first != FollowStatus::ok) return refuse(&res, first, first_face, -1);
    for (size_t v = 0; v < un; ++v)
        if (used(v)) out[v] = w.placed[v];
    return FollowStatus::ok;
}

// The same, finding the work memory itself (std::vector; a host without the C++ runtime
// calls the form above).
inline FollowStatus follow_region(int32_t n, const arcuv_f2* in, arcuv_f2* out, const arcuv_f3* positions,
                                  int32_t faces, const int32_t* face_start, const int32_t* corners,
                                  const uint8_t* held = nullptr, FollowResult* result = nullptr) {
    const int32_t total = faces > 0 ? face_start[faces] : 0;
    std::vector<uint64_t> work(follow_work_bytes(n, faces, total) / 8 + 1);
    return follow_region(n, in, out, positions, faces, face_start, corners, held, work.data(), result);
}

}  // namespace arcuv

#endif  // ARCUV_FOLLOW_HPP
