/* A host written in C: the public header compiles as C99 with the direct prototypes,
 * and the C loader opens the library by path, resolves every export and calls one.
 * Run as: c_host LIBRARY */
#define ARCUV_PROTOTYPES
#include "arcuv_loader.h"

int main(int argc, char** argv) {
    arcuv_f2 p1 = {0, 1}, p2 = {1, 2}, p3 = {2, 1};
    arcuv_f3 c = {0, 0, 0};
    arcuv_library lib;
    char error[2048];
    int passed = 0, failed = 0, status;
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    status = arcuv_open(&lib, argv[1], error, sizeof error);
    if (status == -1) {
        fprintf(stderr, "c_host: %s\n", error);
        return 2;
    }
    if (status == 0) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "c_host: %s\n", error);
    }
    /* The loader's pointers are the ones the names resolve to. */
#define SAME_AS_BY_NAME(KEY, key)                                                     \
    if (lib.key && lib.key == (arcuv_##key##_fn)arcuv_symbol_(lib.handle, ARCUV_NAME_##KEY)) { \
        ++passed;                                                                     \
    } else {                                                                          \
        ++failed;                                                                     \
        fprintf(stderr, "c_host: %s (" #key ") does not resolve in %s\n", ARCUV_NAME_##KEY, argv[1]); \
    }
    ARCUV_EXPORTS(SAME_AS_BY_NAME)
#undef SAME_AS_BY_NAME
    if (lib.circle && lib.circle(&p1, &p2, &p3, &c) && c.x == 1 && c.y == 1 && c.z == 1) {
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
    arcuv_close(&lib);
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
