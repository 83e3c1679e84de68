#include "Core/HeapPolicy.h"

// Any C library header defines __GLIBC__ on the GNU C library.
#include <cstddef>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// jemalloc's control entry; the C library has none, so the weak reference stays null
// unless jemalloc is linked into the process.
extern "C" int mallctl(const char* AName, void* AOld, std::size_t* AOldLength, void* ANew, std::size_t ANewLength)
    __attribute__((weak));

namespace Velmora::Core {

bool ProgramAllocatorIsJemalloc() { return mallctl != nullptr; }

void KeepFreedHeapForReuse()
{
    if (ProgramAllocatorIsJemalloc())
        return;
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}
