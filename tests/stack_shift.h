/* The 32-bit call trampoline of the stack-alignment suite. */
#ifndef ARCUV_TESTS_STACK_SHIFT_H
#define ARCUV_TESTS_STACK_SHIFT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* At most this many 4-byte argument slots. */
#define ARCUV_SHIFT_MAX_ARGS 8

uint32_t arcuv_call_shifted(const void* fn, const uint32_t* args, int32_t nargs,
                            int32_t offset, float* fret);

#ifdef __cplusplus
}
#endif

#endif
