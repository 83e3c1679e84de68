/*
 * Replaces the global operator new and delete so that the usable size of each block goes into a
 * running total and a shared peak. A probe takes the total as its base when made, restarts the
 * peak there and reports the difference. The counters belong to the whole process, so making a
 * second probe also resets the peak an earlier one reads.
 */
#include "MemoryProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<size_t> gHeld{0};
std::atomic<size_t> gPeak{0};

void* Allocate(size_t ASize)
{
    // malloc(0) may return null, which would be mistaken for a failed allocation.
    void* p = std::malloc(ASize ? ASize : 1);
    if (!p)
        throw std::bad_alloc();
    // fetch_add returns the total before this block, so its size is added again. Release subtracts
    // the same measure, not the requested size.
    size_t held = gHeld.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = gPeak.load();
    // A failed exchange reloads peak, so the loop also ends when another thread has stored a
    // higher one.
    while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
    }
    return p;
}

void Release(void* APointer)
{
    if (!APointer)
        return;
    gHeld.fetch_sub(malloc_usable_size(APointer));
    std::free(APointer);
}

}

// The replaceable forms; the nothrow, array and sized forms of the standard library
// forward to these.
void* operator new(size_t ASize) { return Allocate(ASize); }
void* operator new[](size_t ASize) { return Allocate(ASize); }
void operator delete(void* APointer) noexcept { Release(APointer); }
void operator delete[](void* APointer) noexcept { Release(APointer); }
void operator delete(void* APointer, size_t) noexcept { Release(APointer); }
void operator delete[](void* APointer, size_t) noexcept { Release(APointer); }

namespace velPdf::Test {

TMemoryProbe::TMemoryProbe()
    : FBase(gHeld.load())
{
    gPeak.store(FBase);
}

size_t TMemoryProbe::Peak() const
{
    size_t peak = gPeak.load();
    return peak > FBase ? peak - FBase : 0;
}

}
