/* A host written in C: the public header compiles as C99 with the direct prototypes,
 * and the C loader opens the library by path, resolves every export and calls one; a
 * path that does not load is refused naming it; on Windows, threads opening at once each
 * get their own path's outcome.
 * Run as: c_host LIBRARY */
#define ARCUV_PROTOTYPES
#include "arcuv_loader.h"

#define MISSING_ "no such folder/no such arcuv library"

#ifdef _WIN32
/* One thread's opens, of a path that loads or one that does not; wrong counts the opens
 * that got the other path's outcome, as a buffer shared between calls would give. */
typedef struct opener_ {
    const char* path;
    int loads, wrong;
} opener_;

static DWORD WINAPI open_often_(LPVOID arg) {
    opener_* o = (opener_*)arg;
    int k;
    for (k = 0; k < 300; ++k) {
        arcuv_library lib;
        char error[512];
        if ((arcuv_open(&lib, o->path, error, sizeof error) == 0) != o->loads) ++o->wrong;
        arcuv_close(&lib);
    }
    return 0;
}
#endif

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
    /* A path that does not load: -1, no handle, the path named. */
    {
        arcuv_library none;
        char why[512];
        if (arcuv_open(&none, MISSING_, why, sizeof why) == -1 && !none.handle && strstr(why, "'" MISSING_ "'")) {
            ++passed;
        } else {
            ++failed;
            fprintf(stderr, "c_host: opening '%s' was not refused naming it: %s\n", MISSING_, why);
        }
#ifdef _WIN32
        /* Not UTF-8: refused with the conversion's own error. */
        if (arcuv_open(&none, "arcuv\xff.dll", why, sizeof why) == -1 &&
            strstr(why, "Windows error 1113")) {
            ++passed;
        } else {
            ++failed;
            fprintf(stderr, "c_host: a path that is not UTF-8 was not refused as ERROR_NO_UNICODE_TRANSLATION: %s\n", why);
        }
#endif
    }
#ifdef _WIN32
    {
        opener_ openers[8];
        HANDLE threads[8];
        int t, wrong = 0, started = 1;
        for (t = 0; t < 8; ++t) {
            openers[t].path = t % 2 ? argv[1] : MISSING_;
            openers[t].loads = t % 2;
            openers[t].wrong = 0;
            threads[t] = CreateThread(NULL, 0, open_often_, &openers[t], 0, NULL);
            if (!threads[t]) started = 0;
        }
        /* Bounded, so that a hang fails here rather than at the suite's limit. */
        if (!started || WaitForMultipleObjects(8, threads, TRUE, 120000) != WAIT_OBJECT_0) {
            fprintf(stderr, "c_host: the opening threads did not start or finish\n");
            return 1;
        }
        for (t = 0; t < 8; ++t) {
            wrong += openers[t].wrong;
            CloseHandle(threads[t]);
        }
        if (wrong == 0) {
            ++passed;
        } else {
            ++failed;
            fprintf(stderr, "c_host: %d of 2400 opens from 8 threads at once got another thread's outcome\n", wrong);
        }
    }
#endif
    printf("c_host: arcuv %s from C: centre (%g, %g), radius %g\n", ARCUV_VERSION_STRING, (double)c.x,
           (double)c.y, (double)c.z);
    arcuv_close(&lib);
    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
