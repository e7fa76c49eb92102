// Guard pages: every array an export takes is placed flush against an inaccessible page,
// once ending at it and once starting right after one, and every input is read-only.
// A read or write one element outside the documented range, or a write into an input,
// faults; the fault handler names the case and ends the run.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "harness.hpp"
#include "random.hpp"

namespace {

const char* g_case = "";  // what is running, for the fault handler
// Static storage lets the fault handler read the text without allocating; name_case cuts longer
// text to fit.
char g_case_buf[200];

#ifdef _WIN32
LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    // A vectored handler sees exceptions before frame-based handlers do, so anything other than an
    // access violation is passed on.
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    fprintf(stdout, "  FAULT: access outside the documented elements in: %s\n", g_case);
    fflush(stdout);
    ExitProcess(3);
}
void install_handler() {
    static bool done = false;
    // Each registration adds another handler to the process, and both tests call this function, so
    // the static flag limits it to one.
    if (!done) AddVectoredExceptionHandler(1, on_fault);
    done = true;
}
size_t page_size() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize;
}
#else
// Uses write, strlen and _exit because printf and exit are not async-signal-safe. It must not
// return: the faulting instruction would run again and fault again.
void on_fault(int) {
    const char prefix[] = "  FAULT: access outside the documented elements in: ";
    ssize_t r = write(1, prefix, sizeof prefix - 1);
    r = write(1, g_case, strlen(g_case));
    r = write(1, "\n", 1);
    (void)r;
    _exit(3);
}
void install_handler() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fault;
    sigaction(SIGSEGV, &sa, nullptr);
    // Some systems report a protection fault on mapped memory as SIGBUS instead of SIGSEGV.
    sigaction(SIGBUS, &sa, nullptr);
}
size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
#endif

// Pages for `bytes`, with an inaccessible page on each side.
class Guarded {
public:
    explicit Guarded(size_t bytes) {
        size_t pg = page_size();
        // Rounds up to whole pages, since protection works per page: with 4096-byte pages, 160
        // bytes take 4096 and 4097 bytes take 8192.
        usable_ = (bytes + pg - 1) / pg * pg;
        // An empty array still gets one page. Placed at the end, its pointer lies on the trailing
        // guard page, so touching even element 0 faults.
        if (usable_ == 0) usable_ = pg;
        total_ = usable_ + 2 * pg;
#ifdef _WIN32
        base_ = static_cast<char*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_, pg, PAGE_NOACCESS, &old);
        VirtualProtect(base_ + pg + usable_, pg, PAGE_NOACCESS, &old);
#else
        base_ = static_cast<char*>(mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_, pg, PROT_NONE);
        mprotect(base_ + pg + usable_, pg, PROT_NONE);
#endif
        // Only the middle may be written from here on; touching either guard page would fault.
        memset(base_ + pg, 0x55, usable_);
        begin_ = base_ + pg;
    }
    ~Guarded() {
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, total_);
#endif
    }
    // A copy would release the same pages a second time.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // `count` elements ending at the trailing guard page, or starting after the leading one.
    template <class T>
    T* place(size_t count, bool at_end) {
        // Only the side flush with a guard page is exact; the rest of the page is accessible
        // slack. 40 floats at the end of a 4096-byte page start at offset 3936, so an overrun
        // faults at once but a short underrun does not. Hence the two placements.
        return reinterpret_cast<T*>(at_end ? begin_ + usable_ - count * sizeof(T) : begin_);
    }
    // Covers the slack as well as the elements, so a stray write between the guard pages faults
    // too.
    void read_only() {
#ifdef _WIN32
        DWORD old;
        VirtualProtect(begin_, usable_, PAGE_READONLY, &old);
#else
        mprotect(begin_, usable_, PROT_READ);
#endif
    }

private:
    char* base_ = nullptr;
    char* begin_ = nullptr;
    size_t usable_ = 0, total_ = 0;
};

// One guarded array of `count` T, filled by `fill`, optionally made read-only.
template <class T>
struct Arr {
    // Declared before p because p's initializer calls g.place, and members are initialized in
    // declaration order.
    Guarded g;
    T* p;
    Arr(size_t count, bool at_end, bool input, t::Rng& rng)
        : g(count * sizeof(T)), p(g.place<T>(count, at_end)) {
        float* f = reinterpret_cast<float*>(p);
        for (size_t i = 0; i < count * sizeof(T) / 4; ++i) f[i] = rng.coord();
        // Must follow the fill, which would otherwise fault on its own writes.
        if (input) g.read_only();
    }
};

void name_case(const char* exp, int n, bool at_end, const char* extra = "") {
    snprintf(g_case_buf, sizeof g_case_buf, "%s, n = %d, arrays %s a guard page%s", exp, n,
             at_end ? "ending at" : "starting after", extra);
    g_case = g_case_buf;
}

const int kMinCount = -2, kMaxCount = 40;
int g_cases = 0;

}  // namespace

TEST(guard, chain_exports_stay_inside_their_arrays) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    T_NEED(straighten, ARCUV_NAME_STRAIGHTEN);
    T_NEED(auto_align, ARCUV_NAME_AUTO_ALIGN);
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    install_handler();
    arcuv::Library& L = t::target().lib;
    t::Rng rng(0x6a4d);
    g_cases = 0;
    for (int n = kMinCount; n <= kMaxCount; ++n) {
        // Zero and negative counts reach the exports unchanged while the arrays hold no elements,
        // so in the end placement any access through them faults.
        size_t cnt = static_cast<size_t>(n > 0 ? n : 0);
        for (bool at_end : {true, false}) {
            {
                name_case("smooth", n, at_end);
                Arr<arcuv_f3> pos(cnt, at_end, true, rng);
                Arr<arcuv_f2> uv(cnt, at_end, true, rng), out(cnt, at_end, false, rng);
                Arr<float> cum3d(cnt, at_end, false, rng), seg2d(cnt, at_end, false, rng),
                    cum2d(cnt, at_end, false, rng);
                // Skipped for an empty array, whose end placement would make this store itself
                // fault.
                if (cnt) cum3d.p[0] = 0;
                for (float w : {0.5f, -3.0f, 4.0f})
                    L.smooth(n, w, cum3d.p, pos.p, seg2d.p, cum2d.p, uv.p, out.p);
                ++g_cases;
            }
            {
                name_case("straighten and auto-align", n, at_end);
                Arr<arcuv_f2> a(1, at_end, true, rng), b(1, at_end, true, rng), out(cnt, at_end, false, rng);
                Arr<arcuv_f2> aa(1, at_end, false, rng);
                L.straighten(n, a.p, b.p, out.p);
                L.straighten(n, a.p, a.p, out.p);
                L.auto_align(n, aa.p, b.p, out.p);
                ++g_cases;
            }
            {
                name_case("propagate", n, at_end);
                Arr<arcuv_f2> pts(cnt, at_end, true, rng), ref(1, at_end, true, rng), out(cnt, at_end, false, rng);
                L.propagate(n, 4, 1, pts.p, ref.p, out.p);
                L.propagate(n, 0, 1, pts.p, ref.p, out.p);
                ++g_cases;
            }
            // Needs a real first and last element, since cnt - 1 wraps around at 0. With n = 1
            // both ends are the same element.
            if (n >= 1) {
                name_case("aliased ends and in-place propagation", n, at_end);
                Arr<arcuv_f2> out(cnt, at_end, false, rng);
                L.straighten(n, &out.p[0], &out.p[cnt - 1], out.p);
                L.auto_align(n, &out.p[0], &out.p[cnt - 1], out.p);
                // Input, reference and output share one array; for n = 5 the reference is element
                // 2 of the data being overwritten.
                L.propagate(n, 3, 2, out.p, &out.p[cnt / 2], out.p);
                ++g_cases;
            }
        }
    }
    g_case = "";
    // 43 counts times 2 placements give 86 rounds of three cases, plus 80 aliasing cases for
    // counts from 1 up: 338 in all.
    printf("  guard matrix, chain exports: %d cases (smooth, straighten + auto-align, propagate, aliasing) "
           "x counts %d..%d x 2 placements\n", g_cases, kMinCount, kMaxCount);
}

TEST(guard, point_exports_read_only_their_records) {
    T_NEED(clockwise, ARCUV_NAME_CLOCKWISE);
    T_NEED(circle, ARCUV_NAME_CIRCLE);
    T_NEED(add_arc, ARCUV_NAME_ADD_ARC);
    T_NEED(vertex_angle, ARCUV_NAME_VERTEX_ANGLE);
    T_NEED(point_on_arc, ARCUV_NAME_POINT_ON_ARC);
    install_handler();
    arcuv::Library& L = t::target().lib;
    t::Rng rng(0x6a4e);
    volatile float sink = 0;
    for (int rep = 0; rep < 40; ++rep) {
        for (bool at_end : {true, false}) {
            name_case("the point exports", 1, at_end);
            Arr<arcuv_f2> p1(1, at_end, true, rng), p2(1, at_end, true, rng), p3(1, at_end, true, rng),
                c(1, at_end, true, rng), o2(1, at_end, false, rng);
            Arr<arcuv_f3> o3(1, at_end, false, rng);
            sink = sink + L.clockwise(p1.p, p2.p, p3.p, c.p);
            sink = sink + L.circle(p1.p, p2.p, p3.p, o3.p);
            // The degenerate circle: all three points are the same read-only record.
            sink = sink + L.circle(p1.p, p1.p, p1.p, o3.p);
            sink = sink + L.add_arc(p1.p, c.p, 1.5f, static_cast<arcuv_bool>(rep & 1));
            sink = sink + L.vertex_angle(p1.p, p2.p, p3.p);
            L.point_on_arc(p1.p->x, p2.p->y, c.p, o2.p);
        }
    }
    g_case = "";
}
