#pragma once

#include <cstdint>
#include <type_traits>

// The atomic operations of the engine: every value that threads share without
// a lock is read and changed through these, on plain members and variables.
// Each takes its memory order as a template argument, sequentially consistent
// by default (every read-modify-write of that order is a full barrier, which
// also satisfies the acquire and release orderings that callers ask for):
//   AtomicStore<kAtomicRelease>(&m_Done, true);
//   while (!AtomicLoad<kAtomicAcquire>(&m_Done)) ...
enum AtomicOrder
{
    kAtomicRelaxed = __ATOMIC_RELAXED,
    kAtomicAcquire = __ATOMIC_ACQUIRE,
    kAtomicRelease = __ATOMIC_RELEASE,
    kAtomicAcqRel = __ATOMIC_ACQ_REL,
    kAtomicSeqCst = __ATOMIC_SEQ_CST,
};

namespace AtomicOpsDetail
{
// A value the processor reads and writes in one access: a number, a bool, an
// enum, a pointer or a double.
template <class T>
constexpr bool kIsWord = std::is_trivially_copyable_v<T> &&
                         (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

template <class T>
concept Word = kIsWord<T>;

template <class T>
concept Integer = std::is_integral_v<T> && Word<T>;

// What a failed compare-exchange reads with: the order without its release.
constexpr int FailureOrder(AtomicOrder order)
{
    return order == kAtomicAcqRel ? kAtomicAcquire : order == kAtomicRelease ? kAtomicRelaxed : order;
}
}  // namespace AtomicOpsDetail

// ---- loads and stores ----

template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Word T>
inline T AtomicLoad(const volatile T* value)
{
    static_assert(kOrder != kAtomicRelease && kOrder != kAtomicAcqRel, "a load has no release order");
    T result;
    __atomic_load(value, &result, kOrder);
    return result;
}

template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Word T>
inline void AtomicStore(volatile T* target, std::type_identity_t<T> value)
{
    static_assert(kOrder != kAtomicAcquire && kOrder != kAtomicAcqRel, "a store has no acquire order");
    __atomic_store(target, &value, kOrder);
}

// ---- read-modify-write ----

// Adds to the value and returns the new value.
template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Integer T>
inline T AtomicAdd(volatile T* value, std::type_identity_t<T> addend)
{
    return __atomic_add_fetch(value, addend, kOrder);
}

// Sets the bits and returns the value from before.
template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Integer T>
inline T AtomicFetchOr(volatile T* value, std::type_identity_t<T> bits)
{
    return __atomic_fetch_or(value, bits, kOrder);
}

// Keeps only the bits and returns the value from before.
template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Integer T>
inline T AtomicFetchAnd(volatile T* value, std::type_identity_t<T> bits)
{
    return __atomic_fetch_and(value, bits, kOrder);
}

// Stores value and returns the value it replaced.
template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Word T>
inline T AtomicExchange(volatile T* target, std::type_identity_t<T> value)
{
    T previous;
    __atomic_exchange(target, &value, &previous, kOrder);
    return previous;
}

// Stores newValue when the value equals expected; true when it did.
template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Word T>
inline bool AtomicCompareExchange(volatile T* value, std::type_identity_t<T> newValue, std::type_identity_t<T> expected)
{
    return __atomic_compare_exchange(value, &expected, &newValue, false, kOrder, AtomicOpsDetail::FailureOrder(kOrder));
}

// The same, and when the value differs, expected receives the value found
// (read with the order less its release).
template <AtomicOrder kOrder = kAtomicSeqCst, AtomicOpsDetail::Word T>
inline bool AtomicCompareExchangeOrLoad(volatile T* value, std::type_identity_t<T> newValue, T& expected)
{
    return __atomic_compare_exchange(value, &expected, &newValue, false, kOrder, AtomicOpsDetail::FailureOrder(kOrder));
}

// ---- barriers ----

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
    pair.counter = AtomicLoad<kAtomicAcquire>(&target->counter);
    pair.pointer = AtomicLoad<kAtomicAcquire>(&target->pointer);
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
