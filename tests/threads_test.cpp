// Concurrency: eight threads call every export on their own arrays, thousands of times,
// and must produce the bits a single thread produces.
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "harness.hpp"
#include "random.hpp"

namespace {

// Reduces the results of all nine exports to one 64-bit hash, first on the main thread and then on
// eight workers at once, and compares the hashes. run_rounds makes its inputs from the round
// number and keeps its arrays on its own stack, so the runs share little but the library object.
// Each worker stores its hash in its own element of g_results, which needs no lock because the
// test reads it after joining the workers.
const int kThreads = 8, kRounds = 4000;

// FNV-1a over the bits of everything the exports wrote or returned.
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void add(float f) { add(&f, 4); }
};

// Every export once per round, on inputs that depend only on the round.
uint64_t run_rounds() {
    arcuv::Library& L = t::target().lib;
    Hash hash;
    const int n = 24;
    arcuv_f2 uv[n], out[n], line[n];
    arcuv_f3 pos[n], circle;
    float cum3d[n], seg2d[n], cum2d[n];
    for (int round = 0; round < kRounds; ++round) {
        t::Rng rng(static_cast<uint64_t>(round) * 2654435761u);
        for (int i = 0; i < n; ++i) {
            uv[i] = {rng.coord(), rng.coord()};
            pos[i] = {rng.unit(), rng.unit(), rng.unit()};
        }
        cum3d[0] = 0;
        // Cleared because the whole array is hashed: an element the export left unwritten would
        // otherwise bring stack contents into the hash.
        memset(out, 0, sizeof out);
        L.smooth(n, rng.unit() * 2, cum3d, pos, seg2d, cum2d, uv, out);
        hash.add(out, sizeof out);
        // cum2d is never initialised here, so element 0 stays out and the hash covers elements 1
        // to 23.
        hash.add(cum2d + 1, sizeof(float) * (n - 1));
        L.straighten(n, &uv[0], &uv[1], line);
        hash.add(line, sizeof line);
        arcuv_f2 a = uv[2];
        L.auto_align(n, &a, &uv[3], line);
        hash.add(line, sizeof line);
        hash.add(&a, sizeof a);
        L.propagate(n, 3, 1, uv, &uv[4], line);
        hash.add(line, sizeof line);
        // Cleared for the same reason: the struct is hashed even when circle returns false.
        memset(&circle, 0, sizeof circle);
        hash.add(static_cast<float>(L.circle(&uv[5], &uv[6], &uv[7], &circle)));
        hash.add(&circle, sizeof circle);
        hash.add(static_cast<float>(L.clockwise(&uv[5], &uv[6], &uv[7], &uv[8])));
        hash.add(L.vertex_angle(&uv[5], &uv[6], &uv[7]));
        hash.add(L.add_arc(&uv[5], &uv[8], uv[9].x, static_cast<arcuv_bool>(round & 1)));
        arcuv_f2 p;
        L.point_on_arc(uv[10].x, uv[10].y, &uv[11], &p);
        hash.add(&p, sizeof p);
    }
    return hash.h;
}

uint64_t g_results[kThreads];

#ifdef _WIN32
DWORD WINAPI worker(LPVOID arg) {
    // The pointer argument carries the thread's index itself, not an address.
    g_results[reinterpret_cast<intptr_t>(arg)] = run_rounds();
    return 0;
}
#else
void* worker(void* arg) {
    g_results[reinterpret_cast<intptr_t>(arg)] = run_rounds();
    return nullptr;
}
#endif

}  // namespace

TEST(threads, eight_threads_give_the_single_thread_bits) {
    T_NEED(smooth, ARCUV_NAME_SMOOTH);
    T_NEED(circle, ARCUV_NAME_CIRCLE);
    T_NEED(propagate, ARCUV_NAME_PROPAGATE);
    // Computed before a worker exists, so the reference comes from a run with no other caller.
    const uint64_t want = run_rounds();
#ifdef _WIN32
    HANDLE th[kThreads];
    for (intptr_t i = 0; i < kThreads; ++i) th[i] = CreateThread(nullptr, 0, worker, reinterpret_cast<LPVOID>(i), 0, nullptr);
    WaitForMultipleObjects(kThreads, th, TRUE, INFINITE);
    for (HANDLE h : th) CloseHandle(h);
#else
    pthread_t th[kThreads];
    for (intptr_t i = 0; i < kThreads; ++i) pthread_create(&th[i], nullptr, worker, reinterpret_cast<void*>(i));
    for (pthread_t h : th) pthread_join(h, nullptr);
#endif
    for (int i = 0; i < kThreads; ++i)
        CHECK_MSG(g_results[i] == want, "thread " + std::to_string(i) + " differs from the single-threaded run");
    printf("  %d threads x %d rounds of all nine exports, identical to one thread\n", kThreads, kRounds);
}
