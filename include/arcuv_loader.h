/*
 * arcuv_loader.h: load an arcuv binary at run time and resolve its exports by name, in C.
 * The C twin of arcuv_loader.hpp; header-only, C99.
 *
 *     arcuv_library lib;
 *     char error[512];
 *     if (arcuv_open(&lib, "./libarcuv64.so", error, sizeof error) != 0) {
 *         fprintf(stderr, "%s\n", error);  ... names the path or every missing export
 *     }
 *     lib.circle(&p1, &p2, &p3, &out);
 *     arcuv_close(&lib);
 *
 * arcuv_open returns 0 when the file loaded and every export resolved, -1 when the file
 * could not be loaded (lib->handle is then null) and -2 when exports are missing (the
 * pointers that resolved stay usable, the missing ones are null). On Windows the path is
 * UTF-8. On Linux link with -ldl where the C library needs it (glibc before 2.34).
 */
#ifndef ARCUV_LOADER_H
#define ARCUV_LOADER_H

#include <stdio.h>
#include <string.h>

#include "arcuv.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef struct arcuv_library {
    void* handle;
#define ARCUV_LOADER_H_MEMBER(KEY, key) arcuv_##key##_fn key;
    ARCUV_EXPORTS(ARCUV_LOADER_H_MEMBER)
#undef ARCUV_LOADER_H_MEMBER
} arcuv_library;

typedef void (*arcuv_any_fn_)(void);

static inline arcuv_any_fn_ arcuv_symbol_(void* handle, const char* name) {
#ifdef _WIN32
    return (arcuv_any_fn_)GetProcAddress((HMODULE)handle, name);
#else
    arcuv_any_fn_ f;
    void* p = dlsym(handle, name);
    memcpy(&f, &p, sizeof f); /* object to function pointer, as POSIX allows */
    return f;
#endif
}

static inline void arcuv_close(arcuv_library* lib) {
    if (lib->handle) {
#ifdef _WIN32
        FreeLibrary((HMODULE)lib->handle);
#else
        dlclose(lib->handle);
#endif
    }
    memset(lib, 0, sizeof *lib);
}

static inline int arcuv_open(arcuv_library* lib, const char* path, char* error, size_t size) {
    char missing[1024];
    size_t used = 0;
    memset(lib, 0, sizeof *lib);
    missing[0] = '\0';
    if (error && size) error[0] = '\0';
#ifdef _WIN32
    {
        /* The path in UTF-16, in memory of this call's own: two threads may open at once. */
        DWORD code = ERROR_NOT_ENOUGH_MEMORY;
        int len = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, NULL, 0);
        wchar_t* wide = len > 0 ? (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)len * sizeof *wide) : NULL;
        if (len <= 0) {
            code = GetLastError();
        } else if (wide) {
            if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, len) > 0)
                lib->handle = (void*)LoadLibraryW(wide);
            code = GetLastError(); /* before HeapFree, which may set its own */
            HeapFree(GetProcessHeap(), 0, wide);
        }
        if (!lib->handle) {
            if (error && size)
                snprintf(error, size, "cannot load arcuv library '%s': Windows error %lu", path,
                         (unsigned long)code);
            return -1;
        }
    }
#else
    lib->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        if (error && size) snprintf(error, size, "cannot load arcuv library '%s': %s", path, dlerror());
        return -1;
    }
#endif
    /* Resolve each export; list the missing ones. */
#define ARCUV_LOADER_H_BIND(KEY, key)                                                   \
    lib->key = (arcuv_##key##_fn)arcuv_symbol_(lib->handle, ARCUV_NAME_##KEY);          \
    if (!lib->key && used < sizeof missing) {                                           \
        int n = snprintf(missing + used, sizeof missing - used, "%s%s (" #key ")",      \
                         used ? ", " : "", ARCUV_NAME_##KEY);                            \
        used += n > 0 ? (size_t)n : 0;                                                  \
    }
    ARCUV_EXPORTS(ARCUV_LOADER_H_BIND)
#undef ARCUV_LOADER_H_BIND
    if (used == 0) return 0;
    if (error && size)
        snprintf(error, size, "arcuv library '%s' lacks the export(s): %s; it may be an older or foreign build",
                 path, missing);
    return -2;
}

#endif
