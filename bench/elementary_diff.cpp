// The float routines acosf, cosf and sinf over a fixed sample, written as raw bits to a
// file, so that two builds (x86-64 and arm64 with glibc, WebAssembly with musl) can be
// compared:
//   elementary_diff OUT     (bench/elementary_diff.py compares two outputs)
// acos over [-1, 1], cos and sin over [-13, 13] (the angles the arc exports meet), 10^6
// values each from one seeded generator.
#include <math.h>
#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out) return 2;
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto unit = [&s]() {  // splitmix64 -> [-1, 1)
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<float>(static_cast<int32_t>(z >> 32)) * 0x1p-31f;
    };
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        float x = unit(), a = unit() * 13.0f;
        float r[3] = {acosf(x), cosf(a), sinf(a)};
        fwrite(r, sizeof r, 1, out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
