// The C library's allocation functions replaced in this program, so that every block the
// process takes (through operator new, Qt, GLib, GMime or libxml2 alike) is counted: the
// live bytes and their peak. The blocks still come from the C library (its exported
// __libc_* entry points); a block's bytes are what malloc_usable_size gives, the same on
// every run for the same requests, so the figures do not depend on the machine or its load.

#include "CountingHeap.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<int64_t> GLive { 0 };
std::atomic<int64_t> GPeak { 0 };

void Add(void* ABlock)
{
    if (ABlock == nullptr)
        return;
    const int64_t live = GLive.fetch_add(static_cast<int64_t>(malloc_usable_size(ABlock)), std::memory_order_relaxed)
        + static_cast<int64_t>(malloc_usable_size(ABlock));
    int64_t peak = GPeak.load(std::memory_order_relaxed);
    while (live > peak && !GPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void Remove(void* ABlock)
{
    if (ABlock != nullptr)
        GLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(ABlock)), std::memory_order_relaxed);
}

}

namespace CostHeap {

int64_t LiveBytes() { return GLive.load(std::memory_order_relaxed); }

int64_t PeakBytes() { return GPeak.load(std::memory_order_relaxed); }

void ResetPeak() { GPeak.store(GLive.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}

extern "C" {

void* malloc(size_t ASize)
{
    void* block = __libc_malloc(ASize);
    Add(block);
    return block;
}

void free(void* ABlock)
{
    Remove(ABlock);
    __libc_free(ABlock);
}

void* calloc(size_t ACount, size_t ASize)
{
    void* block = __libc_calloc(ACount, ASize);
    Add(block);
    return block;
}

void* realloc(void* ABlock, size_t ASize)
{
    const int64_t before = ABlock != nullptr ? static_cast<int64_t>(malloc_usable_size(ABlock)) : 0;
    void* moved = __libc_realloc(ABlock, ASize);
    if (moved == nullptr && ASize != 0)
        return nullptr; // the old block stays
    GLive.fetch_sub(before, std::memory_order_relaxed);
    Add(moved);
    return moved;
}

void* memalign(size_t AAlignment, size_t ASize)
{
    void* block = __libc_memalign(AAlignment, ASize);
    Add(block);
    return block;
}

void* aligned_alloc(size_t AAlignment, size_t ASize) { return memalign(AAlignment, ASize); }

int posix_memalign(void** AResult, size_t AAlignment, size_t ASize)
{
    if (AAlignment < sizeof(void*) || (AAlignment & (AAlignment - 1)) != 0)
        return EINVAL;
    void* block = memalign(AAlignment, ASize);
    if (block == nullptr)
        return ENOMEM;
    *AResult = block;
    return 0;
}

void* valloc(size_t ASize) { return memalign(4096, ASize); }

void* pvalloc(size_t ASize) { return memalign(4096, (ASize + 4095) & ~size_t(4095)); }

}
