// arcuv command line: reading chains, printing floats and writing files atomically.
#pragma once

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "arcuv.h"

namespace cli {

// A failure the user can act on: printed as "arcuv: <message>", exit status 2.
struct UsageError {
    std::string message;
};

[[noreturn]] inline void fail(const std::string& message) { throw UsageError{message}; }

// A whole-string float: "1.5", "-2e-3", "nan", "inf"; nothing else.
inline bool parse_float(const std::string& text, float* out) {
    if (text.empty()) return false;
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    float v = strtof(s, &end);
    if (end == s || *end != '\0') return false;
    *out = v;  // overflow gives +-inf, underflow a subnormal or 0: both are what the user typed
    return true;
}

inline float need_float(const std::string& text, const std::string& what) {
    float v;
    if (!parse_float(text, &v)) fail(what + ": '" + text + "' is not a number");
    return v;
}

inline int32_t need_int(const std::string& text, const std::string& what) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        fail(what + ": '" + text + "' is not a whole number");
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

// CSV chains: "u,v" or "u,v,x,y,z" per line; blank lines and one header line allowed.
// `need_pos` demands the five-field form.
inline Chain read_chain(const std::string& path, bool need_pos) {
    FILE* in = path == "-" ? stdin : fopen(path.c_str(), "rb");
    const std::string name = path == "-" ? "<stdin>" : path;
    if (!in) fail(name + ": cannot open: " + strerror(errno));
    Chain chain;
    std::string line;
    int lineno = 0, data_lines = 0;
    bool header_seen = false;
    size_t fields_seen = 0;
    bool eof = false;
    while (!eof) {
        line.clear();
        int c;
        while ((c = fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        eof = c == EOF;
        ++lineno;
        std::string t = trim(line);
        if (t.empty()) continue;
        std::vector<std::string> f = split(t, ',');
        const std::string at = name + ":" + std::to_string(lineno) + ": ";
        std::vector<float> v(f.size());
        bool numeric = true;
        for (size_t i = 0; i < f.size(); ++i) numeric = numeric && parse_float(f[i], &v[i]);
        if (!numeric && data_lines == 0 && !header_seen) {  // a header line
            header_seen = true;
            continue;
        }
        if (f.size() != 2 && f.size() != 5)
            fail(at + "expected 2 fields (u,v) or 5 (u,v,x,y,z), found " + std::to_string(f.size()) + ": '" + t + "'");
        if (need_pos && f.size() != 5)
            fail(at + "this command needs 5 fields (u,v,x,y,z), found " + std::to_string(f.size()) + ": '" + t + "'");
        if (fields_seen && f.size() != fields_seen)
            fail(at + "found " + std::to_string(f.size()) + " fields where earlier lines have " +
                 std::to_string(fields_seen) + ": '" + t + "'");
        for (size_t i = 0; i < f.size(); ++i)
            if (!parse_float(f[i], &v[i]))
                fail(at + "'" + f[i] + "' is not a number (field " + std::to_string(i + 1) + " of " +
                     std::to_string(f.size()) + ")");
        fields_seen = f.size();
        chain.uv.push_back({v[0], v[1]});
        if (f.size() == 5) chain.pos.push_back({v[2], v[3], v[4]});
        ++data_lines;
    }
    if (in != stdin) fclose(in);
    chain.has_pos = fields_seen == 5;
    if (chain.uv.empty()) fail(name + ": no points in the chain");
    return chain;
}

inline std::string format_float(float v, bool hex) {
    char buf[40];
    if (hex) {
        uint32_t u;
        memcpy(&u, &v, 4);
        snprintf(buf, sizeof buf, "0x%08x", u);
    } else {
        snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    }
    return buf;
}

// Writes `text` to path, or to standard output for "" or "-". A file is written beside
// its final name and renamed into place, so a failure leaves no partial file.
inline void write_output(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
#ifdef _WIN32
    const std::string tmp = path + ".tmp" + std::to_string(GetCurrentProcessId());
#else
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
#endif
    FILE* out = fopen(tmp.c_str(), "wb");
    if (!out) fail(path + ": cannot write: " + strerror(errno));
    bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = fflush(out) == 0 && ok;
    ok = fclose(out) == 0 && ok;
#ifdef _WIN32
    ok = ok && MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
#endif
    if (!ok) {
        remove(tmp.c_str());
        fail(path + ": cannot write: " + strerror(errno));
    }
}

}  // namespace cli
