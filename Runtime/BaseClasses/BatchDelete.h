#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// A deletion batch being filled on the main thread: up to 256 object slots.
struct BatchDelete
{
    uint32_t reservedObjectCount;
    uint32_t objectCount;
    Object** objects;
    // Slots of a batch made while the deletion thread does not run; the
    // batch is then deleted on the calling thread.
    bool immediate;
};

enum
{
    kMaxBatchDeleteObjects = 256,
};

// The thread "BatchDeleteObjects" runs the destructors and frees of deleted
// objects off the main thread; batches reach it through a 1 MiB ring.
void StartBatchDeleteThread();
// Stops the thread once it has deleted every batch already submitted.
void StopBatchDeleteThread();

// Opens a batch with room for min(count, 256) objects; waits while the ring is full.
BatchDelete BeginDeleteBatch(uint32_t count);
// Prepares the first objectCount objects for deletion under the object-table
// lock and hands the batch to the deletion thread, which destructs each and
// frees it with its own memory label. Nothing may touch them afterwards.
void SubmitDeleteBatch(BatchDelete& batch);
// Deletes the live objects among the ids, in batches of 256.
void BatchDeleteObjectsByID(const int* instanceIDs, size_t count);
