#pragma once

// The heap policy of a program that prepares and lays out long documents.

namespace Velmora::Core {

// True when the process allocates through jemalloc: the program and its benchmarks link
// it (see the top-level CMakeLists.txt); tests and sanitizer builds keep the C library's.
bool ProgramAllocatorIsJemalloc();

// Keeps freed memory with the process while it works. Call once at start-up, before
// other threads allocate.
//
// Under jemalloc there is nothing to set: freed pages stay with their arena for seconds
// before they go back to the system, and a freed block of megabytes is reused in place.
//
// Under the C library's allocator, blocks up to 32 MB come from the heap instead of
// mappings of their own, and the top of the heap goes back to the system only when more
// than 64 MB of it are free. By default that allocator maps every block above a threshold
// it adapts to the largest block freed so far, and gives the heap top back above twice
// that threshold: a long mail's preparation frees and allocates buffers of megabytes one
// after the other, each came back as fresh pages to fault in, and on a virtual machine
// those faults grew faster than the mail. Explicit trims at idle times (malloc_trim)
// still give memory back.
void KeepFreedHeapForReuse();

}
