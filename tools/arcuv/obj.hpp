// arcuv command line: Wavefront OBJ in and out, for the commands that lay out a mesh's UVs.
// A file is mapped (standard input, and files on Windows, read into one buffer) and parsed
// in place, its numbers as the rest of the command line reads them (floats.hpp:
// std::from_chars), indexes with std::from_chars; only what the layout needs is kept
// beside it, so memory stays in proportion to the file. The output is the input with only
// the changed vt lines' u and v rewritten (the shortest decimal that reads back,
// floats.hpp's write_float), every other byte as it was, written straight from the input
// a block at a time, never built whole.
#pragma once

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "arcuv.h"
#include "floats.hpp"
#include "output.hpp"
#include "platform.hpp"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {

// The largest OBJ read: 512 MiB holds some 20 million quads with UVs, and stays within
// what a 32-bit host can hold twice (the input and the output).
const size_t kMaxObjBytes = size_t(1) << 29;

struct ObjFace {
    uint32_t at = 0;       // the offset of its line, for messages
    uint32_t first = 0;    // its corners in Obj::corner_v / corner_vt
    uint32_t count = 0;
    bool has_uv = true;    // every corner names a vt (or none does)
};

// The bytes of an OBJ: a regular file mapped read-only, or standard input (and, on
// Windows, any file) read into one buffer.
class ObjText {
public:
    ObjText() = default;
    ObjText(ObjText&& o) noexcept : data_(o.data_), size_(o.size_), mapped_(o.mapped_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    ObjText& operator=(ObjText&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(mapped_, o.mapped_);
        return *this;
    }
    ObjText(const ObjText&) = delete;
    ~ObjText() {
#ifndef _WIN32
        if (mapped_) {
            if (data_) munmap(data_, size_);
            return;
        }
#endif
        free(data_);
    }
    const char* data() const { return data_ ? data_ : ""; }
    size_t size() const { return size_; }

    // Takes ownership of malloc'ed bytes.
    static ObjText adopt(char* bytes, size_t size) {
        ObjText t;
        t.data_ = bytes;
        t.size_ = size;
        return t;
    }
#ifndef _WIN32
    static ObjText map(int fd, size_t size) {
        ObjText t;
        if (size == 0) return t;
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) return t;
        madvise(p, size, MADV_SEQUENTIAL);
        t.data_ = static_cast<char*>(p);
        t.size_ = size;
        t.mapped_ = true;
        return t;
    }
#endif
    bool mapped() const { return mapped_; }
    // Gives a mapped file's pages back until they are read again (from the page cache).
    void release_pages() {
#ifndef _WIN32
        if (mapped_ && data_) madvise(data_, size_, MADV_DONTNEED);
#endif
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

struct Obj {
    ObjText text;                     // the whole file
    std::vector<arcuv_f3> v;          // positions, by v index (0-based)
    std::vector<arcuv_f2> vt;         // UVs, by vt index (0-based)
    std::vector<uint32_t> vt_at;      // where each vt line's u begins in text
    std::vector<ObjFace> faces;
    std::vector<int32_t> corner_v, corner_vt;  // 0-based; corner_vt -1 where the face has no UVs
};

namespace obj_detail {

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The message for a bad byte range: "IN.obj:12:7: ...".
[[noreturn]] inline void bad(const std::string& name, size_t line, size_t column, const std::string& what) {
    fail(name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

inline std::string token_text(const char* b, const char* e) { return quote_text(b, e, 40); }

}  // namespace obj_detail

#ifndef _WIN32
// Standard input from a pipe, copied a block at a time into a temporary file that has no
// name (O_TMPFILE, or one unlinked at once, in TMPDIR or /tmp) and mapped: a pipe is then
// held in memory no more than a file is. Empty where no such file can be made (the
// caller then reads it into memory) or where the input is empty.
inline ObjText spill_stdin(const std::string& name, const std::string& too_large) {
    const char* env = getenv("TMPDIR");
    const std::string dir = env && *env ? env : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        std::string tmpl = dir + "/arcuv-stdin-XXXXXX";
        fd = mkostemp(&tmpl[0], O_CLOEXEC);
        if (fd < 0) return ObjText();
        unlink(tmpl.c_str());
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    std::vector<char> block(size_t(1) << 20);
    size_t size = 0;
    for (;;) {
        const size_t got = fread(block.data(), 1, block.size(), stdin);
        if (got == 0) break;
        size += got;
        if (size > kMaxObjBytes) fail(too_large);
        for (size_t done = 0; done < got;) {
            const ssize_t n = write(fd, block.data() + done, got - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(name + ": cannot hold standard input in a temporary file in " + dir + ": " +
                             error_text(n < 0 ? errno : ENOSPC) + "; set TMPDIR to a folder with room");
            done += static_cast<size_t>(n);
        }
    }
    if (ferror(stdin)) fail(name + ": cannot read: " + error_text(errno));
    ObjText t = ObjText::map(fd, size);
    if (size > 0 && t.size() != size) fail(name + ": cannot map its temporary copy: " + error_text(errno));
    return t;
}
#endif

// A stream's position (after a seek to its end, its size), 64 bits wide where the C
// library has it: a 32-bit long stops at 2 GiB, where a larger file must still be refused.
inline long long stream_size_at(FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<long long>(ftello(f));
#endif
}

// Reads all of path ("-" for standard input), refusing more than kMaxObjBytes: a regular
// file is mapped, standard input copied to a temporary file and mapped, and anything else
// read in blocks into one buffer that grows as it fills.
inline ObjText read_obj_file(const std::string& path) {
    const std::string name = path == "-" ? "<stdin>" : path;
    if (path != "-" && kind_of(path) == Kind::directory) fail(name + ": is a directory; name an OBJ file");
    const std::string too_large = name + ": larger than " + std::to_string(kMaxObjBytes >> 20) +
                                  " MiB, more than arcuv reads; split the mesh into smaller files";
#ifndef _WIN32
    {
        const int fd = path == "-" ? dup(0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail(name + ": cannot open: " + error_text(errno));
        struct stat st;
        const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // Standard input from a file is mapped as a file is, unless it has been read from.
        if (regular && (path != "-" || lseek(fd, 0, SEEK_CUR) == 0)) {
            // A file's size is known before any of it is read.
            if (static_cast<uint64_t>(st.st_size) > kMaxObjBytes) {
                close(fd);
                fail(too_large);
            }
            ObjText t = ObjText::map(fd, static_cast<size_t>(st.st_size));
            const int err = errno;
            close(fd);
            if (t.size() != static_cast<size_t>(st.st_size)) fail(name + ": cannot read: " + error_text(err));
            output_detail::catch_bus_errors();
            return t;
        }
        close(fd);
        if (path == "-")
            if (ObjText t = spill_stdin(name, too_large); t.size() > 0) return t;
    }
#endif
    FILE* in = path == "-" ? stdin : open_file(path, "rb");
    if (!in) fail(name + ": cannot open: " + error_text(errno));
    struct Closer {
        FILE* f;
        char* buf = nullptr;
        ~Closer() {
            if (f != stdin) fclose(f);
            free(buf);
        }
    } closer{in};
    if (in != stdin && kind_of(path) == Kind::regular && fseek(in, 0, SEEK_END) == 0) {
        // A file's size is known before any of it is read.
        const long long size = stream_size_at(in);
        if (size < 0 || static_cast<unsigned long long>(size) > kMaxObjBytes) fail(too_large);
        rewind(in);
    }
    size_t size = 0, cap = 0;
    for (;;) {
        if (size == cap) {
            if (size > kMaxObjBytes) fail(too_large);
            // Large blocks grow in place (glibc remaps their pages), so this never holds
            // the text twice; past the most read, one byte more says there is more.
            cap = cap ? std::min(cap * 2, kMaxObjBytes + 1) : size_t(1) << 20;
            char* grown = static_cast<char*>(realloc(closer.buf, cap));
            if (!grown) throw std::bad_alloc();
            closer.buf = grown;
        }
        const size_t got = fread(closer.buf + size, 1, cap - size, in);
        size += got;
        if (got == 0) break;
    }
    if (ferror(in)) fail(name + ": cannot read: " + error_text(errno));
    if (size > kMaxObjBytes) fail(too_large);
    char* bytes = closer.buf;
    closer.buf = nullptr;
    return ObjText::adopt(bytes, size);
}

namespace obj_detail {

// Where the parser's lines start: after a UTF-8 byte-order mark.
inline const char* first_line(const char* base, const char* end) {
    return end - base >= 3 && memcmp(base, "\xEF\xBB\xBF", 3) == 0 ? base + 3 : base;
}

// The end of the line that starts at p: its LF, or a CR that no LF follows (files from old
// Mac tools, and files whose line ends were mixed by hand), or the end of the text.
inline const char* line_end(const char* p, const char* end) {
    const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    if (const char* cr = static_cast<const char*>(memchr(p, '\r', static_cast<size_t>(eol - p))))
        if (cr + 1 != eol) eol = cr;
    return eol;
}

// The line and column of the byte at `at`, counted as the parser counts them; for the
// messages about what is found only once the whole file is read.
inline void line_and_column(const char* base, const char* end, const char* at, size_t* line, size_t* column) {
    size_t n = 0;
    const char* p = first_line(base, end);
    for (;;) {
        const char* eol = line_end(p, end);
        ++n;
        if (at <= eol || eol == end) {
            *line = n;
            *column = static_cast<size_t>(at - p) + 1;
            return;
        }
        p = eol + 1;
    }
}

// The first byte of corner k (0-based) of the face line that starts at `at`.
inline const char* corner_token(const char* at, const char* end, uint32_t k) {
    const char* e = line_end(at, end);
    const char* q = at;
    while (q < e && blank(*q)) ++q;
    ++q;  // 'f'
    for (uint32_t i = 0;; ++i) {
        while (q < e && blank(*q)) ++q;
        if (i == k || q == e) return q;
        while (q < e && !blank(*q)) ++q;
    }
}

}  // namespace obj_detail

// Parses the OBJ text: v, vt and f lines (other lines are kept, not read). Bad input
// fails with the file, line and column: a number that is not one or not finite, a face
// with fewer than three corners, a face with a vt index at some corners and not others,
// an index of 0 or past the elements there are, a line continued with a backslash, a NUL
// byte. Lines end with LF, CRLF or a lone CR, and a UTF-8 byte-order mark before the first
// is skipped.
inline Obj parse_obj(ObjText text, const std::string& name) {
    using namespace obj_detail;
    Obj obj;
    obj.text = std::move(text);
    const char* const base = obj.text.data();
    const char* const end = base + obj.text.size();
    if (obj.text.size() >= 2 && ((base[0] == '\xFF' && base[1] == '\xFE') || (base[0] == '\xFE' && base[1] == '\xFF')))
        fail(name + ": is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8");
    if (const char* nul = static_cast<const char*>(memchr(base, '\0', obj.text.size()))) {
        size_t line, column;
        line_and_column(base, end, nul, &line, &column);
        bad(name, line, column, "a NUL byte; is this an OBJ (text) file?");
    }
    // Most files have no CR or no comment: one search of the whole text each spares one
    // search of every line.
    const bool any_cr = memchr(base, '\r', obj.text.size()) != nullptr;
    const bool any_hash = memchr(base, '#', obj.text.size()) != nullptr;
    // Positive indexes are checked once everything is read (a face may come before the
    // elements it names); negative ones count back from the elements read so far.
    size_t lineno = 0;
    for (const char* p = first_line(base, end); p < end;) {
        const char* const ls = p;  // the line's first byte, column 1
        const char* eol;
        if (any_cr) {
            eol = line_end(p, end);
        } else {
            eol = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!eol) eol = end;
        }
        ++lineno;
        p = eol < end ? eol + 1 : end;
        auto column = [ls](const char* at) { return static_cast<size_t>(at - ls) + 1; };
        // The line without its comment and its blanks at either end.
        const char* s = ls;
        const char* e = eol;
        if (any_hash)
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
                const Parsed how = parse_float(fields[f], field_ends[f], &x[f]);
                if (how == Parsed::ok) continue;
                const std::string what = token_text(fields[f], field_ends[f]);
                switch (how) {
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
                obj.vt_at.push_back(static_cast<uint32_t>(fields[0] - base));
            }
            continue;
        }
        // A face: corners v, v/vt, v/vt/vn or v//vn.
        ObjFace face;
        face.at = static_cast<uint32_t>(ls - base);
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
            ++face.count;
        }
        if (face.count < 3)
            bad(name, lineno, column(s), "a face needs at least three corners, found " + std::to_string(face.count));
        obj.faces.push_back(face);
    }
    for (const ObjFace& f : obj.faces)
        for (uint32_t c = f.first; c < f.first + f.count; ++c) {
            const bool v_past = static_cast<size_t>(obj.corner_v[c]) >= obj.v.size();
            if (!v_past && (obj.corner_vt[c] < 0 || static_cast<size_t>(obj.corner_vt[c]) < obj.vt.size())) continue;
            size_t line, column;
            line_and_column(base, end, corner_token(base + f.at, end, c - f.first), &line, &column);
            if (v_past)
                bad(name, line, column, "the corner names v " + std::to_string(obj.corner_v[c] + 1) +
                                            ", but the file has " + std::to_string(obj.v.size()));
            bad(name, line, column, "the corner names vt " + std::to_string(obj.corner_vt[c] + 1) +
                                        ", but the file has " + std::to_string(obj.vt.size()));
        }
    return obj;
}

// Writes the OBJ text again to out, each vt line whose UV's bits differ from uv's with the
// new u and v (the bytes round them kept), every other byte as it was read, a block at a
// time; false on a write error (errno says which).
inline bool write_obj(FILE* out, const Obj& obj, const std::vector<arcuv_f2>& uv) {
    using obj_detail::blank;
    const char* const base = obj.text.data();
    const char* const end = base + obj.text.size();
    std::vector<char> block(size_t(1) << 16);
    char* p = block.data();
    char* const full = block.data() + block.size() - 2 * kFloatChars - 2;
    auto flush = [&]() {
        const size_t n = static_cast<size_t>(p - block.data());
        p = block.data();
        return fwrite(block.data(), 1, n, out) == n;
    };
    auto copy = [&](const char* from, const char* to) {  // long runs go straight out
        const size_t n = static_cast<size_t>(to - from);
        if (n > 4096) return flush() && fwrite(from, 1, n, out) == n;
        if (p + n > full && !flush()) return false;
        memcpy(p, from, n);
        p += n;
        return true;
    };
    const char* at = base;
    for (size_t k = 0; k < obj.vt.size(); ++k) {
        uint32_t a[2], b[2];
        memcpy(a, &obj.vt[k], 8);
        memcpy(b, &uv[k], 8);
        if (a[0] == b[0] && a[1] == b[1]) continue;
        // The u and v fields again, as the parser found them: tokens between blanks,
        // before a comment or the line's end.
        const char* u = base + obj.vt_at[k];
        const char* u_end = u;
        while (u_end < end && !blank(*u_end) && *u_end != '#' && *u_end != '\n' && *u_end != '\r') ++u_end;
        const char* v = u_end;
        while (v < end && blank(*v) && *v != '\r') ++v;
        const char* v_end = v;
        while (v_end < end && !blank(*v_end) && *v_end != '#' && *v_end != '\n' && *v_end != '\r') ++v_end;
        const bool has_v = v_end > v;
        if (!copy(at, u)) return false;
        p = write_float(p, uv[k].x, false);
        if (has_v) {
            if (!copy(u_end, v)) return false;
        } else {
            *p++ = ' ';
        }
        p = write_float(p, uv[k].y, false);
        if (p > full && !flush()) return false;
        at = has_v ? v_end : u_end;
    }
    return copy(at, end) && flush();
}

inline bool write_text(FILE* out, const ObjText& text) {
    return fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace cli
