/*
 * arcuv.h: the public interface of the arcuv library.
 *
 * arcuv is a stateless library of single-precision planar geometry for UV editing and
 * circular arcs. It ships as six binaries: libarcuv64.so (Linux x86-64 and, built
 * again, Linux arm64), libarcuv32.so (Linux i386), arcuv64.dll / arcuv32.dll (Windows
 * x64 / x86) and arcuv.wasm (WebAssembly). A host loads the binary matching its own
 * machine and bitness and resolves the nine functions below by their exact UTF-8 names
 * (the ARCUV_NAME_* macros) or, on Windows, by ordinal (ARCUV_ORD_*).
 *
 * Records (all members IEEE-754 single precision, packed, no padding):
 *
 *     arcuv_f2  = { u (x), v (y) }                     8 bytes
 *     arcuv_f3  = { x, y, z }                          12 bytes
 *     Lf2       = arcuv_f2[n]  (u0 v0 | u1 v1 | ...)   8 bytes per point
 *
 * Conventions shared by every export:
 *   - Every pointer belongs to the caller and must be valid for the whole call; the
 *     library keeps none of them. Nothing is allocated, nothing is cached, there is no
 *     global state: any export may run on several threads at once provided the arrays
 *     passed to concurrent calls do not overlap where one of them writes.
 *   - Nothing is validated and nothing is reported: degenerate geometry gives IEEE
 *     infinities or NaNs in the outputs, as each function says. The circle function's
 *     false result is the one failure report.
 *   - Angles are radians. A direction's angle is measured from +u towards +v and lies
 *     in [0, 2 * 3.14159]. The library folds the lower half-plane with the constant
 *     3.14159, not pi, so the angle steps back by about 5e-6 where a direction crosses
 *     the negative u axis downwards, and just below +u it reaches 6.28318, not 2 pi.
 *   - The 32-bit and 64-bit builds agree bit for bit except in the last place of acos,
 *     cos and sin (the 64-bit builds call the C library's float routines, the 32-bit
 *     builds evaluate in double and round).
 *   - Truth values are one byte, exactly 0 or 1 when returned. A truth-valued argument
 *     is read from its low byte only: any non-zero low byte is true.
 *   - Calling convention: the platform's standard C convention (cdecl on 32-bit
 *     Windows). On 32-bit x86 a float result comes back on the x87 stack.
 */
#ifndef ARCUV_H
#define ARCUV_H

#include <stdint.h>

#include "arcuv_version.h" /* ARCUV_VERSION_MAJOR, _MINOR, _PATCH, _STRING */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct arcuv_f2 {
    float x; /* u */
    float y; /* v */
} arcuv_f2;

typedef struct arcuv_f3 {
    float x;
    float y;
    float z;
} arcuv_f3;

/* One byte: 0 is false, anything else true. */
typedef uint8_t arcuv_bool;

/* The flag of fΔΔ求加弧正真: one byte, of which only the low byte counts. WebAssembly
 * passes it as a whole i32, and the module reads that slot's low byte. */
#if defined(__wasm__)
typedef uint32_t arcuv_flag;
#else
typedef arcuv_bool arcuv_flag;
#endif

/*
 * Export names, as UTF-8 bytes (the Greek letter is U+0394, written twice), and their
 * ordinals in the DLLs. Ordinals follow the byte order of the names.
 */
#define ARCUV_NAME_CLOCKWISE    "b\xCE\x94\xCE\x94\xE6\xA3\x80\xE6\xB5\x8B\xE6\x80\xBB\xE5\xBC\xA7\xE6\x98\xAF\xE5\x90\xA6\xE9\xA1\xBA\xE6\x97\xB6\xE9\x92\x88" /* bΔΔ检测总弧是否顺时针 */
#define ARCUV_NAME_CIRCLE       "b\xCE\x94\xCE\x94\xE6\xB1\x82\xE5\x9C\x86\xE5\xBF\x83\xE4\xB8\x8E\xE5\x8D\x8A\xE5\xBE\x84\xE5\x9D\x90\xE6\xA0\x87\xE7\xBB\x99" "f3\xE5\x9B\x9B" /* bΔΔ求圆心与半径坐标给f3四 */
#define ARCUV_NAME_ADD_ARC      "f\xCE\x94\xCE\x94\xE6\xB1\x82\xE5\x8A\xA0\xE5\xBC\xA7\xE6\xAD\xA3\xE7\x9C\x9F" /* fΔΔ求加弧正真 */
#define ARCUV_NAME_VERTEX_ANGLE "f\xCE\x94\xCE\x94\xE7\x9F\xA5\xE4\xB8\x89\xE7\x82\xB9\xE6\xB1\x82\xE5\xAF\xB9\xE8\xA7\x92\xE5\xBC\xA7" /* fΔΔ知三点求对角弧 */
#define ARCUV_NAME_SMOOTH       "\xCE\x94\xCE\x94UV\xE5\xB9\xB3\xE6\xBB\x91\xE7\xBB\x99Lf2\xE5\x85\xAB" /* ΔΔUV平滑给Lf2八 */
#define ARCUV_NAME_PROPAGATE    "\xCE\x94\xCE\x94\xE4\xBC\xA0\xE6\x92\xAD\xE5\xB9\xB3\xE8\xA1\x8C\xE7\x82\xB9" /* ΔΔ传播平行点 */
#define ARCUV_NAME_STRAIGHTEN   "\xCE\x94\xCE\x94\xE6\x8B\x89\xE7\x9B\xB4UV\xE7\xBB\x99Lf2\xE5\x9B\x9B" /* ΔΔ拉直UV给Lf2四 */
#define ARCUV_NAME_POINT_ON_ARC "\xCE\x94\xCE\x94\xE7\x9F\xA5\xE5\xBC\xA7\xE6\xB1\x82\xE7\x82\xB9\xE7\xBB\x99" "f2\xE5\x9B\x9B\xE7\x9C\x9F" /* ΔΔ知弧求点给f2四真 */
#define ARCUV_NAME_AUTO_ALIGN   "\xCE\x94\xCE\x94\xE8\x87\xAA\xE5\x8A\xA8\xE5\xAF\xB9\xE9\xBD\x90UV\xE7\xBB\x99Lf2\xE5\x9B\x9B" /* ΔΔ自动对齐UV给Lf2四 */

#define ARCUV_ORD_CLOCKWISE    1
#define ARCUV_ORD_CIRCLE       2
#define ARCUV_ORD_ADD_ARC      3
#define ARCUV_ORD_VERTEX_ANGLE 4
#define ARCUV_ORD_SMOOTH       5
#define ARCUV_ORD_PROPAGATE    6
#define ARCUV_ORD_STRAIGHTEN   7
#define ARCUV_ORD_POINT_ON_ARC 8
#define ARCUV_ORD_AUTO_ALIGN   9

/*
 * Every export once, in ordinal order, as X(KEY, key): KEY names ARCUV_NAME_KEY and
 * ARCUV_ORD_KEY, key the function-pointer type arcuv_key_fn. Loaders, bindings and the
 * tests expand this list instead of keeping their own; a test holds it to arcuv.def.
 */
#define ARCUV_EXPORTS(X)          \
    X(CLOCKWISE, clockwise)       \
    X(CIRCLE, circle)             \
    X(ADD_ARC, add_arc)           \
    X(VERTEX_ANGLE, vertex_angle) \
    X(SMOOTH, smooth)             \
    X(PROPAGATE, propagate)       \
    X(STRAIGHTEN, straighten)     \
    X(POINT_ON_ARC, point_on_arc) \
    X(AUTO_ALIGN, auto_align)

/*
 * bΔΔ检测总弧是否顺时针 (ARCUV_NAME_CLOCKWISE, ordinal 1): direction test.
 * Reads a, b, c and centre. Measures the polar angles A, B, C of a, b and c about
 * centre and returns 1 when they rise in cyclic order: (A < B < C), (B < C < A) or
 * (C < A < B), strictly. Two coincident directions give 0. A point on the centre (its
 * angle is NaN) gives 0. Because of the step back just below the negative u axis, three
 * directions that turn counter-clockwise across it can give 0.
 */
typedef arcuv_bool (*arcuv_clockwise_fn)(const arcuv_f2* a, const arcuv_f2* b,
                                         const arcuv_f2* c, const arcuv_f2* centre);

/*
 * bΔΔ求圆心与半径坐标给f3四 (ARCUV_NAME_CIRCLE, ordinal 2): circle through three points.
 * Reads p1, p2, p3. On success writes out = (centre u, centre v, radius) and returns 1.
 * Returns 0 and leaves out untouched when the three points share one v, when the inverse
 * slopes du/dv of the chords p1-p2 and p2-p3 differ by less than 0.002 (collinear or
 * nearly collinear; the tolerance is on du/dv, so it is loose for steep chords: (0,0),
 * (0.1,100), (0.3,200) is refused), and whenever the result would not be a finite circle
 * (coincident points, NaN or overflowing input). out may not overlap the inputs.
 */
typedef arcuv_bool (*arcuv_circle_fn)(const arcuv_f2* p1, const arcuv_f2* p2,
                                      const arcuv_f2* p3, arcuv_f3* out);

/*
 * fΔΔ求加弧正真 (ARCUV_NAME_ADD_ARC, ordinal 3): step an angle by an arc.
 * Reads p and centre. u = angle of p about centre, plus arc when positive is non-zero
 * (low byte only), minus arc otherwise. The result is folded with the library's
 * constants: u above 12.5662 comes back as u - 12.5662, anything else as u - 6.2831,
 * and a negative value then gets 6.2831 added back (each step in double, rounded to
 * float). So [0, 6.2831) comes back as itself up to rounding (u = 0 gives about
 * -1.3e-7), [6.2831, 12.5662] one turn lower, and negative values pass through
 * negative. NaN stays NaN; p on the centre gives NaN.
 */
typedef float (*arcuv_add_arc_fn)(const arcuv_f2* p, const arcuv_f2* centre, float arc,
                                  arcuv_flag positive);

/*
 * fΔΔ知三点求对角弧 (ARCUV_NAME_VERTEX_ANGLE, ordinal 4): angle at a vertex.
 * Reads p1, p2 and vertex. Returns the angle p1-vertex-p2 in [0, pi] by the law of
 * cosines; the cosine is clamped into [-1, 1] first, so nearly collinear points give 0
 * or pi rather than NaN. A vertex on p1 or p2, or a NaN coordinate, gives NaN.
 */
typedef float (*arcuv_vertex_angle_fn)(const arcuv_f2* p1, const arcuv_f2* p2,
                                       const arcuv_f2* vertex);

/*
 * ΔΔUV平滑给Lf2八 (ARCUV_NAME_SMOOTH, ordinal 5): arc-length UV smoothing of a chain.
 * n points with 3D positions pos[0..n-1] and UVs uvIn[0..n-1]. The end points are copied;
 * every interior point slides along the UV polyline to an arc length that blends even
 * spacing (weight 0) with spacing proportional to the 3D edge lengths (weight 1); other
 * weights extrapolate. Writes uvOut[0..n-1], every element, for n >= 1.
 *   cum3d[0]     input, the cumulative 3D length at the first point (normally 0: a
 *                non-zero c shifts every interior target down by c * weight * ratio);
 *   cum3d[1..n-1], seg2d[1..n-1], cum2d[1..n-1]
 *                written: cumulative 3D length, UV segment lengths, cumulative UV length.
 *                Element 0 of seg2d and cum2d is neither read nor written.
 * Degenerate input: n < 1 returns at once and touches nothing. A target beyond either
 * end of the chain extrapolates along the first or last segment. A point that falls on a
 * zero-length segment takes that segment's end point, so coincident UVs come back
 * unchanged. A chain of zero 3D length is spaced evenly whatever the weight.
 * Aliasing: uvIn and uvOut must not overlap; the work arrays overlap nothing.
 */
typedef void (*arcuv_smooth_fn)(int32_t n, float weight, float* cum3d, const arcuv_f3* pos,
                                float* seg2d, float* cum2d, const arcuv_f2* uvIn,
                                arcuv_f2* uvOut);

/*
 * ΔΔ传播平行点 (ARCUV_NAME_PROPAGATE, ordinal 6): shift a chain parallel to its chord.
 * Reads pts[0..n-1] and ref, writes out[0..n-1]. Every point moves by the same offset,
 * (perp / steps) * step, where perp runs from the foot of ref on the chord's line
 * (chord pts[0] -> pts[n-1]) to ref; step = steps lands the chain's chord on the
 * parallel through ref. The projection goes through polar angles, so with ref below a
 * chord along +u the shift carries a small sideways error (about 1e-5).
 * Degenerate input: n < 1 returns at once. ref = pts[0] gives out = pts (ref elsewhere
 * on the chord's line gives a shift of rounding size). steps = 0 divides the
 * perpendicular by zero: a coordinate whose perpendicular part is non-zero becomes
 * +-infinity, one whose part is zero NaN. pts[0] = pts[n-1] (a zero chord) gives NaN
 * points.
 * Aliasing: out may be the same array as pts; ref may be any element of pts.
 */
typedef void (*arcuv_propagate_fn)(int32_t n, int32_t steps, int32_t step,
                                   const arcuv_f2* pts, const arcuv_f2* ref, arcuv_f2* out);

/*
 * ΔΔ拉直UV给Lf2四 (ARCUV_NAME_STRAIGHTEN, ordinal 7): evenly spaced points from a to b.
 * Writes out[0..n-1] = a + (b - a) * i / (n - 1), with the factor formed as
 * ((|b - a| / (n - 1)) / |b - a|) * i in float. n <= 0 writes nothing. n = 1, or a = b,
 * writes a into every element.
 * Aliasing: b is read once before any write, so it may be any element of out; a is
 * re-read for every point, so it may be out[0] (a later element of out moves the points
 * after it once that element is written).
 */
typedef void (*arcuv_straighten_fn)(int32_t n, const arcuv_f2* a, const arcuv_f2* b,
                                    arcuv_f2* out);

/*
 * ΔΔ知弧求点给f2四真 (ARCUV_NAME_POINT_ON_ARC, ordinal 8): point on a circle.
 * Writes *out = (centre.u + radius cos(angle), centre.v + radius sin(angle)). Always
 * writes: angle 0 gives (centre.u + radius, centre.v), radius 0 gives the centre, a NaN
 * or infinite angle or a NaN radius gives NaN members. out may be centre.
 */
typedef void (*arcuv_point_on_arc_fn)(float angle, float radius, const arcuv_f2* centre,
                                      arcuv_f2* out);

/*
 * ΔΔ自动对齐UV给Lf2四 (ARCUV_NAME_AUTO_ALIGN, ordinal 9): straighten onto the nearer axis.
 * With r = (b.v - a.v) / (b.u - a.u): for -1 <= r < 1 the segment is horizontal and
 * a->y moves to the mid v of a and b; otherwise (r >= 1, r < -1, a vertical or zero
 * segment) it is vertical and a->x moves to the mid u. a is written back in place even
 * for n <= 0. Then out[0..n-1] is spaced evenly from the updated a to b's coordinate
 * on the dominant axis, as the straighten export spaces them. n = 1, or a = b, writes
 * the updated a into every element. The diagonals split: a rise of exactly +1 per unit
 * counts as vertical, exactly -1 as horizontal.
 * Aliasing as for the straighten export: b may be any element of out, a may be out[0].
 */
typedef void (*arcuv_auto_align_fn)(int32_t n, arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out);

/*
 * Direct prototypes, for hosts that link against the library or an import library.
 * Their identifiers are the UTF-8 export names, so the compiler must accept UTF-8
 * identifiers (GCC 10+, Clang, MSVC with /utf-8). Define ARCUV_PROTOTYPES to get them.
 */
#ifdef ARCUV_PROTOTYPES
arcuv_bool bΔΔ检测总弧是否顺时针(const arcuv_f2* a, const arcuv_f2* b, const arcuv_f2* c,
                                  const arcuv_f2* centre);
arcuv_bool bΔΔ求圆心与半径坐标给f3四(const arcuv_f2* p1, const arcuv_f2* p2,
                                      const arcuv_f2* p3, arcuv_f3* out);
float fΔΔ求加弧正真(const arcuv_f2* p, const arcuv_f2* centre, float arc, arcuv_flag positive);
float fΔΔ知三点求对角弧(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* vertex);
void ΔΔUV平滑给Lf2八(int32_t n, float weight, float* cum3d, const arcuv_f3* pos, float* seg2d,
                     float* cum2d, const arcuv_f2* uvIn, arcuv_f2* uvOut);
void ΔΔ传播平行点(int32_t n, int32_t steps, int32_t step, const arcuv_f2* pts,
                  const arcuv_f2* ref, arcuv_f2* out);
void ΔΔ拉直UV给Lf2四(int32_t n, const arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out);
void ΔΔ知弧求点给f2四真(float angle, float radius, const arcuv_f2* centre, arcuv_f2* out);
void ΔΔ自动对齐UV给Lf2四(int32_t n, arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ARCUV_H */
