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

int main(int argc, char** argv) {
    arcuv_f2 p1 = {0, 1}, p2 = {1, 2}, p3 = {2, 1};
    arcuv_f3 c = {0, 0, 0};
    arcuv_circle_fn circle;
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    {
        HMODULE h = LoadLibraryA(argv[1]);
        FARPROC f = h ? GetProcAddress(h, ARCUV_NAME_CIRCLE) : NULL;
        circle = (arcuv_circle_fn)(void (*)(void))f;
    }
#else
    {
        void* h = dlopen(argv[1], RTLD_NOW);
        void* f = h ? dlsym(h, ARCUV_NAME_CIRCLE) : NULL;
        *(void**)&circle = f;
    }
#endif
    if (!circle) {
        fprintf(stderr, "c_host: cannot resolve %s in %s\n", ARCUV_NAME_CIRCLE, argv[1]);
        return 1;
    }
    if (!circle(&p1, &p2, &p3, &c) || c.x != 1 || c.y != 1 || c.z != 1) {
        fprintf(stderr, "c_host: wrong circle\n");
        return 1;
    }
    /* The direct prototype is declared with the same type as the pointer. */
    {
        arcuv_circle_fn direct = &bΔΔ求圆心与半径坐标给f3四;
        (void)direct;
    }
    printf("c_host: arcuv %s from C: centre (%g, %g), radius %g\n1 passed, 0 failed\n", ARCUV_VERSION_STRING,
           (double)c.x, (double)c.y, (double)c.z);
    return 0;
}
