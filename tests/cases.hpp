// What the shared tables of layout cases (tests/*_layout_cases.txt) write alike: lists of
// decimals, points and pins. Decimals are read as doubles and rounded to float32 once, as
// Python and JavaScript read them.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arcuv.h"
#include "harness.hpp"

namespace t {

// Calls row(number, at, fields) for each case of the table at path (its lines that are
// neither blank nor comments), at naming the file and line for messages; every line goes
// to *lines, for a table written again. False when the file cannot be read (a failure of
// the running test) or row refuses a case (which says why).
template <class Row>
bool read_table(const std::string& path, const char* what, std::vector<std::string>* lines, Row row) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        T_FAIL("cannot read the " + std::string(what) + " " + path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        lines->push_back(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        if (!row(number, path + ":" + std::to_string(number) + ": ", fields)) return false;
    }
    return true;
}

// With the variable named by var set, the table's lines as read (the rows a run rewrote
// among them) are written to the file it names: how a table is regenerated.
inline void write_table(const char* var, const std::vector<std::string>& lines) {
    const char* path = env(var);
    if (!path) return;
    std::ofstream o(path, std::ios::binary);
    for (const std::string& l : lines) o << l << '\n';
    CHECK_MSG(o.good(), std::string("cannot write ") + path);
}

// Comma-separated decimals, appended to out; false unless the whole text is such a list.
inline bool parse_numbers(const std::string& text, std::vector<double>* out) {
    const char* s = text.c_str();
    for (;;) {
        char* end = nullptr;
        const double v = strtod(s, &end);
        if (end == s) return false;
        out->push_back(v);
        if (*end == '\0') return true;
        if (*end != ',') return false;
        s = end + 1;
    }
}

// A point u,v (or u,v,x,y,z with its 3D position) appended to uv (and pos); false unless
// it is one, of the same form as the points before it.
inline bool parse_point(const std::string& text, std::vector<arcuv_f2>* uv, std::vector<arcuv_f3>* pos) {
    std::vector<double> v;
    if (!parse_numbers(text, &v) || (v.size() != 2 && v.size() != 5) || (!uv->empty() && (v.size() == 5) != !pos->empty()))
        return false;
    uv->push_back({static_cast<float>(v[0]), static_cast<float>(v[1])});
    if (v.size() == 5) pos->push_back({static_cast<float>(v[2]), static_cast<float>(v[3]), static_cast<float>(v[4])});
    return true;
}

// The pins column, "-" or indexes i,j,...: n flags, 1 for each pin; false, saying why, when
// it is neither.
inline bool parse_pins(const std::string& text, size_t n, std::vector<uint8_t>* pinned, std::string* why) {
    pinned->assign(n, 0);
    if (text == "-") return true;
    std::vector<double> idx;
    if (!parse_numbers(text, &idx)) {
        *why = "pins '" + text + "' are not indexes i,j,...";
        return false;
    }
    for (double i : idx) {
        if (!(i >= 0 && i < static_cast<double>(n))) {
            *why = "a pin is not the index of a point";
            return false;
        }
        (*pinned)[static_cast<size_t>(i)] = 1;
    }
    return true;
}

}  // namespace t
