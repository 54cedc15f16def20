/* Windows builds only (forced into every source by the top-level CMakeLists.txt). The GNU
 * linker's --wrap, which counts a plugin's C allocations on Linux, cannot reach calls that go
 * through the C runtime's import table, so on Windows the calls themselves are renamed: malloc,
 * calloc, realloc, free, strdup and _strdup in the project's code, in libyaml and in the
 * header-only RapidJSON become the __wrap_ functions. A plugin library defines those as the
 * counted ones (framework/plugin_allocation.cpp); programs get plain ones from the platform
 * library (platform/c_allocation_default.cpp). The C runtime's own headers are read first,
 * unrenamed.
 *
 * The runtime's other allocating functions would hand out blocks the counters never saw, and a
 * counted free of one would leave more bytes freed than allocated (the peak then wraps). Their
 * calls fail to compile instead, naming the function. */
#ifndef MOX_PLATFORM_C_ALLOCATION_ROUTING_H
#define MOX_PLATFORM_C_ALLOCATION_ROUTING_H

#include <malloc.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#ifdef __cplusplus
#include <cstdlib>
#include <cstring>
extern "C" {
#endif
void* __wrap_malloc(size_t size);
void* __wrap_calloc(size_t count, size_t size);
void* __wrap_realloc(void* block, size_t size);
void __wrap_free(void* block);
char* __wrap_strdup(const char* text);
#ifdef __cplusplus
}
namespace std {
using ::__wrap_calloc;
using ::__wrap_free;
using ::__wrap_malloc;
using ::__wrap_realloc;
}  // namespace std
#endif

#define malloc(size) __wrap_malloc(size)
#define calloc(count, size) __wrap_calloc(count, size)
#define realloc(block, size) __wrap_realloc(block, size)
#define free(block) __wrap_free(block)
#define strdup(text) __wrap_strdup(text)
#define _strdup(text) __wrap_strdup(text)

#ifdef __cplusplus
extern "C" {
#endif
#define MOX_UNCOUNTED(function)                          \
    void* mox_uncounted_##function(void) __attribute__(( \
        error(#function " bypasses the allocation counters; use malloc, calloc, realloc or strdup")))
MOX_UNCOUNTED(_wcsdup);
MOX_UNCOUNTED(_recalloc);
MOX_UNCOUNTED(_expand);
MOX_UNCOUNTED(_aligned_malloc);
MOX_UNCOUNTED(_aligned_realloc);
MOX_UNCOUNTED(_aligned_recalloc);
MOX_UNCOUNTED(_aligned_offset_malloc);
#undef MOX_UNCOUNTED
#ifdef __cplusplus
}
#endif
#define _wcsdup(...) ((wchar_t*)mox_uncounted__wcsdup())
#define _recalloc(...) mox_uncounted__recalloc()
#define _expand(...) mox_uncounted__expand()
#define _aligned_malloc(...) mox_uncounted__aligned_malloc()
#define _aligned_realloc(...) mox_uncounted__aligned_realloc()
#define _aligned_recalloc(...) mox_uncounted__aligned_recalloc()
#define _aligned_offset_malloc(...) mox_uncounted__aligned_offset_malloc()

#endif
