// A plain timing harness for targets without Google Benchmark (the i386 build, the arm64
// one under qemu-user): the same workloads, each repeated until it has run for a while,
// best of three.
//   arcuv_bench_plain LIBRARY [--no-literal]
// --no-literal leaves out timing the literal quadratic search (its check against the
// fast one still runs): under an emulator it alone would take many minutes.
#include <chrono>
#include <cstring>
#include <functional>

#include "workloads.hpp"

namespace {

const float kWeight = 0.5f;
// Results stored here count as observable, so the compiler has to keep the code that produces
// them.
volatile float g_sink;

// Best time per call in nanoseconds.
double time_call(const std::function<void()>& call, double min_seconds = 0.25) {
    using clock = std::chrono::steady_clock;
    // Larger than any real timing, so the first repeat always replaces it.
    double best = 1e300;
    for (int rep = 0; rep < 3; ++rep) {
        long iters = 0;
        auto start = clock::now();
        double elapsed = 0;
        // The call runs before the time is tested, so even min_seconds = 0 gives one call per
        // repeat. The clock is read after every call and its cost is included, which matters for
        // very short calls.
        do {
            call();
            ++iters;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        } while (elapsed < min_seconds);
        // 0.25 s over 1000 calls is 250000 ns per call. The minimum is kept because interruptions
        // only add time.
        best = std::min(best, elapsed * 1e9 / static_cast<double>(iters));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // False only when the flag is the sole extra argument. Any other third argument leaves it
    // true, so the test below prints the usage text.
    const bool literal = !(argc == 3 && strcmp(argv[2], "--no-literal") == 0);
    if (argc != 2 && literal) {
        fprintf(stderr, "usage: %s LIBRARY [--no-literal]\n", argv[0]);
        return 2;
    }
    bench::open_and_check(argv[1], kWeight);

    printf("smoothing, ns per point (weight %.1f)\n%10s %10s %12s %12s %10s %12s\n",
           static_cast<double>(kWeight), "n", "fast", "literal", "x literal", "floor", "x floor");
    for (int n : {1000, 10000, 100000, 1000000}) {
        bench::Chain c(n);
        double dn = static_cast<double>(n);
        double fast = time_call([&] { c.smooth(kWeight); }) / dn;
        double fl = time_call([&] { c.floor_loop(); }) / dn;
        // A minimum of 0 seconds limits the quadratic search to one call in each of the three
        // repeats. Above 100000 points, or with --no-literal, it is not timed and 0 marks the gap.
        double lit = literal && n <= 100000 ? time_call([&] { c.literal(kWeight); }, 0.0) / dn : 0.0;
        printf("%10d %10.2f %12.2f %12.0f %10.2f %12.2f\n", n, fast, lit, lit > 0 ? lit / fast : 0.0, fl,
               fast / fl);
        // Shows each row as soon as it is measured, even when the output goes to a pipe.
        fflush(stdout);
    }

    bench::Line l(1000000);
    // The fill is inline code, so one element is read back into the sink to keep its result in
    // use. The 1e6 divisor is the point count of l.
    double wr = time_call([&] { l.write_floor(); g_sink = l.out[5].x; }) / 1e6;
    printf("\nstraight-line exports at n = 10^6, ns per point (x plain write of out)\n");
    struct { const char* name; void (bench::Line::*f)(); } lines[] = {
        {"straighten", &bench::Line::straighten}, {"align", &bench::Line::align}, {"propagate", &bench::Line::propagate}};
    for (auto& e : lines) {
        double v = time_call([&] { (l.*e.f)(); }) / 1e6;
        printf("%12s %8.3f  x%.2f\n", e.name, v, v / wr);
    }

    printf("\ncircle layout of a closed loop, ns per point (weight 0.5, with 3D positions)\n%10s %10s %10s %10s\n", "n",
           "layout", "floor", "x floor");
    for (int n : {1000, 10000, 100000, 1000000}) {
        bench::Loop loop(n);
        const double dn = static_cast<double>(n);
        const double lay = time_call([&] { loop.layout(); }) / dn, fl = time_call([&] { loop.floor(); }) / dn;
        printf("%10d %10.2f %10.2f %10.2f\n", n, lay, fl, lay / fl);
        fflush(stdout);
    }

    bench::Points pts;
    // Each lambda below makes k calls, so dividing by k gives ns per call and spreads the cost of
    // the clock and the std::function call over the batch.
    const int k = bench::Points::kCount;
    auto& L = bench::lib();
    printf("\nper-call exports, ns per call\n");
    arcuv_f3 o3;
    arcuv_f2 o2;
    printf("%14s %8.2f\n", "circle", time_call([&] { for (int i = 0; i < k; ++i) g_sink = L.circle(pts.at(i, 0), pts.at(i, 1), pts.at(i, 2), &o3); }) / k);
    printf("%14s %8.2f\n", "vertex_angle", time_call([&] { for (int i = 0; i < k; ++i) g_sink = L.vertex_angle(pts.at(i, 0), pts.at(i, 1), pts.at(i, 2)); }) / k);
    printf("%14s %8.2f\n", "add_arc", time_call([&] { for (int i = 0; i < k; ++i) g_sink = L.add_arc(pts.at(i, 0), pts.at(i, 3), 1.25f, 1); }) / k);
    // The radius is fixed at 2 here and only the angle varies. The function returns nothing, so
    // the sink takes a coordinate of the written point.
    printf("%14s %8.2f\n", "point_on_arc", time_call([&] { for (int i = 0; i < k; ++i) { L.point_on_arc(pts.at(i, 0)->x, 2.0f, pts.at(i, 1), &o2); g_sink = o2.x; } }) / k);
    printf("%14s %8.2f\n", "clockwise", time_call([&] { for (int i = 0; i < k; ++i) g_sink = L.clockwise(pts.at(i, 0), pts.at(i, 1), pts.at(i, 2), pts.at(i, 3)); }) / k);
    return 0;
}
