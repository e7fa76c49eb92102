// arcuv exports: how an export definition is marked.
//
// Export definitions carry the UTF-8 export name as their identifier. Which of them the
// binary exports, and under which ordinal, is decided by arcuv.def alone: the Windows
// linker reads it, the Linux build turns it into a version script that hides the rest.
#pragma once

#define ARCUV_PROTOTYPES
#include "arcuv.h"

#if defined(_WIN32)
#define ARCUV_EXPORT extern "C"
#else
#define ARCUV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
