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

// What writes an output: all of it to the stream it is given; false on a write error,
// errno saying which.
using Writer = std::function<bool(FILE*)>;

inline Writer text_writer(std::string text) {
    return [text = std::move(text)](FILE* out) { return fwrite(text.data(), 1, text.size(), out) == text.size(); };
}

// An output file written so that a failure leaves the old file (or nothing) behind.
// A regular file, or a link to one, is written beside its final target and renamed into
// place with the target's mode; a device or FIFO is written straight; a directory is
// refused. The constructor writes the bytes, commit() puts them in place, and a Pending
// that is never committed removes its temporary file.
class Pending {
public:
    Pending(const std::string& path, Writer write) : path_(path) {
        Kind k = kind_of(path);
        if (k == Kind::directory) fail(path + ": is a directory; name a file to write");
        // Devices, FIFOs and the standard streams (/dev/stdout) are written straight.
        if (k == Kind::other || path.compare(0, 5, "/dev/") == 0) {
            direct_ = true;
            write_ = std::move(write);
            return;
        }
        final_ = target_of(path);
        tmp_ = final_ + ".arcuv-tmp-" + std::to_string(process_id());
        FILE* out = open_file(tmp_, "wb");
        if (!out) fail(path + ": cannot write: " + error_text(errno));
        bool ok = write(out);
        ok = fflush(out) == 0 && ok;
        ok = fclose(out) == 0 && ok;
        if (ok) ok = keep_mode(final_, tmp_);
        if (!ok) {
            int err = errno;
            remove_tmp();
            fail(path + ": cannot write: " + error_text(err));
        }
    }
    Pending(Pending&& o) noexcept
        : path_(std::move(o.path_)), final_(std::move(o.final_)), tmp_(std::move(o.tmp_)),
          write_(std::move(o.write_)), direct_(o.direct_) {
        o.tmp_.clear();
    }
    Pending(const Pending&) = delete;
    ~Pending() { remove_tmp(); }

    void commit() {
        if (direct_) {
            FILE* out = open_file(path_, "wb");
            if (!out) fail(path_ + ": cannot write: " + error_text(errno));
            bool ok = write_(out);
            ok = fflush(out) == 0 && ok;
            int err = errno;
            ok = fclose(out) == 0 && ok;
            if (!ok) fail(path_ + ": cannot write: " + error_text(err ? err : errno));
            return;
        }
#ifdef _WIN32
        bool ok = MoveFileExW(widen(tmp_).c_str(), widen(final_).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        int err = ok ? 0 : EACCES;
#else
        bool ok = rename(tmp_.c_str(), final_.c_str()) == 0;
        int err = errno;
#endif
        if (!ok) fail(path_ + ": cannot write: " + error_text(err));
        tmp_.clear();
    }

private:
    std::string path_, final_, tmp_;
    Writer write_;  // for a device or FIFO, called at commit()
    bool direct_ = false;

    void remove_tmp() {
        if (tmp_.empty()) return;
#ifdef _WIN32
        DeleteFileW(widen(tmp_).c_str());
#else
        unlink(tmp_.c_str());
#endif
        tmp_.clear();
    }

    static long process_id() {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }

    // The file a write to path lands in: path itself, or the end of its chain of links
    // (a dangling link's target is created).
    static std::string target_of(const std::string& path) {
#ifdef _WIN32
        return path;
#else
        std::string p = path;
        for (int hops = 0; hops < 40; ++hops) {
            char buf[PATH_MAX];
            ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
            if (n < 0) return p;
            std::string next(buf, static_cast<size_t>(n));
            if (next[0] != '/') {
                size_t slash = p.find_last_of('/');
                next = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + next;
            }
            p = next;
        }
        fail(path + ": too many levels of symbolic links");
#endif
    }

    // The temporary file gets the mode the final file has (or a new file would get).
    static bool keep_mode(const std::string& final_path, const std::string& tmp) {
#ifdef _WIN32
        (void)final_path;
        (void)tmp;
        return true;
#else
        struct stat st;
        mode_t mode;
        if (stat(final_path.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        return chmod(tmp.c_str(), mode) == 0;
#endif
    }
};

// Writes to standard output and checks it all went out, as the last write of the run.
inline void write_stdout(const Writer& write) {
    bool ok = write(stdout);
    ok = fflush(stdout) == 0 && ok;
    if (!ok || ferror(stdout)) fail(std::string("standard output: cannot write: ") + error_text(errno));
}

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
