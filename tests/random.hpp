// Seeded inputs for the differential tests: ordinary values mixed with every awkward
// class of float (NaN, infinities, signed zeros, subnormals, huge and tiny values).
#pragma once

#include <float.h>
#include <stdint.h>

namespace t {

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}

    uint64_t next() {  // splitmix64
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform integer in [lo, hi].
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // Uniform float in [-1, 1).
    float unit() { return static_cast<float>(static_cast<int32_t>(next() >> 32)) * 0x1p-31f; }
    bool chance(int percent) { return range(0, 99) < percent; }

    // A coordinate: mostly ordinary, now and then an awkward class.
    float coord(float scale = 10.0f) {
        if (!chance(8)) return unit() * scale;
        switch (range(0, 9)) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return 0.0f;
        case 4: return -0.0f;
        case 5: return 1e30f * unit();
        case 6: return 1e-30f * unit();
        case 7: return FLT_TRUE_MIN * static_cast<float>(range(-3, 3));
        case 8: return FLT_MAX;
        default: return static_cast<float>(range(-4, 4));  // exact small integers
        }
    }
};

}  // namespace t
