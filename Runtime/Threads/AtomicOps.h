#pragma once

#include <cstdint>

// The atomic operations the lock-free structures of the engine are built on.
// Every read-modify-write here is a full barrier, which also satisfies the
// acquire and release orderings that callers ask for.

// Adds to the value and returns the new value.
inline int32_t AtomicAdd(volatile int32_t* value, int32_t addend)
{
    return __atomic_add_fetch(value, addend, __ATOMIC_SEQ_CST);
}

// Stores newValue when the value equals expected; true when it did.
inline bool AtomicCompareExchange(volatile int32_t* value, int32_t newValue, int32_t expected)
{
    return __atomic_compare_exchange_n(value, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer does not model fences. A read-modify-write of one
// shared word is a full barrier as well, and one that it understands.
inline int32_t g_MemoryBarrierWord = 0;
inline void MemoryBarrier()
{
    __atomic_fetch_add(&g_MemoryBarrierWord, 0, __ATOMIC_SEQ_CST);
}
#else
inline void MemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
#endif

// Tells the processor that the caller is spinning, so a sibling hardware
// thread gets the core's resources meanwhile.
inline void SpinLoopPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield" ::: "memory");
#else
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
#endif
}

// A pointer and a counter changed together. The counter is raised by every
// change, so a recycled pointer never compares equal to one read before.
struct alignas(16) AtomicPair
{
    void* pointer;
    uint64_t counter;
};
static_assert(sizeof(AtomicPair) == 16, "a pair must be one 16-byte word");

#if defined(__x86_64__) && !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "16-byte compare-and-swap needs -mcx16: without it the compiler calls a locking library routine"
#endif

namespace AtomicPairDetail
{
// The __sync builtins compile to one lock cmpxchg16b with -mcx16; the
// __atomic ones and std::atomic of 16 bytes go through a library that may lock.
typedef unsigned __int128 __attribute__((may_alias)) Word;

inline Word ToWord(const AtomicPair& pair)
{
    return (Word)(uintptr_t)pair.pointer | ((Word)pair.counter << 64);
}

inline AtomicPair FromWord(Word word)
{
    AtomicPair pair;
    pair.pointer = (void*)(uintptr_t)(uint64_t)word;
    pair.counter = (uint64_t)(word >> 64);
    return pair;
}
}  // namespace AtomicPairDetail

// Reads both words. Two threads may change the pair between the two reads, so
// the result can mix two states; it is meant as the expected value of a
// compare-and-swap, which rejects such a mix.
inline AtomicPair AtomicLoadPair(const AtomicPair* target)
{
    AtomicPair pair;
    pair.counter = __atomic_load_n(&target->counter, __ATOMIC_ACQUIRE);
    pair.pointer = __atomic_load_n(&target->pointer, __ATOMIC_ACQUIRE);
    return pair;
}

// Stores desired when the pair equals expected and returns true. Otherwise
// returns false and puts the pair's current value into expected.
inline bool AtomicCompareExchangePair(AtomicPair* target, AtomicPair& expected, AtomicPair desired)
{
    using namespace AtomicPairDetail;
    Word expectedWord = ToWord(expected);
    Word previous = __sync_val_compare_and_swap((Word*)target, expectedWord, ToWord(desired));
    if (previous == expectedWord)
        return true;
    expected = FromWord(previous);
    return false;
}

// Stores value and returns the pair it replaced.
inline AtomicPair AtomicExchangePair(AtomicPair* target, AtomicPair value)
{
    AtomicPair expected = AtomicLoadPair(target);
    while (!AtomicCompareExchangePair(target, expected, value))
    {
    }
    return expected;
}

// Stores value and returns the pointer it replaced; a full barrier. One
// 64-bit exchange, used where a pointer changes hands without a counter
// (a queue's tail, which nobody compares against).
template <class T>
inline T* AtomicExchangePointer(T** target, T* value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
