// arcuv command line: numbers and CSV chains in, numbers out.
#pragma once

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "arcuv.h"
#include "platform.hpp"

namespace cli {

// The most points a chain or --count may have: 50 million points is 400 MB of floats
// per array, past what a UV chain needs and within what a 32-bit host can allocate.
const size_t kMaxPoints = 50000000;

// Text from the input, quoted in a message: cut to a readable length.
inline std::string quote(const std::string& text) {
    const size_t keep = 60;
    std::string t = text.size() <= keep ? text : text.substr(0, keep) + "... (" + std::to_string(text.size()) + " bytes)";
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return "'" + t + "'";
}

enum class Parsed { ok, not_a_number, out_of_range, not_finite };

// A float as the user wrote it: decimal ("1.5", "-2e-3"), "nan" or "inf", or 0x and
// exactly eight hex digits, the float's bits (what --hex prints, so outputs chain exactly).
inline Parsed parse_float(const std::string& text, float* out) {
    if (text.empty()) return Parsed::not_a_number;
    if (text.size() == 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t bits = 0;
        for (size_t i = 2; i < 10; ++i) {
            char c = text[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return Parsed::not_a_number;
            bits = (bits << 4) | static_cast<uint32_t>(d);
        }
        memcpy(out, &bits, 4);
        return isfinite(*out) ? Parsed::ok : Parsed::not_finite;
    }
    // Decimal only: strtof would also take hex floats ("0x1p3"), NaN payloads and blanks.
    if (text.find_first_of("xXpP() \t") != std::string::npos) return Parsed::not_a_number;
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    float v = strtof(s, &end);
    if (end == s || *end != '\0') return Parsed::not_a_number;
    *out = v;
    if (!isfinite(v)) return errno == ERANGE ? Parsed::out_of_range : Parsed::not_finite;
    return Parsed::ok;
}

// A number argument or field; `where` names it in the message. Non-finite values are
// refused unless the user asked for the library's IEEE behaviour.
inline float need_float(const std::string& text, const std::string& where, bool allow_nonfinite) {
    float v = 0;
    switch (parse_float(text, &v)) {
    case Parsed::ok: return v;
    case Parsed::not_a_number: fail(where + ": " + quote(text) + " is not a number");
    case Parsed::out_of_range:
        if (allow_nonfinite) return v;
        fail(where + ": " + quote(text) + " is out of single-precision range (largest 3.40282347e+38)");
    case Parsed::not_finite:
        if (allow_nonfinite) return v;
        fail(where + ": " + quote(text) + " is not finite (pass --allow-nonfinite to give it to the library)");
    }
    return v;
}

inline int32_t need_int(const std::string& text, const std::string& what) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s, &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        fail(what + ": " + quote(text) + " is not a whole number");
    return static_cast<int32_t>(v);
}

inline std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

inline std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = line.find(sep, start);
        out.push_back(trim(line.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

struct Chain {
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;  // filled when every line has five fields
    bool has_pos = false;
};

// A CSV chain from text: "u,v" or "u,v,x,y,z" per line, blank lines allowed, and a first
// line with no number in it taken as a header. `name` is the file's name in messages;
// `need_pos` demands the five-field form.
inline Chain parse_chain(const std::string& text, const std::string& name, bool need_pos, bool allow_nonfinite) {
    Chain chain;
    size_t at = 0, fields_seen = 0;
    int lineno = 0;
    bool first = true;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a UTF-8 byte-order mark
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineno;
        const std::string where = name + ":" + std::to_string(lineno);
        if (line.find('\0') != std::string::npos) fail(where + ": the line holds a NUL byte; is this a text file?");
        std::string t = trim(line);
        if (t.empty()) continue;
        std::vector<std::string> f = split(t, ',');
        if (first) {
            first = false;
            bool any_number = false;
            for (auto& x : f) {
                float ignored;
                any_number = any_number || parse_float(x, &ignored) != Parsed::not_a_number;
            }
            if (!any_number) continue;  // the header
        }
        if (f.size() != 2 && f.size() != 5)
            fail(where + ": expected 2 fields (u,v) or 5 (u,v,x,y,z), found " + std::to_string(f.size()) + ": " + quote(t));
        if (need_pos && f.size() != 5)
            fail(where + ": this command needs 5 fields (u,v,x,y,z), found " + std::to_string(f.size()) + ": " + quote(t));
        if (fields_seen && f.size() != fields_seen)
            fail(where + ": found " + std::to_string(f.size()) + " fields where earlier lines have " +
                 std::to_string(fields_seen) + ": " + quote(t));
        if (chain.uv.size() >= kMaxPoints)
            fail(where + ": more than " + std::to_string(kMaxPoints) + " points; split the chain");
        float v[5] = {0, 0, 0, 0, 0};
        for (size_t i = 0; i < f.size(); ++i)
            v[i] = need_float(f[i], where + ": field " + std::to_string(i + 1) + " of " + std::to_string(f.size()),
                              allow_nonfinite);
        fields_seen = f.size();
        chain.uv.push_back({v[0], v[1]});
        if (f.size() == 5) chain.pos.push_back({v[2], v[3], v[4]});
    }
    chain.has_pos = fields_seen == 5;
    if (chain.uv.empty()) fail(name + ": no points in the chain");
    return chain;
}

// The whole of a file, or of standard input for "-".
inline std::string read_input(const std::string& path) {
    const std::string name = path == "-" ? "<stdin>" : path;
    if (path != "-" && kind_of(path) == Kind::directory) fail(name + ": is a directory; name a CSV file");
    FILE* in = path == "-" ? stdin : open_file(path, "rb");
    if (!in) fail(name + ": cannot open: " + error_text(errno));
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxPoints * 64) fail(name + ": larger than " + std::to_string(kMaxPoints * 64) + " bytes");
    }
    bool bad = ferror(in) != 0;
    int err = errno;
    if (in != stdin) fclose(in);
    if (bad) fail(name + ": cannot read: " + error_text(err));
    return text;
}

// %.9g, or with hex the exact bits; NaN is "nan" on every platform.
inline std::string format_float(float v, bool hex) {
    char buf[40];
    if (hex) {
        uint32_t u;
        memcpy(&u, &v, 4);
        snprintf(buf, sizeof buf, "0x%08x", u);
    } else if (isnan(v)) {
        return "nan";
    } else if (isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    } else {
        snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    }
    return buf;
}

}  // namespace cli
