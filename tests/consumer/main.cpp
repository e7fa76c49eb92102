// A host of an installed arcuv: calls one export linked directly and the same export
// loaded by path, and prints what it got.
#define ARCUV_PROTOTYPES
#include <stdio.h>

#include "arcuv.h"
#include "arcuv_loader.hpp"

#ifndef ARCUV_LIBRARY_FILE
#define ARCUV_LIBRARY_FILE ""
#endif

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : ARCUV_LIBRARY_FILE;
    arcuv_f2 p1 = {0, 1}, p2 = {1, 2}, p3 = {2, 1};
    arcuv_f3 linked = {0, 0, 0}, loaded = {0, 0, 0};
    if (!bΔΔ求圆心与半径坐标给f3四(&p1, &p2, &p3, &linked)) {
        fprintf(stderr, "consumer: the linked export refused the unit circle\n");
        return 1;
    }
    arcuv::Library lib;
    std::string error;
    if (!lib.open(path, &error)) {
        fprintf(stderr, "consumer: %s\n", error.c_str());
        return 1;
    }
    lib.circle(&p1, &p2, &p3, &loaded);
    if (linked.x != 1 || linked.y != 1 || linked.z != 1 || loaded.x != linked.x || loaded.z != linked.z) {
        fprintf(stderr, "consumer: wrong circle\n");
        return 1;
    }
    printf("consumer: arcuv %s, circle through (0,1) (1,2) (2,1): centre (%g, %g), radius %g\n",
           ARCUV_VERSION_STRING, static_cast<double>(linked.x), static_cast<double>(linked.y),
           static_cast<double>(linked.z));
    return 0;
}
