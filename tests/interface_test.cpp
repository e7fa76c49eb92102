// The binary interface: names, ordinals, the U+0394 spelling, the x87 stack on i386,
// the one-byte flag and one-byte truth results.
#include "calls.hpp"
#include "harness.hpp"

namespace {

struct Export {
    const char* name;
    int ordinal;
    void* (*slot)();  // the loader's pointer for this export
};

#define EXPORT_ROW(KEY, key) \
    {ARCUV_NAME_##KEY, ARCUV_ORD_##KEY, [] { return reinterpret_cast<void*>(t::target().lib.key); }},
const Export kExports[] = {ARCUV_EXPORTS(EXPORT_ROW)};
#undef EXPORT_ROW
const size_t kCount = sizeof kExports / sizeof kExports[0];

// U+0394 (CE 94) replaced by the look-alike U+2206 INCREMENT (E2 88 86).
std::string increment_spelling(const char* name) {
    std::string s(name);
    for (size_t at; (at = s.find("\xCE\x94")) != std::string::npos;) s.replace(at, 2, "\xE2\x88\x86");
    return s;
}

}  // namespace

TEST(interface, header_names_follow_byte_order_and_the_def_file) {
    CHECK_MSG(t::target().def.size() == kCount, "arcuv.def lists " + std::to_string(t::target().def.size()) +
                                                   " exports, arcuv.h " + std::to_string(kCount));
    for (size_t i = 0; i < kCount; ++i) {
        CHECK_MSG(kExports[i].ordinal == static_cast<int>(i) + 1, kExports[i].name);
        if (i > 0) CHECK_MSG(strcmp(kExports[i - 1].name, kExports[i].name) < 0, kExports[i].name);
    }
    std::vector<std::string> seen;
    for (auto& e : t::target().def) {
        bool known = false;
        for (auto& x : kExports)
            if (e.first == x.name) {
                known = true;
                CHECK_MSG(e.second == x.ordinal, e.first + " has ordinal " + std::to_string(e.second));
            }
        CHECK_MSG(known, "the export table lists an unknown name: " + e.first);
        for (auto& s : seen) CHECK_MSG(s != e.first, "listed twice: " + e.first);
        seen.push_back(e.first);
    }
}

TEST(interface, listed_exports_resolve_by_name_and_others_do_not) {
    for (auto& x : kExports) {
        void* by_name = t::target().lib.symbol(x.name);
        if (t::target().listed(x.name)) {
            CHECK_MSG(by_name != nullptr, std::string("listed but not exported: ") + x.name);
            CHECK_MSG(x.slot() == by_name, x.name);
        } else {
            CHECK_MSG(by_name == nullptr, std::string("exported but not listed: ") + x.name);
        }
        CHECK_MSG(t::target().lib.symbol(increment_spelling(x.name).c_str()) == nullptr,
                  std::string("resolves with U+2206: ") + x.name);
    }
}

#ifdef _WIN32
TEST(interface, dll_carries_the_version_resource) {
    std::wstring path(t::target().path.begin(), t::target().path.end());
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    CHECK_MSG(size > 0, "no version resource");
    if (size == 0) return;
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    CHECK(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed);
    if (!fixed) return;
    CHECK(HIWORD(fixed->dwFileVersionMS) == ARCUV_VERSION_MAJOR);
    CHECK(LOWORD(fixed->dwFileVersionMS) == ARCUV_VERSION_MINOR);
    CHECK(HIWORD(fixed->dwFileVersionLS) == ARCUV_VERSION_PATCH);
    wchar_t* product = nullptr;
    CHECK(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                         reinterpret_cast<void**>(&product), &len) && product && std::wstring(product) == L"arcuv");
}

TEST(interface, ordinals_resolve_to_the_named_function) {
    for (auto& x : kExports) {
        void* by_ord = t::target().lib.ordinal(x.ordinal);
        if (t::target().listed(x.name))
            CHECK_MSG(by_ord != nullptr && by_ord == t::target().lib.symbol(x.name), x.name);
        else
            CHECK_MSG(by_ord == nullptr, std::string("ordinal taken but not listed: ") + x.name);
    }
    CHECK(t::target().lib.ordinal(10) == nullptr);
}
#endif

#if defined(__i386__)
// Abridged x87 tag byte from FXSAVE: one bit per register in use.
static unsigned x87_registers_in_use() {
    alignas(16) unsigned char area[512];
    __asm__ volatile("fxsave %0" : "=m"(area));
    return area[4];
}

TEST(interface, x87_stack_is_left_empty) {
    CHECK(x87_registers_in_use() == 0);
    for (int i = 0; i < 100; ++i) t::call_every_export();
    CHECK_MSG(x87_registers_in_use() == 0, "an export left values on the x87 stack");
}
#endif

TEST(interface, flag_reads_its_low_byte_only) {
    T_NEED(add_arc, ARCUV_NAME_ADD_ARC);
    // The flag travels in a 4-byte slot (or a 64-bit register); only its low byte counts.
    typedef float (*wide_flag_fn)(const arcuv_f2*, const arcuv_f2*, float, uint32_t);
    auto wide = reinterpret_cast<wide_flag_fn>(t::target().lib.symbol(ARCUV_NAME_ADD_ARC));
    arcuv_f2 p = {1, 0}, centre = {0, 0};
    float pos = t::target().lib.add_arc(&p, &centre, 1.0f, 1);
    float neg = t::target().lib.add_arc(&p, &centre, 1.0f, 0);
    CHECK(!t::same(pos, neg));
    struct { uint32_t slot; bool positive; } rows[] = {
        {0, false}, {1, true}, {2, true}, {0xFF, true}, {0x100, false}, {0x101, true}, {0xFFFFFF00u, false}};
    for (auto& r : rows)
        CHECK_SAME(wide(&p, &centre, 1.0f, r.slot), r.positive ? pos : neg,
                   "slot " + std::to_string(r.slot));
}

TEST(interface, truth_results_are_zero_or_one) {
    T_NEED(clockwise, ARCUV_NAME_CLOCKWISE);
    T_NEED(circle, ARCUV_NAME_CIRCLE);
    arcuv_f2 pts[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {2, 2}, {0, 0}, {NAN, 1}};
    arcuv_f2 centre = {0.25f, -0.125f};
    for (auto& a : pts)
        for (auto& b : pts)
            for (auto& c : pts) {
                arcuv_f3 out;
                CHECK(t::target().lib.clockwise(&a, &b, &c, &centre) <= 1);
                CHECK(t::target().lib.circle(&a, &b, &c, &out) <= 1);
            }
}

#if defined(__i386__) || defined(__x86_64__)  // WebAssembly has one fixed environment
// The floating-point environment a host relies on: the SSE control and status register
// and the x87 control word. Exception flags are sticky status a NaN-producing operation
// may set; everything else (rounding, masks, flush-to-zero, denormals-are-zero, precision)
// must come back as the host left it.
namespace {

unsigned mxcsr() {
    unsigned m;
    __asm__ volatile("stmxcsr %0" : "=m"(m));
    return m;
}
void set_mxcsr(unsigned m) { __asm__ volatile("ldmxcsr %0" : : "m"(m)); }
unsigned short x87_control() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

const unsigned kMxcsrFlags = 0x3F;  // IE DE ZE OE UE PE

}  // namespace

TEST(interface, floating_point_environment_is_left_alone) {
    const unsigned saved = mxcsr();
    // The default environment, then a host that rounds towards zero with flush-to-zero,
    // then one that rounds up: each must survive every export untouched.
    for (unsigned control : {0x1F80u, 0x1F80u | 0x6000u | 0x8040u, 0x1F80u | 0x4000u}) {
        set_mxcsr(control);
        unsigned short cw = x87_control();
        for (int i = 0; i < 20; ++i) t::call_every_export();
        unsigned now = mxcsr();
        char buf[96];
        snprintf(buf, sizeof buf, "MXCSR control 0x%04x came back as 0x%04x", control, now & ~kMxcsrFlags);
        CHECK_MSG((now & ~kMxcsrFlags) == control, buf);
        CHECK_MSG(x87_control() == cw, "the x87 control word changed");
    }
    set_mxcsr(saved);
}

TEST(interface, documented_results_under_the_default_environment) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    const unsigned saved = mxcsr();
    set_mxcsr(0x1F80u);  // round to nearest, all exceptions masked, no flush-to-zero
    arcuv_f3 pos[4] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    arcuv_f2 uv[4] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}}, out[4];
    float cum3d[4] = {0}, seg2d[4], cum2d[4];
    t::target().lib.smooth(4, 1.0f, cum3d, pos, seg2d, cum2d, uv, out);
    CHECK_NEAR(out[1].x, 2.0f, 1e-6f, "weight 1 follows the 3D lengths");
    CHECK_NEAR(out[2].x, 3.0f, 1e-6f, "weight 1 follows the 3D lengths");
    set_mxcsr(saved);
}
#endif
