#include "Runtime/BaseClasses/BatchDelete.h"

#include <algorithm>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
struct BatchDeleteService
{
    Thread thread;
    CommandStreamBuffer stream;
};

const uint32_t kStreamCapacity = 1024 * 1024;

// Written and read on the main thread only; the deletion thread gets the
// service through its start argument.
BatchDeleteService* g_Service = nullptr;

void* BatchDeleteThreadMain(void* userData)
{
    CommandStreamBuffer& stream = static_cast<BatchDeleteService*>(userData)->stream;
    for (;;)
    {
        uint32_t count = *static_cast<const uint32_t*>(stream.GetReadDataPointer(sizeof(uint32_t), sizeof(uint32_t)));
        if (count == 0)
        {
            stream.ReleaseReadData();
            break;
        }
        Object* const* objects =
            static_cast<Object* const*>(stream.GetReadDataPointer(count * sizeof(Object*), sizeof(Object*)));
        for (uint32_t i = 0; i < count; ++i)
        {
            // Prepared on the main thread: out of the object table, cleaned
            // up, nobody can reach it any more.
            if (objects[i] != nullptr)
                Object::DeleteWithoutCleanup(objects[i]);
        }
        stream.ReleaseReadData();
    }
    return nullptr;
}

// Aligned like the thread reads it.
void WriteCount(CommandStreamBuffer& stream, uint32_t count)
{
    *static_cast<uint32_t*>(stream.GetWriteDataPointer(sizeof(uint32_t), sizeof(uint32_t))) = count;
}

void DeleteBatchNow(Object** objects, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        Object::DeleteWithoutCleanup(objects[i]);
}
}  // namespace

void StartBatchDeleteThread()
{
    if (g_Service != nullptr)
        return;
    g_Service = VANTU_NEW(BatchDeleteService, kMemThread);
    g_Service->stream.Create(kCommandStreamThreaded, kStreamCapacity);
    g_Service->thread.SetName("BatchDeleteObjects");
    g_Service->thread.SetPriority(kBelowNormalPriority);
    g_Service->thread.Run(BatchDeleteThreadMain, g_Service);
}

void StopBatchDeleteThread()
{
    if (g_Service == nullptr)
        return;
    WriteCount(g_Service->stream, 0);
    g_Service->stream.FlushWriteData();
    g_Service->thread.WaitForExit();
    g_Service->stream.Destroy();
    VANTU_DELETE(g_Service, kMemThread);
    g_Service = nullptr;
}

BatchDelete BeginDeleteBatch(uint32_t count)
{
    BatchDelete batch = {std::min(count, (uint32_t)kMaxBatchDeleteObjects), 0, nullptr, g_Service == nullptr};
    // A count of 0 in the stream stops the thread: an empty batch writes nothing.
    if (batch.reservedObjectCount == 0)
        return batch;
    size_t bytes = batch.reservedObjectCount * sizeof(Object*);
    if (batch.immediate)
    {
        batch.objects = static_cast<Object**>(
            AllocateWithLabel(bytes, alignof(Object*), kMemTempAlloc, kAllocateOptionNone, "", __LINE__));
        return batch;
    }
    CommandStreamBuffer& stream = g_Service->stream;
    WriteCount(stream, batch.reservedObjectCount);
    batch.objects = static_cast<Object**>(stream.GetWriteDataPointer((uint32_t)bytes, sizeof(Object*)));
    return batch;
}

void SubmitDeleteBatch(BatchDelete& batch)
{
    if (batch.objects == nullptr)
        return;
    uint32_t length = std::min(batch.objectCount, batch.reservedObjectCount);
    LockObjectTable();
    for (uint32_t i = 0; i < length; ++i)
    {
        if (batch.objects[i] != nullptr)
            Object::PrepareForDelete(batch.objects[i]);
    }
    for (uint32_t i = length; i < batch.reservedObjectCount; ++i)
        batch.objects[i] = nullptr;
    UnlockObjectTable();

    if (batch.immediate)
    {
        DeleteBatchNow(batch.objects, length);
        FreeWithLabel(batch.objects, kMemTempAlloc);
    }
    else
        g_Service->stream.SubmitWriteData();
    batch.objects = nullptr;
    batch.reservedObjectCount = 0;
    batch.objectCount = 0;
}

void BatchDeleteObjectsByID(const int* instanceIDs, size_t count)
{
    size_t done = 0;
    while (done < count)
    {
        size_t remaining = count - done;
        BatchDelete batch = BeginDeleteBatch((uint32_t)std::min(remaining, (size_t)kMaxBatchDeleteObjects));
        uint32_t chunk = batch.reservedObjectCount;
        for (uint32_t i = 0; i < chunk; ++i)
        {
            int id = instanceIDs[done + i];
            Object* object = Object::IDToPointer(id);
            // An id given twice would delete its object twice.
            for (uint32_t j = 0; j < i && object != nullptr; ++j)
            {
                if (instanceIDs[done + j] == id)
                    object = nullptr;
            }
            batch.objects[i] = object;
        }
        batch.objectCount = chunk;
        SubmitDeleteBatch(batch);
        done += chunk;
    }
}
