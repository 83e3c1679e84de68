#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Core/HeapPolicy.h"

using namespace Velmora::Core;

#if defined(__GLIBC__)
// Under the policy a block of 16 MB comes from the heap, not from a mapping of its own,
// and once freed it stays with the process (the next one reuses its pages); a block
// above 32 MB still gets a mapping.
TEST(HeapPolicy, MegabyteBlocksComeFromTheHeapAndStayWhenFreed)
{
    if (ProgramAllocatorIsJemalloc())
        GTEST_SKIP() << "the C library's allocator is not the process's";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator is the process's (and reports no heap figures)";
#endif
    KeepFreedHeapForReuse();
    constexpr size_t size = 16u * 1024 * 1024;
    const size_t mappedBefore = mallinfo2().hblkhd;
    char* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
    const size_t heapWithBlock = mallinfo2().arena;
    std::free(block);
    EXPECT_EQ(mallinfo2().arena, heapWithBlock);
    EXPECT_GE(mallinfo2().fordblks, size);

    char* large = static_cast<char*>(std::malloc(40u * 1024 * 1024));
    ASSERT_NE(large, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + 40u * 1024 * 1024);
    std::free(large);
}
#endif
