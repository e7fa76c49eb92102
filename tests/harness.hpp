// A small test harness that builds with every toolchain arcuv targets, mingw included.
//
// Each test executable is run as:  arcuv_tests <library> <arcuv.def> [suite ...]
// and prints one line per failed check and a closing "N passed, N failed" line.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "arcuv_loader.hpp"

namespace t {

struct Case {
    const char* suite;
    const char* name;
    void (*fn)();
};

inline std::vector<Case>& registry() {
    static std::vector<Case> cases;
    return cases;
}

struct Register {
    Register(const char* suite, const char* name, void (*fn)()) {
        registry().push_back({suite, name, fn});
    }
};

// Failures of the running case.
inline int& failures() {
    static int n = 0;
    return n;
}

inline void fail(const char* file, int line, const std::string& what) {
    ++failures();
    if (failures() <= 40) printf("  %s:%d: %s\n", file, line, what.c_str());
}

#if defined(__EMSCRIPTEN__) && defined(ARCUV_LOADER_WASM_HOST)
// Node's environment (shims.js): Emscripten's own getenv sees only defaults.
extern "C" const char* arcuv_js_getenv(const char* name);
inline const char* env(const char* name) { return arcuv_js_getenv(name); }
#else
inline const char* env(const char* name) { return getenv(name); }
#endif

inline uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// FNV-1a, 64 bits, over each UV's u then v bits, little-endian: the digest the shared
// case tables list, which the other hosts compute the same way.
inline std::string digest(const std::vector<arcuv_f2>& uvs) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const arcuv_f2& p : uvs)
        for (float f : {p.x, p.y}) {
            const uint32_t b = bits(f);
            for (int k = 0; k < 4; ++k) {
                h ^= (b >> (8 * k)) & 0xffu;
                h *= 0x100000001b3ull;
            }
        }
    char hex[20];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

inline float from_bits(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Same bits, or both NaN: NaN payloads depend on operand order the compiler may swap.
inline bool same(float a, float b) { return bits(a) == bits(b) || (isnan(a) && isnan(b)); }

inline std::string show(float f) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.9g (0x%08x)", static_cast<double>(f), bits(f));
    return buf;
}

// The library under test and its export table, set up by main().
struct Target {
    arcuv::Library lib;
    std::string path;
    std::string def_path;
    std::vector<std::pair<std::string, int>> def;  // name, ordinal

    bool listed(const char* name) const {
        for (auto& e : def)
            if (e.first == name) return true;
        return false;
    }
};

inline Target& target() {
    static Target tg;
    return tg;
}

// A case about one export fails, and stops, when the export table does not list it or
// the library does not resolve it: every export is required.
#define T_NEED(member, NAME)                                                  \
    do {                                                                      \
        if (!t::target().listed(NAME)) {                                      \
            T_FAIL("export " #member " is not in the export table arcuv.def"); \
            return;                                                           \
        }                                                                     \
        if (!t::target().lib.member) {                                        \
            T_FAIL("listed export " #member " does not resolve");             \
            return;                                                           \
        }                                                                     \
    } while (0)

}  // namespace t

#define T_CAT2(a, b) a##b
#define T_CAT(a, b) T_CAT2(a, b)
#define TEST(suite, name)                                                      \
    static void T_CAT(test_, T_CAT(suite, T_CAT(_, name)))();                  \
    static t::Register T_CAT(reg_, T_CAT(suite, T_CAT(_, name)))(              \
        #suite, #name, &T_CAT(test_, T_CAT(suite, T_CAT(_, name))));           \
    static void T_CAT(test_, T_CAT(suite, T_CAT(_, name)))()

#define T_FAIL(msg) t::fail(__FILE__, __LINE__, std::string(msg))
#define CHECK(cond)                                  \
    do {                                             \
        if (!(cond)) T_FAIL("CHECK(" #cond ")");     \
    } while (0)
#define CHECK_MSG(cond, msg)                                        \
    do {                                                            \
        if (!(cond)) T_FAIL(std::string("CHECK(" #cond "): ") + (msg)); \
    } while (0)
// Floats compared bit for bit (NaN matches NaN).
#define CHECK_SAME(got, want, ctx)                                                     \
    do {                                                                               \
        float g_ = (got), w_ = (want);                                                 \
        if (!t::same(g_, w_))                                                          \
            T_FAIL(std::string(ctx) + ": " #got " = " + t::show(g_) + ", want " +      \
                   t::show(w_));                                                       \
    } while (0)
// Floats compared with a stated absolute tolerance.
#define CHECK_NEAR(got, want, tol, ctx)                                                \
    do {                                                                               \
        float g_ = (got), w_ = (want);                                                 \
        if (!(fabsf(g_ - w_) <= (tol)))                                                \
            T_FAIL(std::string(ctx) + ": " #got " = " + t::show(g_) + ", want " +      \
                   t::show(w_) + " within " #tol);                                     \
    } while (0)
