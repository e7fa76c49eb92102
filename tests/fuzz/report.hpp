// What a fuzz input decoded to and what the call gave, as key=value words on one line of
// standard output, when ARCUV_FUZZ_REPORT is set: tests/fuzz/fixtures.py --check reads it
// to hold each named fixture to the case it is named for. Lists are joined by ';', a
// point's coordinates by ','; floats are %.9g, and every NaN is "nan".
#pragma once

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "arcuv.h"

namespace fuzz {

class Report {
public:
    Report() : on_(getenv("ARCUV_FUZZ_REPORT") != nullptr) {}
    ~Report() {
        if (on_) printf("%s\n", line_.c_str());
    }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    void text(const char* key, const std::string& value) {
        if (on_) line_ += (line_.empty() ? "" : " ") + std::string(key) + "=" + value;
    }
    void integer(const char* key, long long v) { text(key, std::to_string(v)); }
    void number(const char* key, float v) { text(key, show(v)); }
    void point(const char* key, const arcuv_f2& p) { text(key, show(p)); }
    void points(const char* key, const arcuv_f2* p, size_t n) { list(key, p, n); }
    void numbers(const char* key, const float* v, size_t n) { list(key, v, n); }

private:
    template <class T>
    void list(const char* key, const T* v, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += (i ? ";" : "") + show(v[i]);
        text(key, s);
    }
    static std::string show(float v) {
        if (isnan(v)) return "nan";
        char buf[32];
        snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
        return buf;
    }
    static std::string show(const arcuv_f2& p) { return show(p.x) + "," + show(p.y); }

    bool on_;
    std::string line_;
};

}  // namespace fuzz
