// The command line's numbers as text (tools/arcuv/floats.hpp), on this binary's own C
// and C++ libraries: every float it prints reads back to the same bits with strtof,
// with std::from_chars and with its own reader, over a large seeded sample of bit
// patterns and the classes where readers go wrong (subnormals, the edges of the normal
// range, near the largest float, powers of two, signed zeros); no decimal of fewer
// characters does; --hex gives back every pattern, NaNs too; and the reader takes
// what it documents and refuses the rest.
//
// usage: floats_test [COUNT]   (COUNT random patterns, 3 000 000 by default; the tests
// give a fifteenth of it where an emulator runs the binary)
#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "floats.hpp"
#include "random.hpp"

namespace {

long checked = 0, failed = 0;

void failure(const std::string& what) {
    if (++failed <= 40) printf("  FAIL %s\n", what.c_str());
}

uint32_t bits_of(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

float of_bits(uint32_t u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

std::string hex(uint32_t u) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(u));
    return buf;
}

// The fewest characters a decimal reading back as v can have, found independently of
// to_chars's choice: the nearest decimal of k significant digits for k = 1, 2, ... (from
// the exact decimal expansion) until one reads back, then written in scientific form
// ("2.5e-07") or positional form ("0.00000025", "2500"), whichever is shorter.
size_t fewest_chars(float v) {
    for (int k = 1; k <= 9; ++k) {
        char sci[64];
        std::to_chars_result w = std::to_chars(sci, sci + sizeof sci - 1, static_cast<double>(v),
                                               std::chars_format::scientific, k - 1);
        *w.ptr = '\0';
        if (strtof(sci, nullptr) != v) continue;
        const int exp = atoi(strchr(sci, 'e') + 1);
        const size_t sign = v < 0 ? 1 : 0;
        size_t positional = exp >= k - 1 ? static_cast<size_t>(exp) + 1      // 2500
                            : exp >= 0   ? static_cast<size_t>(k) + 1         // 2.5
                                         : static_cast<size_t>(1 - exp + k);  // 0.0025
        return std::min(strlen(sci), positional + sign);
    }
    return 99;
}

void check_decimal(uint32_t u) {
    const float v = of_bits(u);
    char buf[cli::kFloatChars + 1];
    char* end = cli::write_float(buf, v, false);
    *end = '\0';
    const std::string s(buf, end);
    ++checked;
    if (s.size() > cli::kFloatChars - 8) failure(hex(u) + ": '" + s + "' is longer than the longest float");
    float a = strtof(buf, nullptr);
    if (bits_of(a) != u) failure(hex(u) + ": '" + s + "' reads back with strtof as " + hex(bits_of(a)));
    float b = 0;
    std::from_chars_result r = std::from_chars(buf, end, b);
    if (r.ec != std::errc() || r.ptr != end || bits_of(b) != u)
        failure(hex(u) + ": '" + s + "' reads back with from_chars as " + hex(bits_of(b)));
    float c = 0;
    if (cli::parse_float(buf, end, &c) != cli::Parsed::ok || bits_of(c) != u)
        failure(hex(u) + ": '" + s + "' is not read back by the command line's reader");
    // Shortest: no decimal of fewer characters reads back.
    if (v != 0 && s.size() > fewest_chars(v))
        failure(hex(u) + ": '" + s + "' is not the shortest; " + std::to_string(fewest_chars(v)) + " characters do");
}

void check_hex(uint32_t u) {
    char buf[cli::kFloatChars] = {};  // zeroed: GCC cannot see that write_float fills what is read
    char* end = cli::write_float(buf, of_bits(u), true);
    float back = 0;
    cli::Parsed p = cli::parse_float(buf, end, &back);
    ++checked;
    bool finite = (u & 0x7f800000u) != 0x7f800000u;
    if (std::string(buf, end) != hex(u) || bits_of(back) != u || p != (finite ? cli::Parsed::ok : cli::Parsed::not_finite))
        failure(hex(u) + ": --hex wrote '" + std::string(buf, end) + "', read back as " + hex(bits_of(back)));
}

void check(uint32_t u) {
    if ((u & 0x7f800000u) != 0x7f800000u) check_decimal(u);
    check_hex(u);
}

// Every pattern from lo to hi, both signs.
void range(uint32_t lo, uint32_t hi) {
    for (uint32_t u = lo;; ++u) {
        check(u);
        check(u | 0x80000000u);
        if (u == hi) break;
    }
}

struct Printed {
    float value;
    const char* text;
};

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? atol(argv[1]) : 3000000;
    t::Rng rng(0x5eed0f10a75ull);
    for (long i = 0; i < count; ++i) check(static_cast<uint32_t>(rng.next() >> 32));
    range(0x00000000u, 0x00004000u);  // zero, the least subnormals
    range(0x007fc000u, 0x00803fffu);  // the largest subnormals, FLT_MIN and past it
    range(0x7f7fc000u, 0x7f800000u);  // up to FLT_MAX, and the infinity
    range(0x7f800001u, 0x7f800100u);  // NaNs: --hex only
    for (uint32_t e = 0; e < 255; ++e)  // powers of two and their neighbours
        for (uint32_t m : {0u, 1u, 0x7fffffu, 0x400000u}) check(e << 23 | m);
    // Values people type: k / 10^d, as strtof rounds them.
    for (int d = 0; d <= 8; ++d) {
        char buf[32];
        for (int k = 0; k < 20000; ++k) {
            snprintf(buf, sizeof buf, "%de-%d", rng.range(0, 99999999), d);
            check(bits_of(strtof(buf, nullptr)));
        }
    }

    // What the help and the changelog say it prints.
    const Printed printed[] = {
        {0.9f, "0.9"},           {0.1f, "0.1"},         {1.0f / 3, "0.33333334"}, {-0.0f, "-0"},
        {0.0f, "0"},             {100.0f, "100"},       {16777216.0f, "16777216"}, {1e9f, "1e+09"},
        {FLT_MAX, "3.4028235e+38"}, {FLT_MIN, "1.1754944e-38"}, {FLT_TRUE_MIN, "1e-45"}, {-2.5f, "-2.5"},
        {NAN, "nan"},            {-NAN, "nan"},         {INFINITY, "inf"},        {-INFINITY, "-inf"},
    };
    for (const Printed& p : printed) {
        ++checked;
        if (cli::format_float(p.value, false) != p.text)
            failure(std::string("prints '") + cli::format_float(p.value, false) + "', not '" + p.text + "'");
    }

    // What the reader takes, and how it refuses.
    struct Read {
        const char* text;
        cli::Parsed how;
        uint32_t bits;  // for a value it gives
    };
    const Read reads[] = {
        {"1.5", cli::Parsed::ok, 0x3fc00000u},        {"+2", cli::Parsed::ok, 0x40000000u},
        {"-2e-3", cli::Parsed::ok, bits_of(-2e-3f)},   {".5", cli::Parsed::ok, 0x3f000000u},
        {"5.", cli::Parsed::ok, 0x40a00000u},          {"0x3f800000", cli::Parsed::ok, 0x3f800000u},
        {"0X3F800000", cli::Parsed::ok, 0x3f800000u},  {"1e-50", cli::Parsed::ok, 0x00000000u},
        {"-1e-50", cli::Parsed::ok, 0x80000000u},      {"1e-45", cli::Parsed::ok, 0x00000001u},
        {"3.4028235e38", cli::Parsed::ok, 0x7f7fffffu}, {"1e39", cli::Parsed::out_of_range, 0x7f800000u},
        {"-1e39", cli::Parsed::out_of_range, 0xff800000u}, {"inf", cli::Parsed::not_finite, 0x7f800000u},
        {"-Infinity", cli::Parsed::not_finite, 0xff800000u}, {"0x7f800000", cli::Parsed::not_finite, 0x7f800000u},
        {"", cli::Parsed::not_a_number, 0},           {"+", cli::Parsed::not_a_number, 0},
        {"+-1", cli::Parsed::not_a_number, 0},        {"--1", cli::Parsed::not_a_number, 0},
        {"0x1p3", cli::Parsed::not_a_number, 0},      {"nan(1)", cli::Parsed::not_a_number, 0},
        {" 1", cli::Parsed::not_a_number, 0},         {"1 ", cli::Parsed::not_a_number, 0},
        {"1e", cli::Parsed::not_a_number, 0},         {"O.3", cli::Parsed::not_a_number, 0},
        {"0x3f80000", cli::Parsed::not_a_number, 0},  {"0x3f80000g", cli::Parsed::not_a_number, 0},
    };
    for (const Read& r : reads) {
        float v = 0;
        cli::Parsed how = cli::parse_float(r.text, &v);
        ++checked;
        if (how != r.how || (how != cli::Parsed::not_a_number && bits_of(v) != r.bits))
            failure(std::string("reads '") + r.text + "' as " + std::to_string(static_cast<int>(how)) + " " +
                    hex(bits_of(v)));
    }
    float v = 0;
    ++checked;
    if (cli::parse_float("nan", &v) != cli::Parsed::not_finite || !isnan(v)) failure("reads 'nan' as a number");

    printf("%ld checked, %ld failed\n", checked, failed);
    return failed ? 1 : 0;
}
