/*
 * Checks the atomic word and pair operations, first on one thread with fixed values and then with
 * four threads contending for one variable. The contention tests give each thread its own context,
 * start them all through RunOnThreads and check the totals after the join. Each is built so that a
 * lost update, a repeated result or a half-written pair shows up in the final counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const int kThreadCount = 4;
const int kIterations = 20000;

// Runs the same function on several engine threads at once and joins them.
template <class Context>
void RunOnThreads(void* (*entry)(void*), Context* contexts)
{
    Thread threads[kThreadCount];
    for (int i = 0; i < kThreadCount; ++i)
        threads[i].Run(entry, &contexts[i]);
    // The contexts live in the calling test's frame, so every thread has to be joined before this
    // returns.
    for (Thread& thread : threads)
        thread.WaitForExit(false);
}

struct AddContext
{
    volatile int32_t* counter;
    // A vector of char, not bool: each char is its own memory location, so threads may mark
    // different elements without a race, while packed bits would share words.
    std::vector<char>* seen;
};

void* AddAndMarkResults(void* data)
{
    AddContext* context = (AddContext*)data;
    for (int i = 0; i < kIterations; ++i)
    {
        int32_t now = AtomicAdd(context->counter, 1);
        // Every new value is returned to exactly one adder.
        (*context->seen)[now - 1] = 1;
    }
    return nullptr;
}

struct CompareExchangeContext
{
    volatile int32_t* counter;
};

void* IncrementByCompareExchange(void* data)
{
    CompareExchangeContext* context = (CompareExchangeContext*)data;
    for (int i = 0; i < kIterations; ++i)
    {
        int32_t seen;
        do
        {
            // The compare-exchange takes its expected value by copy and does not report what it
            // found, so each retry has to load the counter afresh.
            seen = AtomicLoad<kAtomicRelaxed>(context->counter);
        } while (!AtomicCompareExchange(context->counter, seen + 1, seen));
    }
    return nullptr;
}
}  // namespace

TEST(ThreadsAtomicOps, AddReturnsEachNewValueToOneCaller)
{
    volatile int32_t counter = 0;
    // The adders receive the values 1 to 80000 (4 * 20000), and value n marks element n - 1.
    std::vector<char> seen(kThreadCount * kIterations, 0);
    AddContext contexts[kThreadCount];
    for (AddContext& context : contexts)
        context = AddContext{&counter, &seen};
    RunOnThreads(AddAndMarkResults, contexts);

    EXPECT_EQ(kThreadCount * kIterations, (int32_t)counter);
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(1, seen[i]) << "value " << i + 1 << " never returned";
    // The add returns the new value, here 80000 - 5 = 79995.
    EXPECT_EQ(kThreadCount * kIterations - 5, AtomicAdd(&counter, -5));
}

TEST(ThreadsAtomicOps, CompareExchangeSwapsOnlyTheExpectedValue)
{
    volatile int32_t value = 5;
    EXPECT_FALSE(AtomicCompareExchange(&value, 9, 4));
    EXPECT_EQ(5, (int32_t)value);
    EXPECT_TRUE(AtomicCompareExchange(&value, 9, 5));
    EXPECT_EQ(9, (int32_t)value);

    volatile int32_t counter = 0;
    CompareExchangeContext contexts[kThreadCount];
    for (CompareExchangeContext& context : contexts)
        context.counter = &counter;
    RunOnThreads(IncrementByCompareExchange, contexts);
    EXPECT_EQ(kThreadCount * kIterations, (int32_t)counter);
}

TEST(ThreadsAtomicOps, WordOperationsReportTheValueTheyReplaced)
{
    // 64-bit words keep their high half.
    uint64_t wide = 0x100000000ull;
    EXPECT_EQ(0x100000003ull, AtomicAdd<kAtomicRelaxed>(&wide, 3));
    // The addend becomes an unsigned 64-bit value, 2^64 - 3, and the sum wraps round to
    // 0x100000000, so adding a negative number subtracts.
    EXPECT_EQ(0x100000000ull, AtomicAdd<kAtomicAcqRel>(&wide, -3));
    EXPECT_EQ(0x100000000ull, AtomicExchange(&wide, 5));
    EXPECT_EQ(5u, AtomicLoad(&wide));

    uint32_t bits = 0x0F;
    EXPECT_EQ(0x0Fu, AtomicFetchOr<kAtomicRelease>(&bits, 0x30));
    // The bits went from 0x0F to 0x3F in the line before; this returns 0x3F and leaves 0x3E.
    EXPECT_EQ(0x3Fu, AtomicFetchAnd<kAtomicAcqRel>(&bits, ~0x01u));
    EXPECT_EQ(0x3Eu, AtomicLoad<kAtomicAcquire>(&bits));

    // A failed compare-exchange hands back what it found; a successful one
    // leaves expected as it was.
    int first = 1, second = 2;
    int* pointer = &first;
    int* expected = &second;
    EXPECT_FALSE(AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&pointer, &second, expected));
    EXPECT_EQ(&first, expected);
    EXPECT_EQ(&first, pointer);
    // The same arguments succeed now because the failed call has put &first into expected.
    EXPECT_TRUE(AtomicCompareExchangeOrLoad<kAtomicAcqRel>(&pointer, &second, expected));
    EXPECT_EQ(&first, expected);
    EXPECT_EQ(&second, AtomicExchange<kAtomicAcqRel>(&pointer, nullptr));
    EXPECT_EQ(nullptr, AtomicLoad<kAtomicRelaxed>(&pointer));

    double total = 1.5;
    // A separate load and store, since AtomicAdd accepts integers only; the sum as a whole is not
    // atomic, which is enough on one thread. 1.5, 2.0 and 3.5 are exact in binary, so plain
    // equality holds.
    AtomicStore<kAtomicRelaxed>(&total, AtomicLoad<kAtomicRelaxed>(&total) + 2.0);
    EXPECT_EQ(3.5, total);
}

TEST(ThreadsAtomicOps, PairCompareExchangeAndExchangeReportThePairFound)
{
    AtomicPair pair = {(void*)0x1000, 7};

    // The pointer matches and the counter is one behind, as for a pointer that was taken away and
    // put back; the exchange must fail and report counter 7.
    AtomicPair expected = {(void*)0x1000, 6};
    EXPECT_FALSE(AtomicCompareExchangePair(&pair, expected, AtomicPair{(void*)0x2000, 8}));
    EXPECT_EQ((void*)0x1000, expected.pointer);
    EXPECT_EQ(7u, expected.counter);
    EXPECT_EQ((void*)0x1000, pair.pointer);

    // Only the counter differs: a recycled pointer must not pass.
    expected = {(void*)0x2000, 7};
    // The counter 7 matches here and the pointer does not, so this shows that the pointer word is
    // compared too. The failure leaves 0x1000 and 7 in expected, which lets the next call succeed.
    EXPECT_FALSE(AtomicCompareExchangePair(&pair, expected, AtomicPair{nullptr, 8}));
    EXPECT_EQ((void*)0x1000, expected.pointer);

    EXPECT_TRUE(AtomicCompareExchangePair(&pair, expected, AtomicPair{(void*)0x2000, 8}));
    EXPECT_EQ((void*)0x2000, pair.pointer);
    EXPECT_EQ(8u, pair.counter);

    // A counter with every bit set shows that the upper word is carried whole and does not spill
    // into the pointer.
    AtomicPair old = AtomicExchangePair(&pair, AtomicPair{(void*)0x3000, ~0ull});
    EXPECT_EQ((void*)0x2000, old.pointer);
    EXPECT_EQ(8u, old.counter);
    AtomicPair now = AtomicLoadPair(&pair);
    EXPECT_EQ((void*)0x3000, now.pointer);
    EXPECT_EQ(~0ull, now.counter);
}

namespace
{
// The pointer word always holds 16 times the counter, so a pair written
// half by one thread and half by another shows.
AtomicPair MakeTaggedPair(uint64_t counter)
{
    return AtomicPair{(void*)(uintptr_t)(counter * 16), counter};
}

struct PairContext
{
    AtomicPair* pair;
    // A plain int is enough: only the thread that owns the context writes it, and the test reads
    // it after the join.
    int tornPairs;
};

void* IncrementPair(void* data)
{
    PairContext* context = (PairContext*)data;
    context->tornPairs = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        // This load can mix two states, so it is not checked for tearing. A mixed pair breaks the
        // 16-times rule and so cannot equal the stored one; the exchange rejects it and loads the
        // true pair.
        AtomicPair expected = AtomicLoadPair(context->pair);
        while (!AtomicCompareExchangePair(context->pair, expected, MakeTaggedPair(expected.counter + 1)))
        {
            // By now expected holds what the failed exchange read in one access, so a mismatch
            // means that a torn pair was really stored.
            if ((uintptr_t)expected.pointer != expected.counter * 16)
                ++context->tornPairs;
        }
    }
    return nullptr;
}

struct ExchangeContext
{
    AtomicPair* pair;
    uint64_t firstValue;
    std::vector<uint64_t> returned;
};

void* ExchangeOwnValues(void* data)
{
    ExchangeContext* context = (ExchangeContext*)data;
    for (int i = 0; i < kIterations; ++i)
    {
        AtomicPair old = AtomicExchangePair(context->pair, MakeTaggedPair(context->firstValue + i));
        // Each thread appends to its own vector, so no lock is needed. A torn pair adds ~0 as
        // well, which the range check in the test is bound to reject.
        context->returned.push_back(old.counter);
        if ((uintptr_t)old.pointer != old.counter * 16)
            context->returned.push_back(~0ull);
    }
    return nullptr;
}
}  // namespace

TEST(ThreadsAtomicOps, PairCompareExchangeUnderContentionLosesNoUpdate)
{
    AtomicPair pair = MakeTaggedPair(0);
    PairContext contexts[kThreadCount];
    for (PairContext& context : contexts)
        context.pair = &pair;
    RunOnThreads(IncrementPair, contexts);

    EXPECT_EQ((uint64_t)kThreadCount * kIterations, pair.counter);
    // 80000 increments leave the pointer word at 80000 * 16 = 1280000.
    EXPECT_EQ((uintptr_t)kThreadCount * kIterations * 16, (uintptr_t)pair.pointer);
    for (const PairContext& context : contexts)
        EXPECT_EQ(0, context.tornPairs);
}

// Every value stored is handed back by exactly one later exchange, or is the
// one left at the end.
TEST(ThreadsAtomicOps, PairExchangeUnderContentionHandsBackEveryValueOnce)
{
    AtomicPair pair = MakeTaggedPair(0);
    ExchangeContext contexts[kThreadCount];
    for (int i = 0; i < kThreadCount; ++i)
    {
        contexts[i].pair = &pair;
        // Gives the threads separate ranges, 1 to 20000, 20001 to 40000 and so on up to 80000, so
        // every stored value is unique; 0 is the starting pair.
        contexts[i].firstValue = 1 + (uint64_t)i * kIterations;
    }
    RunOnThreads(ExchangeOwnValues, contexts);

    // One slot for each value from 0 to 80000, the starting 0 included.
    std::vector<int> count(kThreadCount * kIterations + 1, 0);
    for (const ExchangeContext& context : contexts)
    {
        for (uint64_t value : context.returned)
        {
            ASSERT_LT(value, count.size()) << "torn or foreign pair";
            ++count[value];
        }
    }
    ASSERT_EQ((uintptr_t)pair.pointer, pair.counter * 16);
    // The value still in the pair was handed back to no one, so it is counted here; without this
    // its slot would stay at 0.
    ++count[pair.counter];
    for (size_t value = 0; value < count.size(); ++value)
        ASSERT_EQ(1, count[value]) << "value " << value;
}
