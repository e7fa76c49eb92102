// Google Benchmark runner for every export; run as: arcuv_bench LIBRARY [benchmark flags]
// After the runs it prints ns per point for smoothing beside the literal search and the
// floor loop, for the straight-line exports beside a plain write of the output, and for
// the circle and grid layouts beside their floors.
#include <benchmark/benchmark.h>

#include <map>

#include "workloads.hpp"

namespace {

// The same weight goes to the checks in main and to the timed smoothing runs, so the fast export
// is timed at the weight at which it was compared with the literal model.
const float kWeight = 0.5f;

// One chain of state.range(0) points, one call per iteration.
template <class Call>
void on_chain(benchmark::State& state, Call call) {
    // The chain is built before the timing loop, so its setup is not measured. Each iteration then
    // recomputes the same outputs from the same inputs.
    bench::Chain c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        call(c);
        // Makes the compiler treat the output arrays as read here, so the plain stores of an
        // inlined workload such as floor_loop can't be dropped as dead.
        benchmark::ClobberMemory();
    }
    // This gives the run its items_per_second counter, from which Collect derives ns per point. A
    // run without it would be missing from the tables main prints.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_smooth(benchmark::State& s) { on_chain(s, [](bench::Chain& c) { c.smooth(kWeight); }); }
void BM_smooth_literal(benchmark::State& s) { on_chain(s, [](bench::Chain& c) { c.literal(kWeight); }); }
void BM_smooth_floor(benchmark::State& s) { on_chain(s, [](bench::Chain& c) { c.floor_loop(); }); }

// The member to time is a template argument, so it becomes part of the registered benchmark name,
// by which main later finds the result.
template <void (bench::Line::*F)()>
void BM_line(benchmark::State& state) {
    bench::Line l(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        (l.*F)();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Call>
void per_call(benchmark::State& state, Call call) {
    // Built once per instantiation, and each lambda type is its own instantiation. The fixed seed
    // in Points gives them all equal inputs.
    static bench::Points pts;
    for (auto _ : state) {
        // One iteration is a batch of 1024 calls, which spreads the cost of the timing loop. The
        // console's time column is therefore per batch, while the item rate counts single calls.
        for (int i = 0; i < bench::Points::kCount; ++i) call(pts, i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bench::Points::kCount);
}

void BM_circle(benchmark::State& s) {
    per_call(s, [](const bench::Points& p, int i) {
        arcuv_f3 o;
        // Both the returned flag and the written circle are marked as used, so neither can be
        // optimised away.
        benchmark::DoNotOptimize(bench::lib().circle(p.at(i, 0), p.at(i, 1), p.at(i, 2), &o));
        benchmark::DoNotOptimize(o);
    });
}
void BM_vertex_angle(benchmark::State& s) {
    per_call(s, [](const bench::Points& p, int i) {
        benchmark::DoNotOptimize(bench::lib().vertex_angle(p.at(i, 0), p.at(i, 1), p.at(i, 2)));
    });
}
void BM_add_arc(benchmark::State& s) {
    per_call(s, [](const bench::Points& p, int i) {
        benchmark::DoNotOptimize(bench::lib().add_arc(p.at(i, 0), p.at(i, 3), 1.25f, 1));
    });
}
void BM_point_on_arc(benchmark::State& s) {
    per_call(s, [](const bench::Points& p, int i) {
        arcuv_f2 o;
        // The function takes a bare angle and radius, so the two coordinates of the first point
        // serve as these.
        bench::lib().point_on_arc(p.at(i, 0)->x, p.at(i, 0)->y, p.at(i, 1), &o);
        benchmark::DoNotOptimize(o);
    });
}
void BM_clockwise(benchmark::State& s) {
    per_call(s, [](const bench::Points& p, int i) {
        benchmark::DoNotOptimize(bench::lib().clockwise(p.at(i, 0), p.at(i, 1), p.at(i, 2), p.at(i, 3)));
    });
}

void BM_circle_layout(benchmark::State& s) {
    bench::Loop loop(static_cast<int>(s.range(0)));
    for (auto _ : s) loop.layout();
    s.SetItemsProcessed(s.iterations() * s.range(0));
}
void BM_circle_layout_floor(benchmark::State& s) {
    bench::Loop loop(static_cast<int>(s.range(0)));
    for (auto _ : s) loop.floor();
    s.SetItemsProcessed(s.iterations() * s.range(0));
}

void BM_grid_layout(benchmark::State& s) {
    bench::Patch patch(static_cast<int>(s.range(0)));
    for (auto _ : s) patch.layout();
    // Patch rounds the requested count down to a square, so the items are patch.n and not
    // range(0): for 1000 the side is 31 and n is 961.
    s.SetItemsProcessed(s.iterations() * patch.n);
}
void BM_grid_layout_floor(benchmark::State& s) {
    bench::Patch patch(static_cast<int>(s.range(0)));
    for (auto _ : s) {
        patch.floor();
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(s.iterations() * patch.n);
}

// Keeps the seconds per item of every run, to print the comparison table.
class Collect : public benchmark::ConsoleReporter {
public:
    // Keyed by the full run name, such as "BM_smooth/1000". A name reported again overwrites its
    // earlier value.
    std::map<std::string, double> ns_per_item;
    // Prints the usual console lines first, then stores 1e9 divided by the item rate: 5e8 items
    // per second becomes 2 ns. Runs with no positive rate are left out, which also avoids a
    // division by zero.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && it->second.value > 0)
                ns_per_item[r.benchmark_name()] = 1e9 / it->second.value;
        }
    }
};

}  // namespace

// Gives the sizes 1000, 10000, 100000 and 1000000. The size ends up in the run name, so these
// ranges must stay in step with the loops in main that look the names up.
BENCHMARK(BM_smooth)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
// Stops at 100000 because the search is quadratic: ten times the points would take about a hundred
// times as long per call. Its columns in the 1000000 row therefore print as 0.
BENCHMARK(BM_smooth_literal)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_smooth_floor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_line, &bench::Line::straighten)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_line, &bench::Line::align)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_line, &bench::Line::propagate)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_line, &bench::Line::write_floor)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_circle_layout)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_circle_layout_floor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_grid_layout)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_grid_layout_floor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
// The per-call exports take no size and appear only in the console report, not in the tables
// below.
BENCHMARK(BM_circle);
BENCHMARK(BM_vertex_angle);
BENCHMARK(BM_add_arc);
BENCHMARK(BM_point_on_arc);
BENCHMARK(BM_clockwise);

int main(int argc, char** argv) {
    // The library path must come first. A leading dash means that a flag was given in its place.
    if (argc < 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s LIBRARY [--benchmark_filter=...]\n", argv[0]);
        return 2;
    }
    // Runs before any timing and ends the process with status 2 if the library can't be opened or
    // a result is wrong.
    bench::open_and_check(argv[1], kWeight);

    argv[1] = argv[0];  // the library path is ours, not a benchmark flag
    // With the program name copied over the path, argv + 1 is a normal argument list one entry
    // shorter: {bench, lib, flag} is passed on as {bench, flag}.
    int bargc = argc - 1;
    benchmark::Initialize(&bargc, argv + 1);
    Collect report;
    // Fills report.ns_per_item as the runs finish, so the tables can only be printed after it
    // returns.
    benchmark::RunSpecifiedBenchmarks(&report);

    auto& m = report.ns_per_item;
    // Returns 0 for a benchmark that did not run, for example one excluded by a filter. Stored
    // values are positive, so 0 can stand for "no measurement" below.
    auto get = [&](const std::string& k) { auto it = m.find(k); return it == m.end() ? 0.0 : it->second; };
    printf("\nsmoothing, ns per point (weight %.1f)\n%10s %10s %12s %12s %10s %12s\n",
           static_cast<double>(kWeight), "n", "fast", "literal", "x literal", "floor", "x floor");
    for (int n : {1000, 10000, 100000, 1000000}) {
        std::string s = std::to_string(n);
        double fast = get("BM_smooth/" + s), lit = get("BM_smooth_literal/" + s), fl = get("BM_smooth_floor/" + s);
        if (fast <= 0) continue;
        // The two ratios run in opposite directions: with fast 2, literal 500 and floor 1, "x
        // literal" is 250 (a speedup) and "x floor" is 2.00 (a slowdown).
        printf("%10d %10.2f %12.2f %12.0f %10.2f %12.2f\n", n, fast, lit, lit > 0 ? lit / fast : 0.0, fl,
               fl > 0 ? fast / fl : 0.0);
    }
    // This must match the text that BENCHMARK_TEMPLATE makes from its arguments, character for
    // character. Otherwise the lookup gives 0 and the ratios print as 0.
    double wr = get("BM_line<&bench::Line::write_floor>/1000000");
    printf("\nstraight-line exports at n = 10^6, ns per point (x plain write of out)\n");
    for (const char* k : {"straighten", "align", "propagate"}) {
        double v = get(std::string("BM_line<&bench::Line::") + k + ">/1000000");
        if (v > 0) printf("%12s %8.3f  x%.2f\n", k, v, wr > 0 ? v / wr : 0.0);
    }
    printf("\ncircle layout of a closed loop, ns per point (weight 0.5, with 3D positions)\n%10s %10s %10s %10s\n", "n",
           "layout", "floor", "x floor");
    for (int n : {1000, 10000, 100000, 1000000}) {
        const std::string s = std::to_string(n);
        // Rows without a layout time are skipped, and a missing floor only zeroes the ratio.
        const double lay = get("BM_circle_layout/" + s), fl = get("BM_circle_layout_floor/" + s);
        if (lay > 0) printf("%10d %10.2f %10.2f %10.2f\n", n, lay, fl, fl > 0 ? lay / fl : 0.0);
    }
    printf("\ngrid layout of one square island, ns per UV (weight 0.5, with 3D positions; floor: read every\n"
           "quad's corners, write every UV)\n%10s %10s %10s %10s\n", "n", "layout", "floor", "x floor");
    for (int n : {1000, 10000, 100000, 1000000}) {
        const std::string s = std::to_string(n);
        const double lay = get("BM_grid_layout/" + s), fl = get("BM_grid_layout_floor/" + s);
        if (lay > 0) printf("%10d %10.2f %10.2f %10.2f\n", n, lay, fl, fl > 0 ? lay / fl : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
