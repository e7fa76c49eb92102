// A 32-bit host may keep its stack only 4-byte aligned: every export is called with the
// stack pointer at each of the four offsets mod 16 and must give the model's bits.
#include "harness.hpp"
#include "model.hpp"
#include "random.hpp"
#include "stack_shift.h"

#if UINTPTR_MAX == 0xFFFFFFFFu

namespace {

// Argument slots of one call, pushed as the C convention pushes them.
struct Slots {
    // Each append writes v[n] and steps n, so a chain may hold at most ARCUV_SHIFT_MAX_ARGS slots;
    // the eight arguments of smooth fill it exactly.
    uint32_t v[ARCUV_SHIFT_MAX_ARGS];
    int32_t n = 0;
    Slots& p(const void* ptr) {
        // Narrowing to 32 bits loses nothing, since the suite is compiled only where a pointer has
        // 32 bits.
        v[n++] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
        return *this;
    }
    Slots& i(int32_t x) {
        v[n++] = static_cast<uint32_t>(x);
        return *this;
    }
    Slots& f(float x) {
        // The slot carries the float's bit pattern, not its value converted to an integer: a float
        // argument takes 4 bytes of stack like the others.
        v[n++] = t::bits(x);
        return *this;
    }
};

// The cast drops fn's signature, so the compiler no longer checks the slots: their order and kinds
// must match the export's parameters by hand. Pass fret exactly when fn returns a float, since the
// trampoline then pops st(0); without it a float result would stay on the x87 stack. For a void
// export the returned eax means nothing.
template <class Fn>
uint32_t call(Fn fn, const Slots& s, int32_t offset, float* fret = nullptr) {
    return arcuv_call_shifted(reinterpret_cast<const void*>(fn), s.v, s.n, offset, fret);
}

bool same_points(const arcuv_f2* a, const arcuv_f2* b, int n) {
    for (int i = 0; i < n; ++i)
        if (!t::same(a[i].x, b[i].x) || !t::same(a[i].y, b[i].y)) return false;
    return true;
}

}  // namespace

TEST(stack, every_export_at_every_4_byte_offset) {
    arcuv::Library& L = t::target().lib;
    const int n = 24;
    int calls = 0;
    for (int32_t offset = 0; offset < 16; offset += 4) {
        std::string at = "esp mod 16 = " + std::to_string(offset);
        for (int round = 0; round < 50; ++round) {
            // The seed depends on the round alone, so all four offsets see the same inputs and a
            // failure at just one of them points to alignment.
            t::Rng rng(static_cast<uint64_t>(round) * 7919u + 1);
            arcuv_f2 uv[n], out[n], want[n];
            arcuv_f3 pos[n];
            for (int i = 0; i < n; ++i) {
                uv[i] = {rng.unit() * 4, rng.unit() * 4};
                pos[i] = {rng.unit(), rng.unit(), rng.unit()};
            }
            // Export and model get separate work arrays, so neither can read what the other left.
            float cum3d[n] = {0}, seg2d[n], cum2d[n], mc3[n] = {0}, ms2[n], mc2[n];
            float weight = rng.unit() * 2;
            call(L.smooth, Slots().i(n).f(weight).p(cum3d).p(pos).p(seg2d).p(cum2d).p(uv).p(out), offset);
            model::smooth(n, weight, mc3, pos, ms2, mc2, uv, want);
            CHECK_MSG(same_points(out, want, n), at + ": smooth");

            call(L.propagate, Slots().i(n).i(5).i(2).p(uv).p(&uv[3]).p(out), offset);
            model::propagate(n, 5, 2, uv, &uv[3], want);
            CHECK_MSG(same_points(out, want, n), at + ": propagate");

            call(L.straighten, Slots().i(n).p(&uv[0]).p(&uv[1]).p(out), offset);
            model::straighten(n, &uv[0], &uv[1], want);
            CHECK_MSG(same_points(out, want, n), at + ": straighten");

            // auto_align takes its first point through a non-const pointer, so export and model
            // each get a copy, and what they leave in it is compared too.
            arcuv_f2 a = uv[2], ma = uv[2];
            call(L.auto_align, Slots().i(n).p(&a).p(&uv[3]).p(out), offset);
            model::auto_align(n, &ma, &uv[3], want);
            CHECK_MSG(same_points(out, want, n) && same_points(&a, &ma, 1), at + ": auto_align");

            arcuv_f3 c = {0, 0, 0}, mc = {0, 0, 0};
            // A truth value fills only the low byte of eax; the mask removes the rest before the
            // comparison.
            uint32_t got = call(L.circle, Slots().p(&uv[5]).p(&uv[6]).p(&uv[7]).p(&c), offset) & 0xFFu;
            CHECK_MSG(got == model::circle(&uv[5], &uv[6], &uv[7], &mc), at + ": circle result");
            CHECK_SAME(c.x, mc.x, at + ": circle");
            CHECK_SAME(c.z, mc.z, at + ": circle");

            got = call(L.clockwise, Slots().p(&uv[5]).p(&uv[6]).p(&uv[7]).p(&uv[8]), offset) & 0xFFu;
            CHECK_MSG(got == model::clockwise(&uv[5], &uv[6], &uv[7], &uv[8]), at + ": clockwise");

            float f = 0;
            call(L.vertex_angle, Slots().p(&uv[5]).p(&uv[6]).p(&uv[7]), offset, &f);
            CHECK_SAME(f, model::vertex_angle(&uv[5], &uv[6], &uv[7]), at + ": vertex_angle");

            arcuv_bool positive = static_cast<arcuv_bool>(round & 1);
            call(L.add_arc, Slots().p(&uv[5]).p(&uv[8]).f(uv[9].x).i(positive), offset, &f);
            CHECK_SAME(f, model::add_arc(&uv[5], &uv[8], uv[9].x, positive), at + ": add_arc");

            arcuv_f2 p = {0, 0}, mp = {0, 0};
            call(L.point_on_arc, Slots().f(uv[10].x).f(uv[10].y).p(&uv[11]).p(&p), offset);
            model::point_on_arc(uv[10].x, uv[10].y, &uv[11], &mp);
            CHECK_MSG(same_points(&p, &mp, 1), at + ": point_on_arc");
            calls += 9;
        }
    }
    printf("  %d calls at esp mod 16 = 0, 4, 8 and 12, all with the model's bits\n", calls);
}

#endif
