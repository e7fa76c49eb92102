// arcuv command line: Wavefront OBJ in and out, for the commands that lay out a mesh's UVs.
// The file is read in blocks into one buffer and parsed in place, its numbers as the rest of
// the command line reads them (floats.hpp: std::from_chars), indexes with std::from_chars;
// the output is the input with only the changed vt lines' u and v rewritten (the shortest
// decimal that reads back, floats.hpp's write_float), every other byte as it was.
#pragma once

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "arcuv.h"
#include "floats.hpp"
#include "platform.hpp"

namespace cli {

// The largest OBJ read: 512 MiB holds some 20 million quads with UVs, and stays within
// what a 32-bit host can hold twice (the input and the output).
const size_t kMaxObjBytes = size_t(1) << 29;

struct ObjFace {
    size_t line = 0;       // its line number, for messages
    uint32_t first = 0;    // its corners in Obj::corner_v / corner_vt
    uint32_t count = 0;
    bool has_uv = true;    // every corner names a vt (or none does)
};

struct Obj {
    std::string text;                 // the whole file
    std::vector<arcuv_f3> v;          // positions, by v index (0-based)
    std::vector<arcuv_f2> vt;         // UVs, by vt index (0-based)
    // Where each vt line's u and v are: [u_begin, u_end) and [v_begin, v_end) in text
    // (v_begin == v_end when the line gives u alone).
    std::vector<size_t> u_begin, u_end, v_begin, v_end;
    std::vector<ObjFace> faces;
    std::vector<int32_t> corner_v, corner_vt;  // 0-based
};

namespace obj_detail {

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The message for a bad byte range: "IN.obj:12:7: ...".
[[noreturn]] inline void bad(const std::string& name, size_t line, size_t column, const std::string& what) {
    fail(name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

inline std::string token_text(const char* b, const char* e) { return quote_text(b, e, 40); }

}  // namespace obj_detail

// Reads all of path ("-" for standard input) in blocks, refusing more than kMaxObjBytes.
inline std::string read_obj_file(const std::string& path) {
    const std::string name = path == "-" ? "<stdin>" : path;
    if (path != "-" && kind_of(path) == Kind::directory) fail(name + ": is a directory; name an OBJ file");
    FILE* in = path == "-" ? stdin : open_file(path, "rb");
    if (!in) fail(name + ": cannot open: " + error_text(errno));
    const std::string too_large = name + ": larger than " + std::to_string(kMaxObjBytes >> 20) +
                                  " MiB, more than arcuv reads; split the mesh into smaller files";
    if (in != stdin && kind_of(path) == Kind::regular && fseek(in, 0, SEEK_END) == 0) {
        // A file's size is known before any of it is read.
        const long size = ftell(in);
        if (size < 0 || static_cast<unsigned long>(size) > kMaxObjBytes) {
            fclose(in);
            fail(too_large);
        }
        rewind(in);
    }
    std::string text;
    const size_t block = size_t(1) << 20;
    for (;;) {
        const size_t at = text.size();
        if (at > kMaxObjBytes) {
            if (in != stdin) fclose(in);
            fail(too_large);
        }
        text.resize(at + block);
        const size_t got = fread(&text[at], 1, block, in);
        text.resize(at + got);
        if (got < block) break;
    }
    const bool failed = ferror(in) != 0;
    const int err = errno;
    if (in != stdin) fclose(in);
    if (failed) fail(name + ": cannot read: " + error_text(err));
    if (text.size() > kMaxObjBytes) fail(too_large);
    return text;
}

// Parses the OBJ text: v, vt and f lines (other lines are kept, not read). Bad input
// fails with the file, line and column: a number that is not one or not finite, a face
// with fewer than three corners, a face with a vt index at some corners and not others,
// an index of 0 or past the elements there are, a line continued with a backslash. Lines
// end with LF, CRLF or a lone CR, and a UTF-8 byte-order mark before the first is skipped.
inline Obj parse_obj(std::string text, const std::string& name) {
    using namespace obj_detail;
    Obj obj;
    obj.text = std::move(text);
    const char* const base = obj.text.data();
    const char* const end = base + obj.text.size();
    // Positive indexes are checked once everything is read (a face may come before the
    // elements it names); negative ones count back from the elements read so far.
    std::vector<size_t> corner_line, corner_column;
    size_t lineno = 0;
    // A UTF-8 byte-order mark is no part of the first line (it is kept in the output).
    const char* start = obj.text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? base + 3 : base;
    for (const char* p = start; p < end;) {
        const char* const ls = p;  // the line's first byte, column 1
        const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        // A CR not followed by LF ends a line too: files from old Mac tools, and files
        // whose line endings were mixed by hand.
        if (const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(eol - p))))
            if (cr + 1 != eol) eol = cr;
        ++lineno;
        p = eol < end ? eol + 1 : end;
        auto column = [ls](const char* at) { return static_cast<size_t>(at - ls) + 1; };
        if (const void* nul = memchr(ls, '\0', static_cast<size_t>(eol - ls)))
            bad(name, lineno, column(static_cast<const char*>(nul)), "a NUL byte; is this an OBJ (text) file?");
        // The line without its comment and its blanks at either end.
        const char* s = ls;
        const char* e = eol;
        if (const void* hash = memchr(s, '#', static_cast<size_t>(e - s))) e = static_cast<const char*>(hash);
        while (e > s && blank(e[-1])) --e;
        while (s < e && blank(*s)) ++s;
        if (s == e) continue;
        const char* k = s;
        while (k < e && !blank(*k)) ++k;
        const size_t key_len = static_cast<size_t>(k - s);
        const bool is_v = key_len == 1 && *s == 'v', is_vt = key_len == 2 && s[0] == 'v' && s[1] == 't',
                   is_f = key_len == 1 && *s == 'f';
        if (!is_v && !is_vt && !is_f) continue;
        if (e[-1] == '\\') bad(name, lineno, column(e - 1), "a line continued with '\\' is not read; join it");
        // The fields after the keyword.
        const char* fields[8];
        const char* field_ends[8];
        size_t nf = 0;
        const char* q = k;
        if (!is_f) {
            while (q < e) {
                while (q < e && blank(*q)) ++q;
                if (q == e) break;
                const char* b = q;
                while (q < e && !blank(*q)) ++q;
                if (nf < 8) {
                    fields[nf] = b;
                    field_ends[nf] = q;
                }
                ++nf;
            }
            const size_t need = is_v ? 3 : 1;
            if (nf < need)
                bad(name, lineno, column(e), std::string(is_v ? "a v line needs x, y and z" : "a vt line needs u") +
                                                 ", found " + std::to_string(nf) + " numbers");
            const size_t used = is_v ? 3 : (nf >= 2 ? 2 : 1);
            float x[3] = {0, 0, 0};
            for (size_t f = 0; f < used; ++f) {
                const std::string what = token_text(fields[f], field_ends[f]);
                switch (parse_float(fields[f], field_ends[f], &x[f])) {
                case Parsed::ok: break;
                case Parsed::out_of_range: bad(name, lineno, column(fields[f]), what + " is out of single-precision range");
                case Parsed::not_finite: bad(name, lineno, column(fields[f]), what + " is not finite");
                case Parsed::not_a_number: bad(name, lineno, column(fields[f]), what + " is not a number");
                }
            }
            if (is_v) {
                obj.v.push_back({x[0], x[1], x[2]});
            } else {
                obj.vt.push_back({x[0], x[1]});
                obj.u_begin.push_back(static_cast<size_t>(fields[0] - base));
                obj.u_end.push_back(static_cast<size_t>(field_ends[0] - base));
                obj.v_begin.push_back(static_cast<size_t>((nf >= 2 ? fields[1] : field_ends[0]) - base));
                obj.v_end.push_back(static_cast<size_t>((nf >= 2 ? field_ends[1] : field_ends[0]) - base));
            }
            continue;
        }
        // A face: corners v, v/vt, v/vt/vn or v//vn.
        ObjFace face;
        face.line = lineno;
        face.first = static_cast<uint32_t>(obj.corner_v.size());
        while (q < e) {
            while (q < e && blank(*q)) ++q;
            if (q == e) break;
            const char* b = q;
            while (q < e && !blank(*q)) ++q;
            long long idx[3] = {0, 0, 0};
            int parts = 0;
            bool whole = false;  // every byte of the token read
            const char* c = b;
            for (; parts < 3 && !whole; ++parts) {
                const char* slash = c;
                while (slash < q && *slash != '/') ++slash;
                if (slash > c) {
                    const std::from_chars_result r = std::from_chars(c, slash, idx[parts]);
                    if (r.ec != std::errc() || r.ptr != slash || idx[parts] == 0)
                        bad(name, lineno, column(c), token_text(b, q) + " is not a corner v, v/vt, v/vt/vn or v//vn");
                }
                whole = slash == q;
                c = slash + 1;
            }
            if (idx[0] == 0 || !whole)
                bad(name, lineno, column(b), token_text(b, q) + " is not a corner v, v/vt, v/vt/vn or v//vn");
            // A face has UVs at every corner or at none: a mesh without UVs is valid, and
            // has nothing to lay.
            const bool has_vt = idx[1] != 0;
            if (face.count == 0) face.has_uv = has_vt;
            if (has_vt != face.has_uv)
                bad(name, lineno, column(b), "the corner " + token_text(b, q) +
                                                 (has_vt ? " has a vt index where the face's first corner has none"
                                                         : " has no vt index where the face's first corner has one") +
                                                 "; give every corner of a face its vt, or none");
            const long long counts[2] = {static_cast<long long>(obj.v.size()), static_cast<long long>(obj.vt.size())};
            for (int w = 0; w < (has_vt ? 2 : 1); ++w) {
                long long& x = idx[w];
                if (x < 0) x = counts[w] + x + 1;
                if (x < 1 || x > INT32_MAX)
                    bad(name, lineno, column(b), "the corner " + token_text(b, q) + " names " +
                                                     (w == 0 ? "a v" : "a vt") + " that is not there (" +
                                                     std::to_string(counts[w]) + " read so far)");
            }
            obj.corner_v.push_back(static_cast<int32_t>(idx[0] - 1));
            obj.corner_vt.push_back(static_cast<int32_t>(idx[1] - 1));  // -1: no vt
            corner_line.push_back(lineno);
            corner_column.push_back(column(b));
            ++face.count;
        }
        if (face.count < 3)
            bad(name, lineno, column(s), "a face needs at least three corners, found " + std::to_string(face.count));
        obj.faces.push_back(face);
    }
    for (size_t c = 0; c < obj.corner_v.size(); ++c) {
        if (static_cast<size_t>(obj.corner_v[c]) >= obj.v.size())
            bad(name, corner_line[c], corner_column[c],
                "the corner names v " + std::to_string(obj.corner_v[c] + 1) + ", but the file has " +
                    std::to_string(obj.v.size()));
        if (obj.corner_vt[c] >= 0 && static_cast<size_t>(obj.corner_vt[c]) >= obj.vt.size())
            bad(name, corner_line[c], corner_column[c],
                "the corner names vt " + std::to_string(obj.corner_vt[c] + 1) + ", but the file has " +
                    std::to_string(obj.vt.size()));
    }
    return obj;
}

// The shortest decimal that reads back as f, as the command line writes every float.
inline void append_float(std::string* out, float f) {
    char buf[kFloatChars];
    out->append(buf, static_cast<size_t>(write_float(buf, f, false) - buf));
}

// The OBJ text again, each vt line whose UV's bits differ from uv's written with the new
// u and v (the bytes round them kept), every other byte as it was read.
inline std::string write_obj(const Obj& obj, const std::vector<arcuv_f2>& uv) {
    std::string out;
    out.reserve(obj.text.size() + obj.text.size() / 8);
    size_t at = 0;
    for (size_t k = 0; k < obj.vt.size(); ++k) {
        uint32_t a[2], b[2];
        memcpy(a, &obj.vt[k], 8);
        memcpy(b, &uv[k], 8);
        if (a[0] == b[0] && a[1] == b[1]) continue;
        out.append(obj.text, at, obj.u_begin[k] - at);
        append_float(&out, uv[k].x);
        if (obj.v_begin[k] == obj.v_end[k]) {
            out += ' ';
        } else {
            out.append(obj.text, obj.u_end[k], obj.v_begin[k] - obj.u_end[k]);
        }
        append_float(&out, uv[k].y);
        at = obj.v_end[k];
    }
    out.append(obj.text, at, std::string::npos);
    return out;
}

}  // namespace cli
