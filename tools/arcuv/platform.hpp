// arcuv command line: everything that differs between Linux and Windows, in one place.
// Arguments and paths are UTF-8 everywhere (on Windows they are taken from the wide
// command line and opened with the wide APIs); standard streams are binary.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {

// A failure the user can act on: printed as "arcuv: <message>", exit status 2.
struct UsageError {
    std::string message;
};

[[noreturn]] inline void fail(const std::string& message) { throw UsageError{message}; }

// The length of the valid UTF-8 sequence at b (before e), 0 where there is none.
inline size_t utf8_sequence(const unsigned char* b, const unsigned char* e) {
    const unsigned c = b[0];
    if (c < 0x80) return 1;
    size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || static_cast<size_t>(e - b) < n) return 0;
    const unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80, hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (b[1] < lo || b[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if ((b[i] & 0xC0) != 0x80) return 0;
    return n;
}

// Text from an input, quoted in a message: valid UTF-8 as it is, every control byte and
// every byte that is not part of valid UTF-8 as \xNN (a terminal shows what is there and
// is sent nothing it would act on), cut after `keep` bytes at a character's end.
inline std::string quote_text(const char* begin, const char* end, size_t keep = 60) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
    const unsigned char* const e = reinterpret_cast<const unsigned char*>(end);
    const size_t size = static_cast<size_t>(e - b);
    std::string t = "'";
    for (size_t taken = 0; b < e && taken < keep;) {
        const size_t n = utf8_sequence(b, e);
        if (n == 0 || *b < 0x20 || *b == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            t += "\\x";
            t += hex[*b >> 4];
            t += hex[*b & 15];
            ++b, ++taken;
        } else {
            t.append(reinterpret_cast<const char*>(b), n);
            b += n, taken += n;
        }
    }
    t += "'";
    if (b < e) t += "... (" + std::to_string(size) + " bytes)";
    return t;
}

inline std::string quote_text(const std::string& text, size_t keep = 60) {
    return quote_text(text.data(), text.data() + text.size(), keep);
}

#ifdef _WIN32
inline std::wstring widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.c_str(), -1, nullptr, 0);
    if (n <= 0) fail("'" + s + "' is not valid UTF-8");
    std::wstring w(static_cast<size_t>(n - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    return w;
}

inline std::string narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}
#endif

// The program's arguments as UTF-8 (on Windows from the wide command line, so any path
// works whatever the code page).
inline std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
#ifdef _WIN32
    (void)argv;
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 1; w && i < n; ++i) out.push_back(narrow(w[i]));
    if (w) LocalFree(w);
    (void)argc;
#else
    for (int i = 1; i < argc; ++i) out.push_back(argv[i]);
#endif
    return out;
}

// Standard streams carry bytes as they are: no CRLF or ^Z translation on Windows.
inline void binary_stdio() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

inline FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
#else
    return fopen(path.c_str(), mode);
#endif
}

enum class Kind { missing, regular, directory, other };

// What a path names, following links.
inline Kind kind_of(const std::string& path) {
#ifdef _WIN32
    DWORD a = GetFileAttributesW(widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Kind::missing;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return Kind::directory;
    return Kind::regular;
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return Kind::missing;
    if (S_ISDIR(st.st_mode)) return Kind::directory;
    if (S_ISREG(st.st_mode)) return Kind::regular;
    return Kind::other;
#endif
}

// Whether two paths name the same file (both existing), or are the same text.
inline bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
#ifndef _WIN32
    struct stat x, y;
    if (stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0) return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
    return false;
}

inline std::string error_text(int err) { return strerror(err); }

// What ends a folder's name in a path.
#ifdef _WIN32
const char* const kPathSeparators = "/\\";
#else
const char* const kPathSeparators = "/";
#endif

// A line of progress on standard error when it is a terminal (nothing otherwise, so logs
// and pipes get only the lines that stay): each show() overwrites the last, clear()
// removes it before a line that stays is printed.
class Progress {
public:
    Progress() {
#ifdef _WIN32
        on_ = _isatty(_fileno(stderr)) != 0;
#else
        on_ = isatty(fileno(stderr)) != 0;
#endif
    }
    void show(const std::string& text) {
        if (!on_) return;
        std::string t = "arcuv: " + text;
        if (t.size() > 78) {
            size_t cut = 75;
            while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;  // a character's start
            t = t.substr(0, cut) + "...";
        }
        fprintf(stderr, "\r\033[K%s", t.c_str());
        fflush(stderr);
        shown_ = true;
    }
    void clear() {
        if (!shown_) return;
        fputs("\r\033[K", stderr);
        shown_ = false;
    }
    ~Progress() { clear(); }

private:
    bool on_ = false, shown_ = false;
};

// The library this program loads by default: the file beside the executable, or in the
// library folder of an installed tree (ARCUV_LIBDIR_FROM_BIN, from bin/). There the
// SONAME's file comes first: it is the ABI this program was built for, and a Debian
// install has only that one unless the development package adds the bare name.
// Without /proc (a bare chroot, a minimal container) the program cannot tell where it
// is, so it looks first in the library folder its install was configured for
// (ARCUV_INSTALL_LIBDIR), and only then beside ./arcuv.
inline std::string default_library() {
#ifdef _WIN32
    const char* name = sizeof(void*) == 8 ? "arcuv64.dll" : "arcuv32.dll";
    std::vector<wchar_t> buf(32768);
    DWORD len = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    std::string self = narrow(std::wstring(buf.data(), len));
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
#else
    const char* name = sizeof(void*) == 8 ? "libarcuv64.so" : "libarcuv32.so";
    char buf[PATH_MAX];
    ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (len <= 0) {
        std::string installed = std::string(ARCUV_INSTALL_LIBDIR "/") + name;
        for (const std::string& path : {installed + ARCUV_SONAME_SUFFIX, installed})
            if (access(path.c_str(), F_OK) == 0) return path;
    }
    std::string self = len > 0 ? std::string(buf, static_cast<size_t>(len)) : std::string("./arcuv");
    std::string dir = self.substr(0, self.find_last_of('/') + 1);
    if (access((dir + name).c_str(), F_OK) == 0) return dir + name;
    // /usr/lib/x86_64-linux-gnu/, not /usr/bin/../lib/x86_64-linux-gnu/, in what it prints.
    char libdir[PATH_MAX];
    if (!realpath((dir + ARCUV_LIBDIR_FROM_BIN).c_str(), libdir)) return dir + name;
    std::string installed = std::string(libdir) + "/" + name;
    for (const std::string& path : {installed + ARCUV_SONAME_SUFFIX, installed})
        if (access(path.c_str(), F_OK) == 0) return path;
    return dir + name;
#endif
}

// What this program can load, for the message when a library does not load.
inline const char* own_platform() {
#ifdef _WIN32
    return sizeof(void*) == 8 ? "64-bit Windows; it loads arcuv64.dll" : "32-bit Windows; it loads arcuv32.dll";
#else
    return sizeof(void*) == 8 ? "64-bit Linux; it loads libarcuv64.so" : "32-bit Linux; it loads libarcuv32.so";
#endif
}

// The version of a library file: the DLL's version resource, or the version in the name
// its links resolve to (libarcuv64.so -> libarcuv64.so.1.0.0); "unknown" without one.
inline std::string library_version(const std::string& path) {
#ifdef _WIN32
    std::wstring w = widen(path);
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(w.c_str(), &ignored);
    std::vector<char> info(size ? size : 1);
    VS_FIXEDFILEINFO* f = nullptr;
    UINT len = 0;
    if (size && GetFileVersionInfoW(w.c_str(), 0, size, info.data()) &&
        VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&f), &len) && f)
        return std::to_string(HIWORD(f->dwFileVersionMS)) + "." + std::to_string(LOWORD(f->dwFileVersionMS)) + "." +
               std::to_string(HIWORD(f->dwFileVersionLS));
    return "unknown";
#else
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return "unknown";
    std::string real = buf;
    size_t so = real.rfind(".so.");
    return so == std::string::npos ? "unknown" : real.substr(so + 4);
#endif
}

}  // namespace cli
