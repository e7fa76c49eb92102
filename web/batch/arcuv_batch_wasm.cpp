// arcuvbatch.wasm's side of the table of pointers: the nine exports imported from
// arcuv.wasm (module "arcuv", under their UTF-8 names) and handed to the layouts of
// python/batch/arcuv_batch.cpp, which this module compiles unchanged. The module shares
// arcuv.wasm's memory (imported as env.memory) and keeps nothing of its own there: no data,
// and a stack the host places by setting the exported __stack_pointer (it starts at 0, so a
// call made before the host has placed it traps instead of writing over arcuv.wasm's data).
#include <type_traits>

#include "arcuv_batch.h"

#define ARCUV_BATCH_IMPORT(KEY, key)                                              \
    extern "C" __attribute__((import_module("arcuv"), import_name(ARCUV_NAME_##KEY))) \
    std::remove_pointer_t<arcuv_##key##_fn> arcuv_import_##key;
ARCUV_EXPORTS(ARCUV_BATCH_IMPORT)
#undef ARCUV_BATCH_IMPORT

// Writes the table of the imported exports into *fns, memory the host owns; the host
// passes that table to every layout call, as a native host passes its own.
extern "C" __attribute__((visibility("default"))) void arcuv_batch_borrow(arcuv_batch_exports* fns) {
#define ARCUV_BATCH_ENTRY(KEY, key) fns->key = &arcuv_import_##key;
    ARCUV_EXPORTS(ARCUV_BATCH_ENTRY)
#undef ARCUV_BATCH_ENTRY
}
