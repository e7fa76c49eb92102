// arcuv_loader.hpp: load an arcuv binary at run time and resolve its exports by name.
//
// Header-only, for C++ hosts. Usage:
//
//     arcuv::Library lib;
//     std::string error;
//     if (!lib.open("./libarcuv64.so", &error)) { fprintf(stderr, "%s\n", error.c_str()); ... }
//     lib.smooth(n, 0.5f, cum3d, pos, seg2d, cum2d, uvIn, uvOut);
//
// open() fails when the file cannot be loaded or when any of the nine exports is missing;
// the message names the path or every missing export. The pointers that did resolve stay
// usable either way, and missing ones are null.
#ifndef ARCUV_LOADER_HPP
#define ARCUV_LOADER_HPP

#include <string>

#include "arcuv.h"

#if defined(__EMSCRIPTEN__) && defined(ARCUV_LOADER_WASM_HOST)
// A host that is itself WebAssembly provides these two (the tests do, to hold
// arcuv.wasm against the model): open the module at path, resolve an export by name.
extern "C" int arcuv_wasm_open(const char* path);
extern "C" void* arcuv_wasm_symbol(const char* name);
#elif defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace arcuv {

struct Library {
    // One pointer per export: clockwise, circle, add_arc, ... (arcuv.h's ARCUV_EXPORTS).
#define ARCUV_LOADER_MEMBER(KEY, key) arcuv_##key##_fn key = nullptr;
    ARCUV_EXPORTS(ARCUV_LOADER_MEMBER)
#undef ARCUV_LOADER_MEMBER

    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { close(); }

    bool open(const char* path, std::string* error = nullptr) {
        close();
        std::string why;
        handle_ = load(path, &why);
        if (!handle_) {
            if (error) *error = "cannot load arcuv library '" + std::string(path) + "': " + why;
            return false;
        }
        std::string missing;
#define ARCUV_LOADER_BIND(KEY, key) bind(key, ARCUV_NAME_##KEY, #key, &missing);
        ARCUV_EXPORTS(ARCUV_LOADER_BIND)
#undef ARCUV_LOADER_BIND
        if (!missing.empty()) {
            if (error)
                *error = "arcuv library '" + std::string(path) +
                         "' lacks the export(s): " + missing +
                         "; it may be an older or foreign build";
            return false;
        }
        return true;
    }

    bool loaded() const { return handle_ != nullptr; }

    // Any symbol by its exact name; null when it does not resolve.
    void* symbol(const char* name) const {
        if (!handle_) return nullptr;
#if defined(__EMSCRIPTEN__) && defined(ARCUV_LOADER_WASM_HOST)
        return arcuv_wasm_symbol(name);
#elif defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

#ifdef _WIN32
    // A DLL export by ordinal; null when there is none.
    void* ordinal(int ord) const {
        if (!handle_) return nullptr;
        return reinterpret_cast<void*>(GetProcAddress(
            static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ord))));
    }
#endif

    void close() {
        if (handle_) {
#if defined(__EMSCRIPTEN__) && defined(ARCUV_LOADER_WASM_HOST)
#elif defined(_WIN32)
            FreeLibrary(static_cast<HMODULE>(handle_));
#else
            dlclose(handle_);
#endif
        }
        handle_ = nullptr;
        clockwise = nullptr;
        circle = nullptr;
        add_arc = nullptr;
        vertex_angle = nullptr;
        smooth = nullptr;
        propagate = nullptr;
        straighten = nullptr;
        point_on_arc = nullptr;
        auto_align = nullptr;
    }

private:
    void* handle_ = nullptr;

    template <class F>
    void bind(F& slot, const char* name, const char* readable, std::string* missing) {
        slot = reinterpret_cast<F>(symbol(name));
        if (!slot) {
            if (!missing->empty()) *missing += ", ";
            *missing += std::string(name) + " (" + readable + ")";
        }
    }

    static void* load(const char* path, std::string* why) {
#if defined(__EMSCRIPTEN__) && defined(ARCUV_LOADER_WASM_HOST)
        int opened = arcuv_wasm_open(path);
        if (!opened) *why = "it is not a WebAssembly module that instantiates";
        return opened ? reinterpret_cast<void*>(1) : nullptr;
#elif defined(_WIN32)
        int len = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
        if (len <= 0) {
            *why = "the path is not valid UTF-8";
            return nullptr;
        }
        std::wstring wide(static_cast<size_t>(len), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], len);
        HMODULE h = LoadLibraryW(wide.c_str());
        if (!h) *why = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return reinterpret_cast<void*>(h);
#else
        void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* e = dlerror();
            *why = e ? e : "dlopen failed";
        }
        return h;
#endif
    }
};

}  // namespace arcuv

#endif  // ARCUV_LOADER_HPP
