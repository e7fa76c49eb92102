// A fuzz target for one export, chosen at build time by ARCUV_FUZZ_EXPORT (its ordinal).
// Raw bytes become counts and floats of every class (NaN, infinities, subnormals, +-0,
// huge), the export runs on exactly-sized heap arrays (so a sanitizer sees one element
// too far), and every output is held against the literal model of the tests, bit for bit.
// The library is loaded by path from ARCUV_LIBRARY, as a host loads it.
#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "arcuv_loader.hpp"
#include "model.hpp"
#include "report.hpp"

#ifndef ARCUV_FUZZ_EXPORT
#error "define ARCUV_FUZZ_EXPORT to the ordinal of the export to fuzz"
#endif

namespace {

// Opened once by LLVMFuzzerInitialize and then called for each input; a failed open ends the
// process there, so the target below does not test for it.
arcuv::Library g_lib;

// Decodes the fuzz bytes front to back. Reading past the end gives 0 instead of failing, so an
// input of whatever length decodes. The order and width of the reads are the format of saved
// inputs: adding, dropping or moving a read changes what the bytes after it mean.
struct Input {
    const uint8_t* d;
    size_t n, at = 0;

    uint8_t byte() { return at < n ? d[at++] : 0; }
    // The first byte read ends up highest: bytes 01 02 03 04 give 0x01020304.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }
    // Byte 0 gives -4, byte 4 gives 0 and byte 69 gives 65; byte 70 starts again at -4. An
    // exhausted input therefore yields a negative count.
    int count() { return static_cast<int>(byte() % 70) - 4; }  // -4 .. 65
    // Takes five bytes whatever the selector picks, so changing the kind of one float leaves the
    // decoding of the next ones in step. Once the input has run out, selector 0 and word 0 pick
    // the first special value, NaN.
    float f() {
        static const float special[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, FLT_TRUE_MIN,
                                        -FLT_TRUE_MIN, FLT_MIN, FLT_MAX, -FLT_MAX, 1e-30f, 1e30f,
                                        0.5f, 1.0f, -1.0f, 6.2831f, 12.5662f, 3.14159f, 2.0f};
        uint8_t sel = byte();
        uint32_t w = word();
        float v;
        switch (sel % 8) {
        case 0: return special[w % (sizeof special / sizeof special[0])];
        // Only the low byte counts, as a whole number from -128 to 127: 0xFF gives -1.
        case 1: return static_cast<float>(static_cast<int8_t>(w));
        // Takes the word as a raw bit pattern, which reaches NaNs with other payloads and
        // subnormals missing from the table.
        case 2: memcpy(&v, &w, 4); return v;
        // Selectors 3 to 7 land here, so ordinary sizes are the commonest. The low 16 bits are a
        // signed count of 1/256 steps: 0x0180 is 384, which gives 1.5 exactly.
        default: return static_cast<float>(static_cast<int16_t>(w)) / 256.0f;
        }
    }
    arcuv_f2 p2() {
        float x = f();
        return {x, f()};
    }
};

// Equality by bits, so +0 and -0 differ, but two NaNs match whatever their sign or payload.
[[maybe_unused]] bool same(float a, float b) {
    uint32_t x, y;
    memcpy(&x, &a, 4);
    memcpy(&y, &b, 4);
    return x == y || (a != a && b != b);
}

// Reads points and vectors as plain runs of floats; the size is in bytes, not in elements.
[[maybe_unused]] bool same_floats(const void* a, const void* b, size_t bytes) {
    const float* x = static_cast<const float*>(a);
    const float* y = static_cast<const float*>(b);
    for (size_t i = 0; i < bytes / 4; ++i)
        if (!same(x[i], y[i])) return false;
    return true;
}

// Aborting runs no destructors, so a failing input prints this message but not its report line.
[[noreturn, maybe_unused]] void differs(const char* what) {
    fprintf(stderr, "arcuv fuzz: %s differs from the literal model\n", what);
    abort();
}

// The length comes from a alone, so b must be at least as long; the callers size both from the
// same count.
template <class T>
[[maybe_unused]] void check(const std::vector<T>& a, const std::vector<T>& b, const char* what) {
    if (!same_floats(a.data(), b.data(), a.size() * sizeof(T))) differs(what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = getenv("ARCUV_LIBRARY");
    std::string error;
    // A missing variable short-circuits before open, which is why the message below reads error
    // only when path is set.
    if (!path || !g_lib.open(path, &error)) {
        fprintf(stderr, "arcuv fuzz: set ARCUV_LIBRARY to a built arcuv library (%s)\n",
                path ? error.c_str() : "it is not set");
        exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    arcuv::Library& L = g_lib;
    fuzz::Report report;
#if ARCUV_FUZZ_EXPORT == ARCUV_ORD_CLOCKWISE || ARCUV_FUZZ_EXPORT == ARCUV_ORD_CIRCLE || ARCUV_FUZZ_EXPORT == ARCUV_ORD_ADD_ARC || \
    ARCUV_FUZZ_EXPORT == ARCUV_ORD_VERTEX_ANGLE || ARCUV_FUZZ_EXPORT == ARCUV_ORD_POINT_ON_ARC
    arcuv_f2 p[4];
    // Four points are decoded even for an export that takes fewer, so these exports share one
    // input layout for their first 40 bytes.
    for (auto& q : p) q = in.p2();
    if (in.byte() & 1) p[1] = p[0];  // coincident points reach the degenerate paths
    if (in.byte() & 1) p[3] = p[2];
    report.points("p", p, 4);
#endif
#if ARCUV_FUZZ_EXPORT == ARCUV_ORD_CLOCKWISE
    const arcuv_bool got = L.clockwise(&p[0], &p[1], &p[2], &p[3]);
    report.integer("result", got);
    if (got != model::clockwise(&p[0], &p[1], &p[2], &p[3])) differs("clockwise");
#elif ARCUV_FUZZ_EXPORT == ARCUV_ORD_CIRCLE
    // Both sides start from the same -7 filler, so a field written by only one of them shows up,
    // even when the call returns false.
    arcuv_f3 a = {-7, -7, -7}, b = a;
    const arcuv_bool got = L.circle(&p[0], &p[1], &p[2], &a);
    report.integer("result", got);
    report.numbers("out", &a.x, 3);
    if (got != model::circle(&p[0], &p[1], &p[2], &b) || !same_floats(&a, &b, sizeof a)) differs("circle");
#elif ARCUV_FUZZ_EXPORT == ARCUV_ORD_ADD_ARC
    float arc = in.f();
    arcuv_bool positive = in.byte();
    const float got = L.add_arc(&p[0], &p[1], arc, positive);
    report.number("arc", arc);
    report.integer("positive", positive);
    report.number("result", got);
    if (!same(got, model::add_arc(&p[0], &p[1], arc, positive))) differs("add_arc");
#elif ARCUV_FUZZ_EXPORT == ARCUV_ORD_VERTEX_ANGLE
    const float got = L.vertex_angle(&p[0], &p[1], &p[2]);
    report.number("result", got);
    if (!same(got, model::vertex_angle(&p[0], &p[1], &p[2]))) differs("vertex_angle");
#elif ARCUV_FUZZ_EXPORT == ARCUV_ORD_POINT_ON_ARC
    arcuv_f2 a = {-7, -7}, b = a;
    L.point_on_arc(p[0].x, p[0].y, &p[1], &a);
    report.point("out", a);
    model::point_on_arc(p[0].x, p[0].y, &p[1], &b);
    if (!same_floats(&a, &b, sizeof a)) differs("point_on_arc");
#else
    // The chain exports: exactly n elements per array.
    int n = in.count();
    // The export still receives the raw n, negative or zero, while the arrays hold no elements in
    // that case.
    size_t cnt = static_cast<size_t>(n > 0 ? n : 0);
    std::vector<arcuv_f2> pts(cnt);
    for (auto& q : pts) q = in.p2();
    // Going upwards lets a copy be copied again, so 1, 2, 3 with both bytes at 0 becomes 1, 1, 1.
    for (size_t i = 1; i < cnt; ++i)
        if (in.byte() % 5 == 0) pts[i] = pts[i - 1];  // runs of duplicates
    report.integer("n", n);
    report.points("pts", pts.data(), cnt);
#if ARCUV_FUZZ_EXPORT == ARCUV_ORD_SMOOTH
    std::vector<arcuv_f3> pos(cnt);
    for (auto& q : pos) q = {in.f(), in.f(), in.f()};
    float weight = in.f();
    std::vector<float> cum3d(cnt, -7.0f), seg2d(cnt, -7.0f), cum2d(cnt, -7.0f);
    if (cnt) cum3d[0] = (in.byte() & 1) ? 0.0f : in.f();
    std::vector<arcuv_f2> out(cnt, {-7, -7});
    // The model's arrays are copied before the call, because the export writes into the originals;
    // mc3[0] is still the starting value when it is reported.
    auto mc3 = cum3d, ms2 = seg2d, mc2 = cum2d;
    auto mout = out;
    L.smooth(n, weight, cum3d.data(), pos.data(), seg2d.data(), cum2d.data(), pts.data(), out.data());
    report.number("weight", weight);
    if (cnt) report.number("cum3d0", mc3[0]);
    report.numbers("seg2d", seg2d.data(), cnt);
    report.numbers("cum2d", cum2d.data(), cnt);
    report.numbers("cum3d", cum3d.data(), cnt);
    report.points("out", out.data(), cnt);
    model::smooth(n, weight, mc3.data(), pos.data(), ms2.data(), mc2.data(), pts.data(), mout.data());
    check(out, mout, "smooth");
    check(cum3d, mc3, "smooth cum3d");
    check(seg2d, ms2, "smooth seg2d");
    check(cum2d, mc2, "smooth cum2d");
#elif ARCUV_FUZZ_EXPORT == ARCUV_ORD_PROPAGATE
    arcuv_f2 ref = in.p2();
    if (cnt && (in.byte() & 1)) ref = pts[0];
    int steps = static_cast<int8_t>(in.byte()), step = static_cast<int8_t>(in.byte());
    std::vector<arcuv_f2> out(cnt, {-7, -7}), mout = out;
    L.propagate(n, steps, step, pts.data(), &ref, out.data());
    report.point("ref", ref);
    report.integer("steps", steps);
    report.integer("step", step);
    report.points("out", out.data(), cnt);
    model::propagate(n, steps, step, pts.data(), &ref, mout.data());
    check(out, mout, "propagate");
    // In place, as the header allows.
    std::vector<arcuv_f2> inplace = pts;
    // Input and output are one array here, held against the model's result for separate arrays.
    L.propagate(n, steps, step, inplace.data(), &ref, inplace.data());
    check(inplace, mout, "propagate in place");
#elif ARCUV_FUZZ_EXPORT == ARCUV_ORD_STRAIGHTEN || ARCUV_FUZZ_EXPORT == ARCUV_ORD_AUTO_ALIGN
    arcuv_f2 a = in.p2(), b = (in.byte() & 1) ? a : in.p2();
    std::vector<arcuv_f2> out(cnt, {-7, -7}), mout = out;
    report.point("a", a);
    report.point("b", b);
#if ARCUV_FUZZ_EXPORT == ARCUV_ORD_STRAIGHTEN
    L.straighten(n, &a, &b, out.data());
    report.points("out", out.data(), cnt);
    model::straighten(n, &a, &b, mout.data());
    check(out, mout, "straighten");
#else
    // The call may change a, so the model works on its own copy and the two are compared
    // afterwards.
    arcuv_f2 ma = a;
    L.auto_align(n, &a, &b, out.data());
    report.points("out", out.data(), cnt);
    report.point("a_after", a);
    model::auto_align(n, &ma, &b, mout.data());
    check(out, mout, "auto_align");
    if (!same_floats(&a, &ma, sizeof a)) differs("auto_align a");
#endif
#endif
#endif
    return 0;
}
