// arcuv command line: writing an output file so that no one can redirect it and nothing
// half-written is ever left under its name.
//
// A regular file (or a link to one) is written to a new file beside its final target,
// created exclusively under a name no one can guess (O_CREAT|O_EXCL|O_NOFOLLOW on POSIX,
// CREATE_NEW on Windows): whatever already lies under a name it tries, a planted link
// among them, is never opened, so it cannot be made to write anywhere else. The new
// file is private (0600) while it is written, synced, given the final file's mode (or the
// mode a new file would get) and only then renamed over the target; the folder is synced
// after the rename, so a power cut leaves the old file or the new one, never an empty
// one. SIGINT, SIGTERM and SIGHUP (Ctrl+C and closing the console on Windows) remove every
// temporary file still being written and exit with 128 + the signal's number; the old
// output stays. A device or FIFO is written straight, at commit(); a directory is refused.
#pragma once

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {

namespace output_detail {

// The temporary files being written, for the signal handler: a fixed table of paths it
// reads without allocating or locking. A slot is filled before it is marked used and
// marked free only once its file is gone or renamed.
const int kSlots = 8;
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
const size_t kSlotChars = 4200;
struct Slot {
    volatile sig_atomic_t used;
    PathChar path[kSlotChars];
};
inline Slot* slots() {
    static Slot table[kSlots];
    return table;
}

#ifdef _WIN32
inline BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    for (int i = 0; i < kSlots; ++i)
        if (slots()[i].used) DeleteFileW(slots()[i].path);
    ExitProcess(event == CTRL_C_EVENT ? 128 + SIGINT : 128 + SIGTERM);
    return TRUE;
}
#else
inline void on_signal(int sig) {
    for (int i = 0; i < kSlots; ++i)
        if (slots()[i].used) unlink(slots()[i].path);
    _exit(128 + sig);
}
#endif

#ifndef _WIN32
// A mapped input that shrinks while it is read (another program truncating it) raises
// SIGBUS: what is being written is removed, and the run ends as bad input.
inline void on_bus_error(int) {
    static const char message[] = "arcuv: the input file was cut short while it was read; nothing written\n";
    for (int i = 0; i < kSlots; ++i)
        if (slots()[i].used) unlink(slots()[i].path);
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(2);
}
#endif

inline void catch_bus_errors() {
#ifndef _WIN32
    static bool done = false;
    if (done) return;
    done = true;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_bus_error;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
#endif
}

// Installed once, when the first file is written. A signal the caller ignores (nohup,
// a background job's SIGINT) stays ignored.
inline void catch_signals() {
    static bool done = false;
    if (done) return;
    done = true;
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    const int caught[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : caught) sigaddset(&sa.sa_mask, sig);
    for (int sig : caught) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
#endif
}

// Claims a slot for path; -1 when the table is full or the path too long (the file is
// then still written, only not removed on a signal).
inline int claim(const std::string& path) {
#ifdef _WIN32
    std::wstring p = widen(path);
#else
    const std::string& p = path;
#endif
    if (p.size() + 1 > kSlotChars) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots()[i];
        if (s.used) continue;
        memcpy(s.path, p.c_str(), (p.size() + 1) * sizeof(PathChar));
        std::atomic_signal_fence(std::memory_order_seq_cst);
        s.used = 1;
        return i;
    }
    return -1;
}

inline void release(int slot) {
    if (slot >= 0) slots()[slot].used = 0;
}

// Eight letters and digits no other process can predict.
inline std::string random_suffix() {
    uint64_t bits = 0;
#ifdef _WIN32
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    bits = static_cast<uint64_t>(t.QuadPart) * 0x9E3779B97F4A7C15ull ^ (uint64_t(GetCurrentProcessId()) << 32) ^
           GetTickCount64();
    bits ^= reinterpret_cast<uintptr_t>(&t);
#else
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        bits = (static_cast<uint64_t>(t.tv_nsec) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(getpid()) << 32) ^
               static_cast<uint64_t>(t.tv_sec) ^ reinterpret_cast<uintptr_t>(&t);
    }
#endif
    static uint64_t counter = 0;
    bits ^= ++counter * 0xBF58476D1CE4E5B9ull;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int i = 0; i < 8; ++i, bits /= 36) s += letters[bits % 36];
    return s;
}

}  // namespace output_detail

// Opens a new file for writing under the first name of `names()` that is free, never
// opening anything already there. The file is private (0600) and the process's own.
// Returns the stream, with the name in *chosen; nullptr with errno set when every try
// failed for another reason than the name being taken, or after 100 taken names.
inline FILE* create_new_file(const std::function<std::string()>& names, std::string* chosen, int* slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = names();
        *slot = output_detail::claim(name);
#ifdef _WIN32
        HANDLE h = CreateFileW(widen(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            output_detail::release(*slot);
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
            errno = e == ERROR_ACCESS_DENIED ? EACCES : e == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(widen(name).c_str());
            output_detail::release(*slot);
            return nullptr;
        }
        FILE* f = _fdopen(fd, "wb");
#else
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int e = errno;
            output_detail::release(*slot);
            if (e == EEXIST || e == ELOOP) continue;
            errno = e;
            return nullptr;
        }
        FILE* f = fdopen(fd, "wb");
#endif
        if (!f) {
            const int e = errno;
#ifdef _WIN32
            _close(fd);
            DeleteFileW(widen(name).c_str());
#else
            close(fd);
            unlink(name.c_str());
#endif
            output_detail::release(*slot);
            errno = e;
            return nullptr;
        }
        *chosen = name;
        return f;
    }
    errno = EEXIST;
    return nullptr;
}

// What writes an output: all of it to the stream it is given; false on a write error,
// errno saying which.
using Writer = std::function<bool(FILE*)>;

inline Writer text_writer(std::string text) {
    return [text = std::move(text)](FILE* out) { return fwrite(text.data(), 1, text.size(), out) == text.size(); };
}

// An output file written so that a failure leaves the old file (or nothing) behind. The
// constructor writes the bytes, commit() puts them in place, and a Pending that is never
// committed removes its temporary file.
class Pending {
public:
    Pending(const std::string& path, Writer write) : path_(path) {
        if (path.empty()) fail("an empty file name; name a file to write");
        Kind k = kind_of(path);
        if (k == Kind::directory) fail(path + ": is a directory; name a file to write");
        // Devices, FIFOs and the standard streams (/dev/stdout) are written straight.
        if (k == Kind::other || path.compare(0, 5, "/dev/") == 0) {
            direct_ = true;
            write_ = std::move(write);
            return;
        }
        output_detail::catch_signals();
        final_ = target_of(path);
        const std::string base = final_ + ".arcuv-tmp-";
        FILE* out = create_new_file([&base] { return base + output_detail::random_suffix(); }, &tmp_, &slot_);
        if (!out) fail(path + ": cannot write: " + error_text(errno));
        bool ok = write(out);
        ok = fflush(out) == 0 && ok;
        ok = ok && sync_and_set_mode(out);
        int err = errno;
        ok = fclose(out) == 0 && ok;
        if (!ok) {
            if (!err) err = errno;
            remove_tmp();
            fail(path + ": cannot write: " + error_text(err));
        }
    }
    Pending(Pending&& o) noexcept
        : path_(std::move(o.path_)), final_(std::move(o.final_)), tmp_(std::move(o.tmp_)),
          write_(std::move(o.write_)), direct_(o.direct_), slot_(o.slot_) {
        o.tmp_.clear();
        o.slot_ = -1;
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
        bool ok = MoveFileExW(widen(tmp_).c_str(), widen(final_).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        int err = ok ? 0 : EACCES;
#else
        bool ok = rename(tmp_.c_str(), final_.c_str()) == 0;
        int err = errno;
#endif
        if (!ok) fail(path_ + ": cannot write: " + error_text(err));
        output_detail::release(slot_);
        slot_ = -1;
        tmp_.clear();
        sync_folder();
    }

private:
    std::string path_, final_, tmp_;
    Writer write_;  // for a device or FIFO, called at commit()
    bool direct_ = false;
    int slot_ = -1;

    void remove_tmp() {
        if (tmp_.empty()) return;
#ifdef _WIN32
        DeleteFileW(widen(tmp_).c_str());
#else
        unlink(tmp_.c_str());
#endif
        output_detail::release(slot_);
        slot_ = -1;
        tmp_.clear();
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

    // The data on disk, and the mode the final file has (or a new file would get), before
    // the rename makes it the output.
    bool sync_and_set_mode(FILE* out) const {
#ifdef _WIN32
        return _commit(_fileno(out)) == 0;
#else
        const int fd = fileno(out);
        if (fsync(fd) != 0 && errno != EINVAL) return false;
        struct stat st;
        mode_t mode;
        if (stat(final_.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        return fchmod(fd, mode) == 0;
#endif
    }

    // The rename itself on disk. It has happened whatever this says, so a failure is
    // only a warning.
    void sync_folder() const {
#ifndef _WIN32
        const size_t slash = final_.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : final_.substr(0, slash);
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
            fprintf(stderr, "arcuv: warning: %s: written, but its folder could not be synced: %s\n", path_.c_str(),
                    error_text(errno).c_str());
        close(fd);
#endif
    }
};

// Writes to standard output and checks it all went out, as the last write of the run.
inline void write_stdout(const Writer& write) {
    bool ok = write(stdout);
    ok = fflush(stdout) == 0 && ok;
    if (!ok || ferror(stdout)) fail(std::string("standard output: cannot write: ") + error_text(errno));
}

}  // namespace cli
