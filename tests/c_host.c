/* A host written in C: the public header compiles as C99, with and without the direct
 * prototypes, and the library loads by path and answers. Run as: c_host LIBRARY */
#define ARCUV_PROTOTYPES
#include "arcuv.h"

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef void (*any_fn)(void);

static any_fn resolve(void* lib, const char* name) {
#ifdef _WIN32
    return (any_fn)GetProcAddress((HMODULE)lib, name);
#else
    any_fn f;
    *(void**)&f = dlsym(lib, name);
    return f;
#endif
}

int main(int argc, char** argv) {
    arcuv_f2 p1 = {0, 1}, p2 = {1, 2}, p3 = {2, 1};
    arcuv_f3 c = {0, 0, 0};
    arcuv_circle_fn circle;
    void* lib;
    int passed = 0, failed = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    lib = (void*)LoadLibraryA(argv[1]);
#else
    lib = dlopen(argv[1], RTLD_NOW);
#endif
    if (!lib) {
        fprintf(stderr, "c_host: cannot load %s\n", argv[1]);
        return 2;
    }
    /* Every export of the header's list resolves by its name. */
#define RESOLVES(KEY, key)                                                          \
    if (resolve(lib, ARCUV_NAME_##KEY)) {                                           \
        ++passed;                                                                   \
    } else {                                                                        \
        ++failed;                                                                   \
        fprintf(stderr, "c_host: %s (" #key ") does not resolve in %s\n", ARCUV_NAME_##KEY, argv[1]); \
    }
    ARCUV_EXPORTS(RESOLVES)
#undef RESOLVES
    circle = (arcuv_circle_fn)resolve(lib, ARCUV_NAME_CIRCLE);
    if (circle && circle(&p1, &p2, &p3, &c) && c.x == 1 && c.y == 1 && c.z == 1) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "c_host: no circle (1, 1, 1) through (0, 1), (1, 2), (2, 1)\n");
    }
    /* The direct prototype is declared with the same type as the pointer. */
    {
        arcuv_circle_fn direct = &bΔΔ求圆心与半径坐标给f3四;
        (void)direct;
    }
    printf("c_host: arcuv %s from C: centre (%g, %g), radius %g\n", ARCUV_VERSION_STRING, (double)c.x,
           (double)c.y, (double)c.z);
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
