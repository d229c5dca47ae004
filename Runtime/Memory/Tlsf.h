#pragma once
// Two-level segregated-fit heap: O(1) good-fit allocation and immediate
// coalescing inside one caller-supplied region. It sits under the process's
// memory manager, so it never allocates, never logs and never locks: the
// control structure and every block header live inside the region it is
// given, and the caller serialises access to a heap.
//
// Free blocks are kept in lists indexed by a first level (the power of two of
// the size) and a second level (32 linear steps inside that power of two);
// two levels of bitmaps find a non-empty list that is sure to fit without
// scanning any list. Sizes are multiples of 8 and blocks are 8-aligned.
#include <cstddef>

typedef struct TlsfControl* tlsf_t;

// Lays the control structure at the start of `memory` and makes the rest one
// pool. Null when `bytes` is below TlsfMinimumPoolSize(), when `memory` is
// null or not 8-aligned, or when the pool would hold a block of 4 GiB or
// more (the largest size the first level indexes).
tlsf_t TlsfCreateWithPool(void* memory, size_t bytes);

// The smallest `bytes` TlsfCreateWithPool accepts: the 6,536-byte control
// structure, 16 bytes of pool overhead (the first block's size word and the
// end-of-pool marker) and one minimal 24-byte block, 6,576 bytes in all.
size_t TlsfMinimumPoolSize();

// `align` is a power of two; anything below 8 is served 8-aligned. Any size
// is accepted: 0 gets a minimal block, a size the pool cannot hold gets null.
void* TlsfMemalign(tlsf_t tlsf, size_t align, size_t size);

// Null is ignored.
void TlsfFree(tlsf_t tlsf, void* p);

// Null `p` allocates; size 0 frees `p` and returns null. Stays in place when
// `p` already has the alignment and the block is big enough, or becomes big
// enough by absorbing the following free block; the block is then trimmed to
// the request. Otherwise moves to a new aligned block of the same heap,
// copying min(old block size, size) bytes. When that allocation fails it
// returns null and leaves the old block as it was.
void* TlsfReallocAligned(tlsf_t tlsf, void* p, size_t align, size_t size);

// Usable size of a live block (at least what was asked for); 0 for null.
size_t TlsfBlockSize(const void* p);

// Full consistency check of the bitmaps, the free lists and the physical
// chain of blocks; true when the heap is sound. Never follows a link that
// leaves the pool, so it can be run on a damaged heap.
bool TlsfCheck(tlsf_t tlsf);

// Visits every block of the pool in address order. The walker must not
// allocate from or free into the heap being walked.
typedef void (*TlsfWalker)(void* ptr, size_t size, bool used, void* user);
void TlsfWalkPool(tlsf_t tlsf, TlsfWalker walker, void* user);

// The pool region, for the caller's range checks: every block a heap hands
// out lies inside [TlsfPoolStart, TlsfPoolStart + TlsfPoolBytes).
void* TlsfPoolStart(tlsf_t tlsf);
size_t TlsfPoolBytes(tlsf_t tlsf);
