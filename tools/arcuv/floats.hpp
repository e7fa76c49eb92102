// Single-precision numbers as text, both ways, for every format the command line reads
// and writes: the shortest decimal that reads back to the same float (std::to_chars), the
// float's bits as 0x and eight hex digits, and reading either (std::from_chars). Nothing
// here allocates, so a reader or writer can call it once per number of a large file.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <string>
#include <system_error>

namespace cli {

// Room for any number these functions write ("-1.17549435e-38" is the longest decimal).
const size_t kFloatChars = 24;

// Writes v at p and returns the end: the shortest decimal that strtof and from_chars read
// back to v's bits ("0.9", "1e+09", "-0"), or with hex its bits ("0x3f666666"). Every NaN
// is "nan" and the infinities "inf" and "-inf" on every platform, as strtof reads them.
inline char* write_float(char* p, float v, bool hex) {
    if (hex) {
        static const char digits[] = "0123456789abcdef";
        uint32_t u;
        memcpy(&u, &v, 4);
        *p++ = '0';
        *p++ = 'x';
        for (int shift = 28; shift >= 0; shift -= 4) *p++ = digits[(u >> shift) & 15];
        return p;
    }
    if (isnan(v)) return static_cast<char*>(memcpy(p, "nan", 3)) + 3;
    if (isinf(v)) return v > 0 ? static_cast<char*>(memcpy(p, "inf", 3)) + 3 : static_cast<char*>(memcpy(p, "-inf", 4)) + 4;
    return std::to_chars(p, p + kFloatChars, v).ptr;
}

inline std::string format_float(float v, bool hex) {
    char buf[kFloatChars];
    return std::string(buf, write_float(buf, v, hex));
}

enum class Parsed { ok, not_a_number, out_of_range, not_finite };

// A float as the user wrote it, the whole of [b, e): decimal ("1.5", "+2", "-2e-3",
// ".5"), "nan" or "inf" (any case; "infinity" too), or 0x and exactly eight hex digits,
// the float's bits (what --hex prints, so outputs chain exactly). Decimal is rounded
// once, correctly; a value past the largest float is out_of_range with *out the infinity
// of its sign, one too small for the least is its signed zero. Hex floats ("0x1p3") and
// NaN payloads ("nan(1)") are not numbers here, nor are blanks anywhere.
inline Parsed parse_float(const char* b, const char* e, float* out) {
    const size_t n = static_cast<size_t>(e - b);
    if (n == 10 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) {
        uint32_t bits = 0;
        for (size_t i = 2; i < 10; ++i) {
            char c = b[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return Parsed::not_a_number;
            bits = (bits << 4) | static_cast<uint32_t>(d);
        }
        memcpy(out, &bits, 4);
        return isfinite(*out) ? Parsed::ok : Parsed::not_finite;
    }
    // from_chars takes no '+', which people write and strtof takes; one is allowed.
    const char* s = n > 1 && b[0] == '+' && b[1] != '-' && b[1] != '+' ? b + 1 : b;
    float v = 0;
    std::from_chars_result r = std::from_chars(s, e, v);
    if (r.ptr != e || s == e) return Parsed::not_a_number;
    if (r.ec == std::errc::result_out_of_range) {
        // Past either end of the range; strtof says which (it rounds to inf or to zero),
        // on a copy, since the field is not NUL-terminated. Rare, so the copy is no cost.
        v = strtof(std::string(s, e).c_str(), nullptr);
        *out = v;
        return isinf(v) ? Parsed::out_of_range : Parsed::ok;
    }
    if (r.ec != std::errc()) return Parsed::not_a_number;
    if (isnan(v) && memchr(s, '(', static_cast<size_t>(e - s)) != nullptr) return Parsed::not_a_number;
    *out = v;
    return isfinite(v) ? Parsed::ok : Parsed::not_finite;
}

inline Parsed parse_float(const std::string& text, float* out) {
    return parse_float(text.data(), text.data() + text.size(), out);
}

}  // namespace cli
