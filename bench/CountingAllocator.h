#pragma once

// Counts every allocation through operator new, so a bench can print allocations beside
// its times. The replacement operators are definitions: include this header in one
// translation unit of a bench program only.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace BenchAllocator {
inline std::atomic<uint64_t> Allocations { 0 };
inline uint64_t Count() { return Allocations.load(std::memory_order_relaxed); }
}

void* operator new(std::size_t ASize)
{
    BenchAllocator::Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(ASize == 0 ? 1 : ASize))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t ASize)
{
    return operator new(ASize);
}

void operator delete(void* ABlock) noexcept
{
    std::free(ABlock);
}

void operator delete[](void* ABlock) noexcept
{
    std::free(ABlock);
}

void operator delete(void* ABlock, std::size_t) noexcept
{
    std::free(ABlock);
}

void operator delete[](void* ABlock, std::size_t) noexcept
{
    std::free(ABlock);
}
