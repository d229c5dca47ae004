#pragma once

#include <cstdint>

struct timespec;

typedef uintptr_t ThreadId;

// The calling thread's platform id.
ThreadId CurrentThreadID();
// Records the calling thread as the main thread; the player's start-up does this first.
void SetMainThreadID();
ThreadId GetMainThreadID();
// True on the recorded main thread.
bool IsMainThread();

// Gives the processor to another ready thread, if any.
void ThreadYield();
// Suspends the calling thread; a negative time returns at once.
void ThreadSleep(double seconds);
// The sleep request for a time in seconds: whole seconds, then the rest in whole
// microseconds (truncated). False when there is nothing to sleep (a negative or
// not-a-number time).
bool SleepSecondsToTimespec(double seconds, timespec* result);

// Monotonic clock ticks and their conversion to nanoseconds.
uint64_t GetMonotonicTicks();
uint64_t TicksToNanoseconds(uint64_t ticks);
// ticks * numerator / denominator; 0 when the denominator is 0.
uint64_t ScaleTicksByTimebase(uint64_t ticks, uint32_t numerator, uint32_t denominator);
