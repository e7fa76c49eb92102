// No export allocates. On Linux the test process replaces malloc, calloc, realloc, free and
// the global operator new, and counts the calls made while exports run. On Windows the
// DLL's own import slots for the C runtime's allocator are redirected to counting
// wrappers (the DLL imports them for its runtime start-up, so an import check alone
// cannot tell). Sanitizer builds bring their own allocator and skip the count.
#include <new>

#include "calls.hpp"
#include "harness.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARCUV_COUNT_ALLOCS 0
#else
#define ARCUV_COUNT_ALLOCS 1
#endif

namespace {
volatile bool g_counting = false;
volatile long g_allocs = 0;
}  // namespace

#if ARCUV_COUNT_ALLOCS && !defined(_WIN32)

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    if (g_counting) g_allocs = g_allocs + 1;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t k) {
    if (g_counting) g_allocs = g_allocs + 1;
    return __libc_calloc(n, k);
}
void* realloc(void* p, size_t n) {
    if (g_counting) g_allocs = g_allocs + 1;
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t n) {
    if (g_counting) g_allocs = g_allocs + 1;
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {
bool start_counting(std::string*) { return true; }
void* probe_alloc() { return malloc(16); }
}  // namespace

#elif ARCUV_COUNT_ALLOCS && defined(_WIN32)

#include <windows.h>

namespace {

typedef void*(__cdecl* malloc_fn)(size_t);
typedef void*(__cdecl* calloc_fn)(size_t, size_t);
typedef void*(__cdecl* realloc_fn)(void*, size_t);
malloc_fn real_malloc;
calloc_fn real_calloc;
realloc_fn real_realloc;
ULONG_PTR* g_first_slot;  // a redirected slot, to probe the counting through it
enum { kMalloc, kCalloc, kRealloc } g_first_kind;

void* __cdecl count_malloc(size_t n) {
    if (g_counting) g_allocs = g_allocs + 1;
    return real_malloc(n);
}
void* __cdecl count_calloc(size_t n, size_t k) {
    if (g_counting) g_allocs = g_allocs + 1;
    return real_calloc(n, k);
}
void* __cdecl count_realloc(void* p, size_t n) {
    if (g_counting) g_allocs = g_allocs + 1;
    return real_realloc(p, n);
}

// Points the DLL's import slots for the allocator at the counting wrappers.
bool start_counting(std::string* why) {
    static bool patched = false;
    if (patched) return true;
    HMODULE mod = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(t::target().lib.symbol(ARCUV_NAME_SMOOTH)), &mod)) {
        *why = "cannot find the DLL's module";
        return false;
    }
    char* base = reinterpret_cast<char*>(mod);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (_stricmp(base + d->Name, "msvcrt.dll") != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            void* wrapper = nullptr;
            if (strcmp(name, "malloc") == 0) {
                real_malloc = reinterpret_cast<malloc_fn>(slots->u1.Function);
                wrapper = reinterpret_cast<void*>(count_malloc);
            } else if (strcmp(name, "calloc") == 0) {
                real_calloc = reinterpret_cast<calloc_fn>(slots->u1.Function);
                wrapper = reinterpret_cast<void*>(count_calloc);
            } else if (strcmp(name, "realloc") == 0) {
                real_realloc = reinterpret_cast<realloc_fn>(slots->u1.Function);
                wrapper = reinterpret_cast<void*>(count_realloc);
            }
            if (!wrapper) continue;
            if (!g_first_slot) {
                g_first_slot = &slots->u1.Function;
                g_first_kind = strcmp(name, "malloc") == 0 ? kMalloc : strcmp(name, "calloc") == 0 ? kCalloc : kRealloc;
            }
            DWORD old;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(wrapper);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        }
    }
    if (!g_first_slot) {
        *why = "the DLL imports no allocator to watch";
        return false;
    }
    patched = true;
    return true;
}

// An allocation made through the DLL's own redirected import slot.
void* probe_alloc() {
    switch (g_first_kind) {
    case kMalloc: return reinterpret_cast<malloc_fn>(*g_first_slot)(16);
    case kCalloc: return reinterpret_cast<calloc_fn>(*g_first_slot)(1, 16);
    default: return reinterpret_cast<realloc_fn>(*g_first_slot)(nullptr, 16);
    }
}

}  // namespace

#endif

#if ARCUV_COUNT_ALLOCS
TEST(alloc, exports_make_no_heap_allocation) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    std::string why;
    if (!start_counting(&why)) {
        T_FAIL(why);
        return;
    }
    // The counter itself must see an allocation, or a zero below would prove nothing.
    g_allocs = 0;
    g_counting = true;
    void* probe = probe_alloc();
    g_counting = false;
    free(probe);
    CHECK_MSG(g_allocs == 1, "the allocation counter does not count");

    g_allocs = 0;
    g_counting = true;
    for (int i = 0; i < 200; ++i) t::call_every_export();
    g_counting = false;
    CHECK_MSG(g_allocs == 0, std::to_string(g_allocs) + " allocations during export calls");
}
#endif
