// A short host: loads an arcuv binary by path and smooths an example edge chain.
#include <stdio.h>

#include "arcuv_loader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PATH-TO-ARCUV-LIBRARY\n", argv[0]);
        return 2;
    }
    arcuv::Library lib;
    std::string error;
    if (!lib.open(argv[1], &error) && !lib.smooth) {
        fprintf(stderr, "arcuv_demo: %s\n", error.c_str());
        return 2;
    }
    // An edge chain whose UVs are evenly spaced but whose 3D edges are not.
    const int n = 6;
    arcuv_f3 pos[n] = {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0.2f}, {3, 0, 0.2f}, {3.5f, 0, 0}, {4, 0, 0}};
    arcuv_f2 uv[n] = {{0, 0}, {0.2f, 0.04f}, {0.4f, 0.08f}, {0.6f, 0.12f}, {0.8f, 0.16f}, {1, 0.2f}};
    arcuv_f2 out[n];
    float cum3d[n] = {0}, seg2d[n], cum2d[n];
    printf("%s\nweight 1 (follow the 3D edge lengths)\n  i        u before   v before    u after    v after\n", argv[1]);
    lib.smooth(n, 1.0f, cum3d, pos, seg2d, cum2d, uv, out);
    for (int i = 0; i < n; ++i)
        printf("  %d  %12.7f %10.7f %10.7f %10.7f\n", i, static_cast<double>(uv[i].x),
               static_cast<double>(uv[i].y), static_cast<double>(out[i].x), static_cast<double>(out[i].y));
    return 0;
}
