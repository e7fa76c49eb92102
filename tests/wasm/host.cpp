// The test harness as a WebAssembly host of arcuv.wasm, run in Node: the loader's two
// hooks, and one forwarding function per export. arcuv.wasm has its own memory, so each
// call copies its arrays there and back (shims.js), keeping overlapping arrays
// overlapping, which is what the aliasing cases need. The names come from arcuv.h
// (ARCUV_EXPORTS, ARCUV_NAME_*), which the interface suite holds to arcuv.def; shims.js
// keeps no copy of them, only the record layouts below.
#include <string.h>

#include "arcuv.h"

extern "C" {
int arcuv_js_open(const char* path);
int arcuv_js_call(const char* name, int record, const void* args);

int arcuv_wasm_open(const char* path) { return arcuv_js_open(path); }
}

namespace {

// Each forwarder lays its arguments out in one of these records, which shims.js reads.
enum Record {
    kFourPoints = 1,  // four point pointers (clockwise)
    kCircle,          // three point pointers and the f3 result's
    kAddArc,          // FloatResult
    kVertexAngle,     // three point pointers, then the float result
    kSmooth,
    kPropagate,
    kLine,            // n, then a, b and out (straighten, auto_align)
    kPointOnArc,
};
arcuv_bool clockwise(const arcuv_f2* a, const arcuv_f2* b, const arcuv_f2* c, const arcuv_f2* centre) {
    const void* args[] = {a, b, c, centre};
    return static_cast<arcuv_bool>(arcuv_js_call(ARCUV_NAME_CLOCKWISE, kFourPoints, args));
}
arcuv_bool circle(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* p3, arcuv_f3* out) {
    const void* args[] = {p1, p2, p3, out};
    return static_cast<arcuv_bool>(arcuv_js_call(ARCUV_NAME_CIRCLE, kCircle, args));
}
struct FloatResult {
    const void* ptrs[2];
    float arc;
    uint32_t positive;
    float result;
};
// The flag's whole slot goes to arcuv.wasm as the caller gave it, so the tests see how
// the module reads it.
float add_arc(const arcuv_f2* p, const arcuv_f2* centre, float arc, arcuv_flag positive) {
    FloatResult r = {{p, centre}, arc, positive, 0};
    arcuv_js_call(ARCUV_NAME_ADD_ARC, kAddArc, &r);
    return r.result;
}
float vertex_angle(const arcuv_f2* p1, const arcuv_f2* p2, const arcuv_f2* vertex) {
    struct {
        const void* ptrs[3];
        float result;
    } r = {{p1, p2, vertex}, 0};
    arcuv_js_call(ARCUV_NAME_VERTEX_ANGLE, kVertexAngle, &r);
    return r.result;
}
void smooth(int32_t n, float weight, float* cum3d, const arcuv_f3* pos, float* seg2d, float* cum2d,
            const arcuv_f2* uvIn, arcuv_f2* uvOut) {
    struct {
        int32_t n;
        float weight;
        const void* ptrs[6];
    } r = {n, weight, {cum3d, pos, seg2d, cum2d, uvIn, uvOut}};
    arcuv_js_call(ARCUV_NAME_SMOOTH, kSmooth, &r);
}
void propagate(int32_t n, int32_t steps, int32_t step, const arcuv_f2* pts, const arcuv_f2* ref, arcuv_f2* out) {
    struct {
        int32_t n, steps, step;
        const void* ptrs[3];
    } r = {n, steps, step, {pts, ref, out}};
    arcuv_js_call(ARCUV_NAME_PROPAGATE, kPropagate, &r);
}
void straighten(int32_t n, const arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out) {
    struct {
        int32_t n;
        const void* ptrs[3];
    } r = {n, {a, b, out}};
    arcuv_js_call(ARCUV_NAME_STRAIGHTEN, kLine, &r);
}
void point_on_arc(float angle, float radius, const arcuv_f2* centre, arcuv_f2* out) {
    struct {
        float angle, radius;
        const void* ptrs[2];
    } r = {angle, radius, {centre, out}};
    arcuv_js_call(ARCUV_NAME_POINT_ON_ARC, kPointOnArc, &r);
}
void auto_align(int32_t n, arcuv_f2* a, const arcuv_f2* b, arcuv_f2* out) {
    struct {
        int32_t n;
        const void* ptrs[3];
    } r = {n, {a, b, out}};
    arcuv_js_call(ARCUV_NAME_AUTO_ALIGN, kLine, &r);
}

}  // namespace

extern "C" int arcuv_js_has(const char* name);

extern "C" void* arcuv_wasm_symbol(const char* name) {
    if (!arcuv_js_has(name)) return nullptr;  // only what the module exports resolves
#define FORWARDER(KEY, key) \
    if (strcmp(name, ARCUV_NAME_##KEY) == 0) return reinterpret_cast<void*>(&key);
    ARCUV_EXPORTS(FORWARDER)
#undef FORWARDER
    return nullptr;
}
