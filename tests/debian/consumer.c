/* A C program against the installed Debian packages: linked with what pkg-config gives,
 * it calls one export directly, then opens the library by its SONAME (found by the
 * system loader, so the package's ldconfig trigger has to have run) and calls it again.
 * Run as: consumer SONAME */
#define ARCUV_PROTOTYPES
#include <stdio.h>

#include "arcuv_loader.h"

int main(int argc, char** argv) {
    arcuv_f2 p1 = {0, 1}, p2 = {1, 2}, p3 = {2, 1};
    arcuv_f3 linked = {0, 0, 0}, loaded = {0, 0, 0};
    arcuv_library lib;
    char error[1024];
    if (argc != 2) {
        fprintf(stderr, "usage: %s SONAME\n", argv[0]);
        return 2;
    }
    if (!bΔΔ求圆心与半径坐标给f3四(&p1, &p2, &p3, &linked)) {
        fprintf(stderr, "consumer: the linked export refused the circle through (0,1) (1,2) (2,1)\n");
        return 1;
    }
    if (arcuv_open(&lib, argv[1], error, sizeof error) != 0) {
        fprintf(stderr, "consumer: %s\n", error);
        return 1;
    }
    if (!lib.circle(&p1, &p2, &p3, &loaded) || loaded.x != linked.x || loaded.y != linked.y ||
        loaded.z != linked.z || linked.x != 1 || linked.y != 1 || linked.z != 1) {
        fprintf(stderr, "consumer: wrong circle: linked (%g, %g, %g), loaded (%g, %g, %g)\n", (double)linked.x,
                (double)linked.y, (double)linked.z, (double)loaded.x, (double)loaded.y, (double)loaded.z);
        return 1;
    }
    printf("consumer (C, %d-bit): arcuv %s, circle through (0,1) (1,2) (2,1): centre (%g, %g), radius %g\n",
           (int)(8 * sizeof(void*)), ARCUV_VERSION_STRING, (double)linked.x, (double)linked.y, (double)linked.z);
    arcuv_close(&lib);
    return 0;
}
