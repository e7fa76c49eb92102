// arcuv command line: numbers and CSV chains in, numbers out.
#pragma once

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "arcuv.h"
#include "floats.hpp"
#include "platform.hpp"

namespace cli {

// The most points a chain or --count may have: 50 million points is 400 MB of floats
// per array, past what a UV chain needs and within what a 32-bit host can allocate.
const size_t kMaxPoints = 50000000;

// Text from the input, quoted in a message: cut to a readable length, its invalid and
// control bytes escaped.
inline std::string quote(const std::string& text) { return quote_text(text); }

// The message for a number that parse_float did not take as it stands: fails, or returns
// the value where the user asked for the library's IEEE behaviour. `where` names it.
inline float refuse_float(Parsed how, float v, const std::string& text, const std::string& where,
                          bool allow_nonfinite) {
    switch (how) {
    case Parsed::ok: return v;
    case Parsed::not_a_number: fail(where + ": " + quote(text) + " is not a number");
    case Parsed::out_of_range:
        if (allow_nonfinite) return v;
        fail(where + ": " + quote(text) + " is out of single-precision range (largest 3.4028235e+38)");
    case Parsed::not_finite:
        if (allow_nonfinite) return v;
        fail(where + ": " + quote(text) + " is not finite (pass --allow-nonfinite to give it to the library)");
    }
    return v;
}

// A number argument or field; `where` names it in the message. Non-finite values are
// refused unless the user asked for the library's IEEE behaviour.
inline float need_float(const std::string& text, const std::string& where, bool allow_nonfinite) {
    float v = 0;
    Parsed how = parse_float(text, &v);
    return how == Parsed::ok ? v : refuse_float(how, v, text, where, allow_nonfinite);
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

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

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

// The most bytes an input may have (64 per point at the most points) and a line may
// have: past them it is no chain, and reading on would only fill memory.
const uint64_t kMaxInput = static_cast<uint64_t>(kMaxPoints) * 64;
const size_t kMaxLine = size_t(64) << 20;

// Lines of an input, read a block at a time into one buffer that is reused: a line is a
// view into it, valid until the next call. The buffer grows only for a line longer than
// itself. fill(into, room) gives the next bytes, 0 at the end.
class LineReader {
public:
    using Fill = std::function<size_t(char* into, size_t room)>;
    LineReader(Fill fill, const std::string& name, size_t block = size_t(1) << 20)
        : fill_(std::move(fill)), name_(name), buf_(block) {}

    // The next line, without its line end (LF, CRLF, or a CR alone, as old Mac tools and
    // hand-mixed files end lines); false past the last. Counts the lines.
    bool next(const char** b, const char** e) {
        for (;;) {
            char* start = buf_.data() + pos_;
            char* const limit = buf_.data() + end_;
            char* nl = static_cast<char*>(memchr(start, '\n', end_ - pos_));
            if (char* cr = static_cast<char*>(memchr(start, '\r', static_cast<size_t>((nl ? nl : limit) - start)))) {
                if (cr + 1 != nl && (cr + 1 < limit || eof_)) {
                    *b = start;
                    *e = cr;
                    pos_ = static_cast<size_t>(cr - buf_.data()) + 1;
                    ++line_;
                    return true;
                }
                // A CR at the end of what is read: whether an LF follows is in the next block.
                if (cr + 1 != nl) nl = nullptr;
            }
            if (nl || (eof_ && pos_ < end_)) {
                *b = start;
                *e = nl ? nl : buf_.data() + end_;
                pos_ = nl ? static_cast<size_t>(nl - buf_.data()) + 1 : end_;
                ++line_;
                return true;
            }
            if (eof_) return false;
            // The unfinished line to the front, and more after it.
            memmove(buf_.data(), start, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
            if (end_ == buf_.size()) {
                if (buf_.size() >= kMaxLine)
                    fail(name_ + ":" + std::to_string(line_ + 1) + ": a line longer than " + std::to_string(kMaxLine) +
                         " bytes; is this a CSV chain?");
                buf_.resize(buf_.size() * 2);
            }
            size_t n = fill_(buf_.data() + end_, buf_.size() - end_);
            eof_ = n == 0;
            end_ += n;
            read_ += n;
            if (read_ > kMaxInput) fail(name_ + ": larger than " + std::to_string(kMaxInput) + " bytes");
        }
    }
    size_t line() const { return line_; }

private:
    Fill fill_;
    std::string name_;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0, line_ = 0;
    uint64_t read_ = 0;
    bool eof_ = false;
};

struct Chain {
    std::vector<arcuv_f2> uv;
    std::vector<arcuv_f3> pos;  // filled when every line has five fields and positions are kept
    bool has_pos = false;
};

// What a command reads of a chain's 3D positions: none, those given, or five fields a line.
enum class Positions { dropped, kept, needed };

// A CSV chain: "u,v" or "u,v,x,y,z" per line, blank lines allowed, and a first line with
// no number in it taken as a header. `name` is the input's name in messages. No line is
// copied: each field is read where it lies in the reader's buffer, into one growing array
// of UVs (and one of positions), and only a refusal builds text.
inline Chain read_chain(LineReader& in, const std::string& name, Positions positions, bool allow_nonfinite) {
    Chain chain;
    const bool need_pos = positions == Positions::needed, keep_pos = positions != Positions::dropped;
    size_t fields_seen = 0;
    bool first = true;
    const char *b, *e;
    while (in.next(&b, &e)) {
        if (in.line() == 1 && e - b >= 3 && memcmp(b, "\xEF\xBB\xBF", 3) == 0) b += 3;  // a UTF-8 byte-order mark
        while (b < e && is_blank(*b)) ++b;
        while (e > b && is_blank(e[-1])) --e;
        if (b == e) continue;
        // Each refusal names the line; one holding a NUL byte is not text, whatever else.
        auto where = [&]() {
            std::string w = name + ":" + std::to_string(in.line());
            if (memchr(b, '\0', static_cast<size_t>(e - b))) fail(w + ": the line holds a NUL byte; is this a text file?");
            return w;
        };
        const char* field[5][2];
        size_t count = 0;
        for (const char* at = b;;) {
            const char* comma = static_cast<const char*>(memchr(at, ',', static_cast<size_t>(e - at)));
            const char* end = comma ? comma : e;
            if (count < 5) {
                const char* fb = at;
                const char* fe = end;
                while (fb < fe && is_blank(*fb)) ++fb;
                while (fe > fb && is_blank(fe[-1])) --fe;
                field[count][0] = fb, field[count][1] = fe;
            }
            ++count;
            if (!comma) break;
            at = comma + 1;
        }
        if (first) {
            first = false;
            where();
            bool any_number = false;
            for (const std::string& x : split(std::string(b, e), ',')) {
                float ignored;
                any_number = any_number || parse_float(x, &ignored) != Parsed::not_a_number;
            }
            if (!any_number) continue;  // the header
        }
        if (count != 2 && count != 5)
            fail(where() + ": expected 2 fields (u,v) or 5 (u,v,x,y,z), found " + std::to_string(count) + ": " +
                 quote(std::string(b, e)));
        if (need_pos && count != 5)
            fail(where() + ": this command needs 5 fields (u,v,x,y,z), found " + std::to_string(count) + ": " +
                 quote(std::string(b, e)));
        if (fields_seen && count != fields_seen)
            fail(where() + ": found " + std::to_string(count) + " fields where earlier lines have " +
                 std::to_string(fields_seen) + ": " + quote(std::string(b, e)));
        if (chain.uv.size() >= kMaxPoints) fail(where() + ": more than " + std::to_string(kMaxPoints) + " points; split the chain");
        float v[5];
        for (size_t i = 0; i < count; ++i) {
            Parsed how = parse_float(field[i][0], field[i][1], &v[i]);
            if (how != Parsed::ok)
                v[i] = refuse_float(how, v[i], std::string(field[i][0], field[i][1]),
                                    where() + ": field " + std::to_string(i + 1) + " of " + std::to_string(count),
                                    allow_nonfinite);
        }
        fields_seen = count;
        chain.uv.push_back({v[0], v[1]});
        if (count == 5 && keep_pos) chain.pos.push_back({v[2], v[3], v[4]});
    }
    chain.has_pos = fields_seen == 5 && keep_pos;
    if (chain.uv.empty()) fail(name + ": no points in the chain");
    return chain;
}

// A chain from text in memory, handed over `block` bytes at a time (any size gives the
// same chain or the same refusal: the fuzz target holds the reader to that).
inline Chain parse_chain(const std::string& text, const std::string& name, Positions positions, bool allow_nonfinite,
                         size_t block = size_t(1) << 20) {
    size_t at = 0;
    LineReader in(
        [&](char* into, size_t room) {
            size_t n = std::min(std::min(room, block), text.size() - at);
            memcpy(into, text.data() + at, n);
            at += n;
            return n;
        },
        name, block);
    return read_chain(in, name, positions, allow_nonfinite);
}

// A chain from a file, or from standard input for "-".
inline Chain read_chain_file(const std::string& path, Positions positions, bool allow_nonfinite) {
    const std::string name = path == "-" ? "<stdin>" : path;
    if (path != "-" && kind_of(path) == Kind::directory) fail(name + ": is a directory; name a CSV file");
    FILE* in = path == "-" ? stdin : open_file(path, "rb");
    if (!in) fail(name + ": cannot open: " + error_text(errno));
    struct Closer {
        FILE* f;
        ~Closer() {
            if (f != stdin) fclose(f);
        }
    } closer{in};
    LineReader lines(
        [&](char* into, size_t room) {
            size_t n = fread(into, 1, room, in);
            if (n == 0 && ferror(in)) fail(name + ": cannot read: " + error_text(errno));
            return n;
        },
        name);
    return read_chain(lines, name, positions, allow_nonfinite);
}

}  // namespace cli
